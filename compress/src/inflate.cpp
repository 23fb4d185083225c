#include "inflate.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace mxezip {
namespace {

// Decode-table entries: value << 16 | flags | code bits << 8 | bits to take.
// The bits to take are the code's and, for a length or a distance, its extra
// bits, so that one shift takes both; the extra bits' value is then read
// from the bits as they were before (see extraBits). A literal has the top
// bit, so that a sign test finds it. A link to a sub-table holds its start,
// its index bits in place of the code bits, and the main table's bits.
constexpr uint32_t kLiteral = 0x80000000;
constexpr uint32_t kExceptional = 0x8000;
constexpr uint32_t kSubtableBit = 0x4000;
constexpr uint32_t kEndOfBlockBit = 0x2000;
constexpr uint32_t kSubtable = kSubtableBit | kExceptional;
constexpr uint32_t kEndOfBlock = kEndOfBlockBit | kExceptional;
constexpr uint32_t kInvalid = kExceptional;
// Templates carry the extra-bit count where the finished entry has the code bits.
constexpr uint32_t kExtraShift = 8;

inline bool isLiteral(uint32_t e) { return int32_t(e) < 0; }
inline uint32_t codeBits(uint32_t e) { return (e >> 8) & 15; }
inline uint32_t valueOf(uint32_t e) { return (e >> 16) & 0x7FFF; }
// The extra bits of a length or distance entry, from the bits before it was taken.
inline uint32_t extraBits(uint64_t before, uint32_t e) {
  return uint32_t((before & ((uint64_t(1) << (e & 0xFF)) - 1)) >> codeBits(e));
}

constexpr int kLitLenBits = 11;
constexpr int kDistBits = 8;
constexpr int kPrecodeBits = 7;
constexpr size_t kLitLenTableSize = (1 << kLitLenBits) + 2048;
constexpr size_t kDistTableSize = (1 << kDistBits) + 1024;
constexpr size_t kPrecodeTableSize = 1 << kPrecodeBits;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kPrecodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

uint32_t litLenTemplate(int sym) {
  if (sym < 256) return kLiteral | uint32_t(sym) << 16;
  if (sym == 256) return kEndOfBlock;
  if (sym < 286) return uint32_t(kLengthBase[sym - 257]) << 16 | uint32_t(kLengthExtra[sym - 257]) << kExtraShift;
  return kInvalid;
}

uint32_t distTemplate(int sym) {
  if (sym < 30) return uint32_t(kDistBase[sym]) << 16 | uint32_t(kDistExtra[sym]) << kExtraShift;
  return kInvalid;
}

uint32_t precodeTemplate(int sym) { return uint32_t(sym) << 16; }

// A template finished for a code of `len` bits (in its table level).
inline uint32_t finishedEntry(uint32_t templ, int len) {
  return (templ & 0xFFFFF000u) | uint32_t(len) << 8 | (uint32_t(len) + ((templ >> kExtraShift) & 15));
}

enum class TableResult { Ok, BadLengths };

// Builds a canonical decode table of `mainBits` bits with second-level tables
// for longer codes. An over-subscribed code is refused; an incomplete one only
// when `allowSingle` and it is a single code of one bit (or no code at all).
TableResult buildTable(const uint8_t* lens, int n, int mainBits, uint32_t (*templ)(int), uint32_t* table,
                       size_t capacity, bool allowSingle) {
  uint16_t count[16] = {};
  for (int i = 0; i < n; ++i) count[lens[i]]++;
  count[0] = 0;
  int left = 1, maxLen = 0;
  for (int len = 1; len <= 15; ++len) {
    left <<= 1;
    left -= count[len];
    if (left < 0) return TableResult::BadLengths;
    if (count[len]) maxLen = len;
  }
  const size_t mainSize = size_t(1) << mainBits;
  for (size_t i = 0; i < mainSize; ++i) table[i] = kInvalid;
  if (left > 0 && !(allowSingle && maxLen <= 1)) return TableResult::BadLengths;
  if (maxLen == 0) return TableResult::Ok;

  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int len = 1; len <= 15; ++len) {
    next[len] = code;
    code = (code + count[len]) << 1;
  }

