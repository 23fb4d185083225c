#include "inflate.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "inflate_fast_loop.h"
#include "inflate_tables.h"

namespace mxezip {

using namespace inflate_tables;

namespace {
// The order in which a dynamic block sends the code lengths of the precode.
constexpr uint8_t kPrecodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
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
    size_t lent = 0;
    if (const uint8_t* rest = in.lendRest(lent)) {
      in_ = rest;
      inEnd_ = rest + lent;
      sourceDone_ = true;
    } else {
      in_ = inEnd_ = input_;
      sourceDone_ = false;
    }
    bits_ = 0;
    bitsLeft_ = overrun_ = 0;
    handedOut_ = 0;
    direct_ = out.directRoom() != nullptr && outLimit <= SIZE_MAX / 2;
    if (direct_) {
      base_ = out.directRoom();
      end_ = base_ + outLimit;
      // The fast loop writes up to kSlack bytes ahead; nearer the end every
      // symbol is checked.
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
  // Room past the hand-out mark for what the fast loop writes ahead.
  static constexpr size_t kSlack = kFastLoopOutputMargin;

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
        s = huffmanBlock(fixedTables(), detail);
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
    if (!buildTable(CodeKind::Precode, precodeLens, 19, precode_))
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
    if (!buildTable(CodeKind::LitLen, lens, hlit, tables_.litLen))
      return detail = "invalid literal/length code set", InflateStatus::BadData;
    if (!buildTable(CodeKind::Dist, lens + hlit, hdist, tables_.dist))
      return detail = "invalid distance code set", InflateStatus::BadData;
    return huffmanBlock(tables_, detail);
  }

  // Room for one more byte: in the window after handing it out if full, in
  // direct memory only below the limit.
  bool roomForOne() {
    if (direct_) return out_ < end_;
    return out_ < mark_ || handOut();
  }

  // The fast loop while input and output have room for its longest round;
  // at the ends the window is handed out, the next input piece fetched, or,
  // near the end of the input or of the caller's memory, one symbol decoded
  // with every step checked.
  InflateStatus huffmanBlock(const BlockTables& t, const char*& detail) {
    for (;;) {
      FastLoopState s{in_, out_, bits_, bitsLeft_};
      const bool inputRoom = size_t(inEnd_ - in_) > kFastLoopInputMargin;
      const uint8_t* inLimit = inputRoom ? inEnd_ - kFastLoopInputMargin : in_;
      const FastLoopEnd end = decodeFast(s, t, inLimit, mark_, base_);
      in_ = s.in;
      out_ = s.out;
      bits_ = s.bits;
      bitsLeft_ = s.left;
      switch (end) {
        case FastLoopEnd::EndOfBlock: return InflateStatus::Ok;
        case FastLoopEnd::BadLiteralLength:
          return detail = "invalid literal/length code", InflateStatus::BadData;
        case FastLoopEnd::BadDistanceCode: return detail = "invalid distance code", InflateStatus::BadData;
        case FastLoopEnd::DistanceTooFarBack: return detail = "distance too far back", InflateStatus::BadData;
        case FastLoopEnd::Room: break;
      }
      if (!direct_ && out_ >= mark_) {
        if (!handOut()) return detail = "more output than stated", InflateStatus::OutputFull;
      } else if (!sourceDone_ && size_t(inEnd_ - in_) <= kFastLoopInputMargin) {
        fetch();
      } else {
        bool blockEnded = false;
        const InflateStatus status = checkedSymbol(t, blockEnded, detail);
        if (status != InflateStatus::Ok || blockEnded) return status;
      }
    }
  }

  // One symbol with every read and write checked. In the window there is
  // room for a whole match behind the mark; direct memory ends at end_.
  __attribute__((noinline)) InflateStatus checkedSymbol(const BlockTables& t, bool& blockEnded, const char*& detail) {
    constexpr uint64_t kLitMask = (1u << kLitLenBits) - 1;
    constexpr uint64_t kDistMask = (1u << kDistBits) - 1;
    if (!refill()) return detail = "stream ends inside a block", InflateStatus::Truncated;
    uint32_t e = t.litLen[bits_ & kLitMask];
    if ((e & kSubtable) == kSubtable) {
      take(bitsToTake(e));
      e = subtableEntry(t.litLen, e, bits_);
    }
    if (isLiteral(e)) {
      take(bitsToTake(e));
      if (direct_ && out_ >= end_) return detail = "more output than stated", InflateStatus::OutputFull;
      *out_++ = uint8_t(e >> 16);
      return InflateStatus::Ok;
    }
    if ((e & kEndOfBlock) == kEndOfBlock) {
      take(bitsToTake(e));
      blockEnded = true;
      return InflateStatus::Ok;
    }
    if (e & kExceptional) return detail = "invalid literal/length code", InflateStatus::BadData;
    uint64_t before = bits_;
    take(bitsToTake(e));
    const uint32_t length = valueOf(e) + extraBits(before, e);
    if (!refill()) return detail = "stream ends inside a block", InflateStatus::Truncated;
    uint32_t d = t.dist[bits_ & kDistMask];
    if ((d & kSubtable) == kSubtable) {
      take(bitsToTake(d));
      d = subtableEntry(t.dist, d, bits_);
    }
    if (d & kExceptional) return detail = "invalid distance code", InflateStatus::BadData;
    before = bits_;
    take(bitsToTake(d));
    const uint32_t distance = valueOf(d) + extraBits(before, d);
    if (distance > size_t(out_ - base_)) return detail = "distance too far back", InflateStatus::BadData;
    if (direct_ && length > size_t(end_ - out_)) return detail = "more output than stated", InflateStatus::OutputFull;
    const uint8_t* const src = out_ - distance;
    for (uint32_t k = 0; k < length; ++k) out_[k] = src[k];
    out_ += length;
    return InflateStatus::Ok;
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
  BlockTables tables_;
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