  auto reversed = [](uint32_t c, int len) {
    uint32_t r = 0;
    for (int i = 0; i < len; ++i) r = (r << 1) | ((c >> i) & 1);
    return r;
  };
  uint32_t codes[320];
  uint8_t subMax[1 << kLitLenBits] = {};
  const uint32_t mainMask = uint32_t(mainSize - 1);
  for (int s = 0; s < n; ++s) {
    if (!lens[s]) continue;
    codes[s] = reversed(next[lens[s]]++, lens[s]);
    if (lens[s] > mainBits) {
      uint8_t& m = subMax[codes[s] & mainMask];
      if (lens[s] > m) m = lens[s];
    }
  }
  size_t used = mainSize;
  for (size_t p = 0; p < mainSize && maxLen > mainBits; ++p) {
    if (!subMax[p]) continue;
    const int subBits = subMax[p] - mainBits;
    const size_t subSize = size_t(1) << subBits;
    if (used + subSize > capacity) return TableResult::BadLengths;
    table[p] = kSubtable | uint32_t(used) << 16 | uint32_t(subBits) << 8 | uint32_t(mainBits);
    for (size_t i = 0; i < subSize; ++i) table[used + i] = kInvalid;
    used += subSize;
  }
  for (int s = 0; s < n; ++s) {
    const int len = lens[s];
    if (!len) continue;
    const uint32_t entry = templ(s);
    if (len <= mainBits) {
      for (size_t i = codes[s]; i < mainSize; i += size_t(1) << len) table[i] = finishedEntry(entry, len);
    } else {
      const uint32_t link = table[codes[s] & mainMask];
      const size_t base = valueOf(link);
      const size_t subSize = size_t(1) << ((link >> 8) & 15);
      const int subLen = len - mainBits;
      for (size_t i = codes[s] >> mainBits; i < subSize; i += size_t(1) << subLen)
        table[base + i] = finishedEntry(entry, subLen);
    }
  }
  return TableResult::Ok;
}

struct FixedTables {
  uint32_t litLen[kLitLenTableSize];
  uint32_t dist[kDistTableSize];
  FixedTables() {
    uint8_t lens[288];
    for (int i = 0; i < 288; ++i) lens[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    buildTable(lens, 288, kLitLenBits, litLenTemplate, litLen, kLitLenTableSize, false);
    uint8_t d[32];
    for (int i = 0; i < 32; ++i) d[i] = 5;
    buildTable(d, 32, kDistBits, distTemplate, dist, kDistTableSize, false);
  }
};

const FixedTables& fixedTables() {
  static const FixedTables t;
  return t;
}

}  // namespace

// Input comes in pieces of 64 KB into a buffer. Output goes into a window of
// 32 KB history plus a 256 KB piece, which is handed to the sink whenever it
// fills, after which the last 32 KB move to the front as the history; a sink
// with memory of its own takes the bytes there directly, its earlier bytes
// being the history.
class Inflater::Decoder {
 public:
  InflateResult run(ByteSource& in, ByteSink& out, uint64_t outLimit) {
    source_ = &in;
    sink_ = &out;
    outLimit_ = outLimit;
    sourceDone_ = false;
    in_ = inEnd_ = input_;
    bits_ = 0;
    bitsLeft_ = overrun_ = 0;
    handedOut_ = 0;
    direct_ = out.directRoom() != nullptr && outLimit <= SIZE_MAX / 2;
    if (direct_) {
      base_ = out.directRoom();
      end_ = base_ + outLimit;
      // The fast loop writes up to kSlack bytes ahead; nearer the end every
      // byte is checked.
      mark_ = outLimit > kSlack ? end_ - kSlack : base_;
    } else {
      base_ = window_;
      end_ = nullptr;
      mark_ = window_ + kHistory + kOutputPiece;
    }
    out_ = flushed_ = base_;
    InflateResult r;
    r.status = decodeAll(r.detail);
    // Garbage decoded from the zero bytes fed past the end is a truncation.
    // A code that could not be looked up may have needed up to 15 of those bits.
    const std::string_view what = r.detail;
    const bool lookup = r.status == InflateStatus::BadData &&
                        (what == "invalid literal/length code" || what == "invalid distance code" ||
                         what == "invalid code length code");
    // Direct memory notices too much output at the byte where it happens,
    // which may come from those bytes as well.
    const bool mayBeGarbage = r.status == InflateStatus::BadData || (direct_ && r.status == InflateStatus::OutputFull);
    if (mayBeGarbage &&
        (overran() || (lookup && overrun_ > 0 && int64_t(overrun_) * 8 + 15 > int64_t(bitsLeft_)))) {
      r.status = InflateStatus::Truncated;
      r.detail = "stream ends inside a block";
    }
    if (direct_) {
      handedOut_ = uint64_t(out_ - base_);
      sink_->directFilled(size_t(handedOut_));
    } else if (r.status == InflateStatus::Ok && !handOut()) {
      r.status = InflateStatus::OutputFull;
      r.detail = "more output than stated";
    }
    r.produced = handedOut_;
    return r;
  }

 private:
  static constexpr size_t kInputPiece = 65536;
  static constexpr size_t kHistory = 32768;
  static constexpr size_t kOutputPiece = 262144;
  // Room past the hand-out mark: a whole match plus the 8-byte copy overrun.
  static constexpr size_t kSlack = 258 + 32;

  // Moves the unread bytes to the front and reads the next piece behind them.
  void fetch() {
    const size_t rest = size_t(inEnd_ - in_);
    std::memmove(input_, in_, rest);
    in_ = input_;
    size_t have = rest;
    while (!sourceDone_ && have < kInputPiece) {
      const size_t n = source_->read(input_ + have, kInputPiece - have);
      if (n == 0) sourceDone_ = true;
      have += n;
    }
    inEnd_ = input_ + have;
  }

  // Holds at least 56 bits afterwards; past the end of input zero bytes are
  // fed and counted, so that a truncated stream is noticed.
  inline bool refill() {
    if (inEnd_ - in_ >= 8) [[likely]] {
      refillWord();
      return true;
    }
    return refillSlow();
  }
  inline void refillWord() {
    uint64_t word;
    std::memcpy(&word, in_, 8);
    bits_ |= word << bitsLeft_;
    in_ += (63 - bitsLeft_) >> 3;
    bitsLeft_ |= 56;
  }
  __attribute__((noinline)) bool refillSlow() {
    if (!sourceDone_) {
      fetch();
      if (inEnd_ - in_ >= 8) {
        refillWord();
        return true;
      }
    }
    while (bitsLeft_ <= 56) {
      if (in_ < inEnd_) {
        bits_ |= uint64_t(*in_++) << bitsLeft_;
      } else if (++overrun_ > 16) {
        return false;
      }
      bitsLeft_ += 8;
    }
    return true;
  }
  inline uint32_t take(unsigned n) {
    const uint32_t v = uint32_t(bits_ & ((uint64_t(1) << n) - 1));
    bits_ >>= n;
    bitsLeft_ -= n;
    return v;
  }
  bool overran() const { return uint64_t(overrun_) * 8 > bitsLeft_; }

  // Hands the bytes decoded since the last call to the sink and keeps the
  // last 32 KB as history; false when they would pass the output limit.
  __attribute__((noinline)) bool handOut() {
    const size_t n = size_t(out_ - flushed_);
    if (n > outLimit_ - handedOut_) return false;
    if (n) sink_->write(flushed_, n);
    handedOut_ += n;
    if (size_t(out_ - window_) > kHistory) {
      std::memmove(window_, out_ - kHistory, kHistory);
      out_ = window_ + kHistory;
    }
    flushed_ = out_;
    return true;
  }

  InflateStatus decodeAll(const char*& detail) {
    for (;;) {
      if (!refill()) return detail = "stream ends inside a block", InflateStatus::Truncated;
      const uint32_t last = take(1);
      const uint32_t type = take(2);
      InflateStatus s;
      if (type == 0) {
        s = storedBlock(detail);
      } else if (type == 1) {
        s = huffmanBlock(fixedTables().litLen, fixedTables().dist, detail);
      } else if (type == 2) {
        s = dynamicBlock(detail);
      } else {
        return detail = "invalid block type", InflateStatus::BadData;
      }
      if (s != InflateStatus::Ok) return s;
      if (overran()) return detail = "stream ends inside a block", InflateStatus::Truncated;
      if (last) return InflateStatus::Ok;
    }
  }

  InflateStatus storedBlock(const char*& detail) {
    take(bitsLeft_ & 7);
    if (!refill()) return detail = "stream ends inside a block", InflateStatus::Truncated;
    const uint32_t len = take(16);
    const uint32_t nlen = take(16);
    if (overran()) return detail = "stream ends inside a block", InflateStatus::Truncated;
    if ((len ^ 0xFFFF) != nlen) return detail = "stored block length check fails", InflateStatus::BadData;
    uint32_t left = len;
    // First the whole bytes still held in the bit buffer, then the input.
    while (left > 0 && bitsLeft_ >= 8) {
      if (overran() || bitsLeft_ - 8 < 8 * overrun_)
        return detail = "stream ends inside a stored block", InflateStatus::Truncated;
      if (!roomForOne()) return detail = "more output than stated", InflateStatus::OutputFull;
      *out_++ = uint8_t(take(8));
      --left;
    }
    // The bit buffer is empty now; bits above its count would be stale once
    // the input pointer moves on.
    if (left > 0) bits_ = 0;
    while (left > 0) {
      if (in_ == inEnd_) {
        if (!sourceDone_) fetch();
        if (in_ == inEnd_) return detail = "stream ends inside a stored block", InflateStatus::Truncated;
      }
      if (!roomForOne()) return detail = "more output than stated", InflateStatus::OutputFull;
      const size_t room = direct_ ? size_t(end_ - out_) : size_t(mark_ + kSlack - out_);
      const size_t n = std::min({size_t(left), size_t(inEnd_ - in_), room});
      std::memcpy(out_, in_, n);
      out_ += n;
      in_ += n;
      left -= uint32_t(n);
    }
    return InflateStatus::Ok;
  }

  InflateStatus dynamicBlock(const char*& detail) {
    if (!refill()) return detail = "stream ends inside a block", InflateStatus::Truncated;
    const int hlit = int(take(5)) + 257;
    const int hdist = int(take(5)) + 1;
    const int hclen = int(take(4)) + 4;
    if (hlit > 286 || hdist > 30) return detail = "too many length or distance codes", InflateStatus::BadData;
    uint8_t precodeLens[19] = {};
    for (int i = 0; i < hclen; ++i) {
      if (bitsLeft_ < 3 && !refill()) return detail = "stream ends inside a block", InflateStatus::Truncated;
      precodeLens[kPrecodeOrder[i]] = uint8_t(take(3));
    }
    if (buildTable(precodeLens, 19, kPrecodeBits, precodeTemplate, precode_, kPrecodeTableSize, false) !=
        TableResult::Ok)
      return detail = "invalid code lengths set", InflateStatus::BadData;
    uint8_t lens[286 + 30];
    int i = 0;
    while (i < hlit + hdist) {
      if (!refill()) return detail = "stream ends inside a block", InflateStatus::Truncated;
      const uint32_t e = precode_[bits_ & ((1u << kPrecodeBits) - 1)];
      if (e & kExceptional) return detail = "invalid code length code", InflateStatus::BadData;
      take(e & 0xFF);
      const uint32_t sym = valueOf(e);
      if (sym < 16) {
        lens[i++] = uint8_t(sym);
        continue;
      }
      int repeat;
      uint8_t value = 0;
      if (sym == 16) {
        if (i == 0) return detail = "repeat of no previous length", InflateStatus::BadData;
        value = lens[i - 1];
        repeat = 3 + int(take(2));
      } else if (sym == 17) {
        repeat = 3 + int(take(3));
      } else {
        repeat = 11 + int(take(7));
      }
      if (i + repeat > hlit + hdist) return detail = "too many code lengths", InflateStatus::BadData;
      std::memset(lens + i, value, size_t(repeat));
      i += repeat;
    }
    if (overran()) return detail = "stream ends inside a block", InflateStatus::Truncated;
    if (lens[256] == 0) return detail = "missing end-of-block code", InflateStatus::BadData;
    if (buildTable(lens, hlit, kLitLenBits, litLenTemplate, litLen_, kLitLenTableSize, true) != TableResult::Ok)
      return detail = "invalid literal/length code set", InflateStatus::BadData;
    if (buildTable(lens + hlit, hdist, kDistBits, distTemplate, dist_, kDistTableSize, true) != TableResult::Ok)
      return detail = "invalid distance code set", InflateStatus::BadData;
    return huffmanBlock(litLen_, dist_, detail);
  }

  // Room for one more byte: in the window after handing it out if full, in
  // direct memory only below the limit.
  bool roomForOne() {
    if (direct_) return out_ < end_;
    return out_ < mark_ || handOut();
  }

  // Symbol by symbol with every write checked, for the last bytes of direct
  // memory, where the fast loop's writes ahead would pass its end.
  __attribute__((noinline)) InflateStatus carefulBlock(const uint32_t* litLen, const uint32_t* dist,
                                                       const char*& detail) {
    constexpr uint64_t kLitMask = (1u << kLitLenBits) - 1;
    constexpr uint64_t kDistMask = (1u << kDistBits) - 1;
    for (;;) {
      if (!refill()) return detail = "stream ends inside a block", InflateStatus::Truncated;
      uint32_t e = litLen[bits_ & kLitMask];
      if ((e & kSubtable) == kSubtable) {
        take(e & 0xFF);
        e = litLen[valueOf(e) + (bits_ & ((1u << codeBits(e)) - 1))];
      }
      if (isLiteral(e)) {
        take(e & 0xFF);
        if (out_ >= end_) return detail = "more output than stated", InflateStatus::OutputFull;
        *out_++ = uint8_t(e >> 16);
        continue;
      }
      if ((e & kEndOfBlock) == kEndOfBlock) {
        take(e & 0xFF);
        return InflateStatus::Ok;
      }
      if (e & kExceptional) return detail = "invalid literal/length code", InflateStatus::BadData;
      uint64_t before = bits_;
      take(e & 0xFF);
      const uint32_t length = valueOf(e) + extraBits(before, e);
      if (!refill()) return detail = "stream ends inside a block", InflateStatus::Truncated;
      uint32_t d = dist[bits_ & kDistMask];
      if ((d & kSubtable) == kSubtable) {
        take(d & 0xFF);
        d = dist[valueOf(d) + (bits_ & ((1u << codeBits(d)) - 1))];
      }
      if (d & kExceptional) return detail = "invalid distance code", InflateStatus::BadData;
      before = bits_;
      take(d & 0xFF);
      const uint32_t distance = valueOf(d) + extraBits(before, d);
      if (distance > size_t(out_ - base_)) return detail = "distance too far back", InflateStatus::BadData;
      if (length > size_t(end_ - out_)) return detail = "more output than stated", InflateStatus::OutputFull;
      const uint8_t* const src = out_ - distance;
      for (uint32_t k = 0; k < length; ++k) out_[k] = src[k];
      out_ += length;
    }
  }

  // The hot loop keeps the bit reader and the output pointer in locals, so
  // that they stay in registers; they go back to the members only around the
  // rare calls that refill the input or hand the output out.
  InflateStatus huffmanBlock(const uint32_t* litLen, const uint32_t* dist, const char*& detail) {
    constexpr uint64_t kLitMask = (1u << kLitLenBits) - 1;
    constexpr uint64_t kDistMask = (1u << kDistBits) - 1;
    uint8_t* out = out_;
    uint8_t* const mark = mark_;
    uint64_t bits = bits_;
    unsigned left = bitsLeft_;
    const uint8_t* in = in_;
    const uint8_t* inEnd = inEnd_;
    const auto save = [&] {
      out_ = out;
      bits_ = bits;
      bitsLeft_ = left;
      in_ = in;
    };
    const auto load = [&] {
      out = out_;
      bits = bits_;
      left = bitsLeft_;
      in = in_;
      inEnd = inEnd_;
    };
    const auto refill = [&]() -> bool {
      if (inEnd - in >= 8) [[likely]] {
        uint64_t word;
        std::memcpy(&word, in, 8);
        bits |= word << left;
        in += (63 - left) >> 3;
        left |= 56;
        return true;
      }
      save();
      const bool ok = refillSlow();
      load();
      return ok;
    };
    const auto take = [&](unsigned n) {
      const uint32_t v = uint32_t(bits & ((uint64_t(1) << n) - 1));
      bits >>= n;
      left -= n;
      return v;
    };
    const auto fail = [&](InflateStatus status, const char* what) {
      save();
      detail = what;
      return status;
    };
    for (;;) {
      if (out >= mark) [[unlikely]] {
        save();
        if (direct_) return carefulBlock(litLen, dist, detail);
        const bool ok = handOut();
        load();
        if (!ok) return fail(InflateStatus::OutputFull, "more output than stated");
      }
      if (!refill()) [[unlikely]]
        return fail(InflateStatus::Truncated, "stream ends inside a block");
      uint32_t e = litLen[bits & kLitMask];
      if (isLiteral(e)) {
        // Up to three literals per refill: each takes at most 15 bits, and
        // the slack behind the mark holds them.
        take(e & 0xFF);
        *out++ = uint8_t(e >> 16);
        e = litLen[bits & kLitMask];
        if (!isLiteral(e)) goto notLiteral;
        take(e & 0xFF);
        *out++ = uint8_t(e >> 16);
        e = litLen[bits & kLitMask];
        if (!isLiteral(e)) goto notLiteral;
        take(e & 0xFF);
        *out++ = uint8_t(e >> 16);
        continue;
      }
    notLiteral:
      if (e & kExceptional) [[unlikely]] {
        if (e & kSubtableBit) {
          take(e & 0xFF);
          e = litLen[valueOf(e) + (bits & ((1u << codeBits(e)) - 1))];
          if (isLiteral(e)) {
            take(e & 0xFF);
            *out++ = uint8_t(e >> 16);
            continue;
          }
        }
        if (e & kEndOfBlockBit) {
          take(e & 0xFF);
          save();
          return InflateStatus::Ok;
        }
        if (e & kExceptional) return fail(InflateStatus::BadData, "invalid literal/length code");
      }
      // A length: at most 15 + 5 bits, then a distance of at most 15 + 13.
      if (left < 48 && !refill()) return fail(InflateStatus::Truncated, "stream ends inside a block");
      uint64_t before = bits;
      take(e & 0xFF);
      const uint32_t length = valueOf(e) + extraBits(before, e);
      uint32_t d = dist[bits & kDistMask];
      if (d & kExceptional) [[unlikely]] {
        if (d & kSubtableBit) {
          take(d & 0xFF);
          d = dist[valueOf(d) + (bits & ((1u << codeBits(d)) - 1))];
        }
        if (d & kExceptional) return fail(InflateStatus::BadData, "invalid distance code");
      }
      before = bits;
      take(d & 0xFF);
      const uint32_t distance = valueOf(d) + extraBits(before, d);
      if (distance > size_t(out - base_)) [[unlikely]]
        return fail(InflateStatus::BadData, "distance too far back");
      const uint8_t* src = out - distance;
      uint8_t* const end = out + length;
      if (distance >= 16) {
        // Sixteen bytes at a time; may write up to 31 bytes past the match,
        // which the next symbols overwrite and the slack absorbs. Most
        // matches are short: the first 32 bytes go without a loop test.
        std::memcpy(out, src, 16);
        std::memcpy(out + 16, src + 16, 16);
        if (length > 32) {
          out += 32;
          src += 32;
          do {
            std::memcpy(out, src, 16);
            out += 16;
            src += 16;
          } while (out < end);
        }
      } else if (distance >= 8) {
        // Eight bytes at a time, each copy reading only bytes already there.
        std::memcpy(out, src, 8);
        std::memcpy(out + 8, src + 8, 8);
        out += 16;
        src += 16;
        while (out < end) {
          std::memcpy(out, src, 8);
          out += 8;
          src += 8;
        }
      } else if (distance == 1) {
        // A run of one byte: eight copies of it at a time.
        const uint64_t run = 0x0101010101010101ull * *src;
        do {
          std::memcpy(out, &run, 8);
          out += 8;
        } while (out < end);
      } else {
        for (uint32_t k = 0; k < length; ++k) out[k] = src[k];
      }
      out = end;
    }
  }

  ByteSource* source_ = nullptr;
  ByteSink* sink_ = nullptr;
  uint64_t outLimit_ = 0;
  uint64_t handedOut_ = 0;
  bool sourceDone_ = false;
  const uint8_t* in_ = nullptr;
  const uint8_t* inEnd_ = nullptr;
  uint64_t bits_ = 0;
  unsigned bitsLeft_ = 0;
  unsigned overrun_ = 0;
  uint8_t* out_ = nullptr;
  uint8_t* flushed_ = nullptr;
  bool direct_ = false;
  uint8_t* base_ = nullptr;  // the oldest byte matches may reach
  uint8_t* mark_ = nullptr;  // where the fast loop stops
  uint8_t* end_ = nullptr;   // direct memory: the end of the room
  uint32_t litLen_[kLitLenTableSize];
  uint32_t dist_[kDistTableSize];
  uint32_t precode_[kPrecodeTableSize];
  uint8_t input_[kInputPiece + 8];
  uint8_t window_[kHistory + kOutputPiece + kSlack];
};

// Default-initialised: the work areas need no zeroing, every byte is written before it is read.
Inflater::Inflater() : decoder_(new Decoder) {}
Inflater::~Inflater() = default;

InflateResult Inflater::run(ByteSource& in, ByteSink& out, uint64_t outLimit) {
  return decoder_->run(in, out, outLimit);
}

InflateResult inflateRaw(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCapacity) {
  MemorySource source(in, inSize);
  BufferSink sink(out);
  return Inflater().run(source, sink, outCapacity);
}

}  // namespace mxezip
