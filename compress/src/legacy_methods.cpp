#include "legacy_methods.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zip_errors.h"

namespace mxezip {
namespace {

const char* const kPremature = "Premature end of file reached";

// LSB-first bits of an entry's compressed bytes, pulled from the source in
// pieces; asking for bits past the end is a truncated entry.
class BitInput {
 public:
  BitInput(ByteSource& source, uint64_t size) : source_(source), left_(size) {}

  uint32_t bits(unsigned n) {
    while (count_ < n) {
      if (at_ == end_ && !fetch()) throw EFatalUnzipError(kPremature);
      buffer_ |= uint64_t(*at_++) << count_;
      count_ += 8;
    }
    const uint32_t v = uint32_t(buffer_ & ((uint64_t(1) << n) - 1));
    buffer_ >>= n;
    count_ -= n;
    return v;
  }
  // Whether `n` more bits are there.
  bool has(unsigned n) const { return count_ + 8 * (uint64_t(end_ - at_) + left_) >= n; }

 private:
  bool fetch() {
    const size_t n = source_.read(piece_, size_t(std::min<uint64_t>(sizeof piece_, left_)));
    left_ -= n;
    at_ = piece_;
    end_ = piece_ + n;
    if (n == 0) left_ = 0;
    return n > 0;
  }

  ByteSource& source_;
  uint64_t left_;
  uint8_t piece_[32768];
  const uint8_t* at_ = piece_;
  const uint8_t* end_ = piece_;
  uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

// Output through a 64 KB ring that goes to the sink whenever it fills; every
// method here reaches back at most 8 KB. More than the capacity is more than
// stated.
class Output {
 public:
  Output(ByteSink& sink, uint64_t capacity) : sink_(sink), capacity_(capacity) {}
  void put(uint8_t c) {
    if (size_ == capacity_) throw EBiggerThanUncompressed("File is larger than uncompressed size!");
    ring_[size_ & kMask] = c;
    if ((++size_ & kMask) == 0) handOut();
  }
  // Copies `length` bytes from `distance` back; bytes before the start read as 0.
  void copy(uint64_t distance, uint64_t length) {
    if (length > capacity_ - size_) throw EBiggerThanUncompressed("File is larger than uncompressed size!");
    if (distance > kRing / 2) bad("distance beyond the dictionary");
    for (uint64_t i = 0; i < length; ++i) {
      ring_[size_ & kMask] = size_ >= distance ? ring_[(size_ - distance) & kMask] : 0;
      if ((++size_ & kMask) == 0) handOut();
    }
  }
  bool full() const { return size_ == capacity_; }
  // Hands out the rest; returns the count of all bytes.
  uint64_t finish() {
    handOut();
    return size_;
  }

 private:
  static constexpr size_t kRing = 65536;
  static constexpr uint64_t kMask = kRing - 1;
  [[noreturn]] static void bad(const char* what) {
    throw EFatalUnzipError(std::string("Damaged compressed data: ") + what);
  }
  // Gives the bytes since the last hand-out to the sink.
  void handOut() {
    const uint64_t from = handedOut_, to = size_;
    if (to == from) return;
    const size_t at = size_t(from & kMask);
    sink_.write(ring_.data() + at, size_t(to - from));
    handedOut_ = to;
  }

  ByteSink& sink_;
  uint64_t capacity_;
  uint64_t size_ = 0;
  uint64_t handedOut_ = 0;
  std::vector<uint8_t> ring_ = std::vector<uint8_t>(kRing);
};

[[noreturn]] void bad(const char* what) { throw EFatalUnzipError(std::string("Damaged compressed data: ") + what); }

}  // namespace

// Shrunk: LZW with 9 to 13-bit codes; 256 announces a control code (1: one
// bit wider, 2: free every code that is no other code's prefix).
uint64_t Unshrink(ByteSource& in, uint64_t inSize, ByteSink& out, uint64_t outCapacity) {
  constexpr unsigned kMaxBits = 13;
  constexpr size_t kCodes = size_t(1) << kMaxBits;
  constexpr uint16_t kFree = 0xFFFF;
  constexpr uint16_t kRoot = 256;
  std::vector<uint16_t> parent(kCodes, kFree);
  std::vector<uint8_t> value(kCodes, 0);
  std::vector<uint8_t> stack(kCodes);
  for (unsigned c = 0; c < 256; ++c) {
    parent[c] = kRoot;
    value[c] = uint8_t(c);
  }
  BitInput bits(in, inSize);
  Output o(out, outCapacity);
  unsigned codeSize = 9;
  size_t nextFree = 257, lastDefined = 256;
  if (!bits.has(codeSize)) return 0;
  uint32_t old = bits.bits(codeSize);
  if (old >= 256) bad("shrunk data start with a string code");
  o.put(uint8_t(old));
  while (bits.has(codeSize)) {
    const uint32_t code = bits.bits(codeSize);
    if (code == 256) {
      const uint32_t control = bits.bits(codeSize);
      if (control == 1) {
        if (++codeSize > kMaxBits) bad("shrunk code size beyond 13 bits");
      } else if (control == 2) {
        // Partial clear: of the codes up to the last one defined, those that
        // are a prefix of another survive (Info-ZIP reads PKZIP's files so).
        std::vector<bool> hasChild(kCodes, false);
        for (size_t c = 257; c <= lastDefined; ++c)
          if (parent[c] != kFree && parent[c] > kRoot) hasChild[parent[c]] = true;
        for (size_t c = 257; c <= lastDefined; ++c)
          if (!hasChild[c]) parent[c] = kFree;
        nextFree = 257;
        lastDefined = 256;
      } else {
        bad("unknown shrink control code");
      }
      continue;
    }
    while (nextFree < kCodes && parent[nextFree] != kFree) ++nextFree;
    // The string of the code, built backwards; a free code is only valid as
    // the one about to be defined (old string plus its own first byte).
    size_t top = kCodes;
    uint32_t cur = code;
    const bool pending = parent[code] == kFree;
    if (pending) {
      if (code != nextFree) bad("shrunk code not yet defined");
      --top;  // room for the last byte
      cur = old;
    }
    size_t guard = 0;
    while (cur != kRoot) {
      if (top == 0 || ++guard > kCodes || parent[cur] == kFree) bad("broken shrink string table");
      stack[--top] = value[cur];
      cur = parent[cur];
    }
    const uint8_t first = stack[top];
    if (pending) stack[kCodes - 1] = first;
    for (size_t i = top; i < kCodes; ++i) o.put(stack[i]);
    if (nextFree < kCodes) {
      parent[nextFree] = uint16_t(old);
      value[nextFree] = first;
      lastDefined = nextFree++;
    }
    old = code;
  }
  return o.finish();
}

// Reduced: follower sets per byte value, then bytes through a small state
// machine in which 144 (DLE) escapes a length and distance.
uint64_t Unreduce(ByteSource& in, uint64_t inSize, ByteSink& out, uint64_t outCapacity, int factor) {
  if (factor < 1 || factor > 4) bad("reduce factor outside 1 to 4");
  constexpr uint8_t kDle = 144;
  static const uint8_t kLengthMask[5] = {0, 0x7F, 0x3F, 0x1F, 0x0F};
  static const uint8_t kDistShift[5] = {0, 7, 6, 5, 4};
  static const uint8_t kDistMask[5] = {0, 0x01, 0x03, 0x07, 0x0F};
  BitInput bits(in, inSize);
  uint8_t followers[256][64];
  uint8_t followerCount[256];
  for (int x = 255; x >= 0; --x) {
    followerCount[x] = uint8_t(bits.bits(6));
    for (unsigned i = 0; i < followerCount[x]; ++i) followers[x][i] = uint8_t(bits.bits(8));
  }
  auto indexBits = [](unsigned n) {
    unsigned b = 1;
    while ((1u << b) < n) ++b;
    return b;
  };
  Output o(out, outCapacity);
  uint8_t last = 0;
  int state = 0;
  unsigned v = 0, length = 0;
  while (!o.full()) {
    uint8_t c;
    const unsigned n = followerCount[last];
    if (n == 0 || bits.bits(1)) {
      c = uint8_t(bits.bits(8));
    } else {
      const uint32_t i = bits.bits(indexBits(n));
      if (i >= n) bad("follower index outside its set");
      c = followers[last][i];
    }
    last = c;
    switch (state) {
      case 0:
        if (c != kDle)
          o.put(c);
        else
          state = 1;
        break;
      case 1:
        if (c) {
          v = c;
          length = v & kLengthMask[factor];
          state = length == kLengthMask[factor] ? 2 : 3;
        } else {
          o.put(kDle);
          state = 0;
        }
        break;
      case 2:
        length += c;
        state = 3;
        break;
      default: {
        const size_t distance = (((v >> kDistShift[factor]) & kDistMask[factor]) << 8) + c + 1;
        o.copy(distance, length + 3);
        state = 0;
        break;
      }
    }
  }
  return o.finish();
}

namespace {

// A Shannon-Fano code of the implode method: canonical codes whose bits are
// sent complemented, decoded bit by bit.
class ShannonFanoCode {
 public:
  // Reads a tree description of `n` codes; false when it is bad.
  bool read(BitInput& bits, unsigned n) {
    const unsigned bytes = bits.bits(8) + 1;
    std::vector<uint8_t> lengths;
    for (unsigned i = 0; i < bytes; ++i) {
      const uint32_t b = bits.bits(8);
      const unsigned len = (b & 15) + 1, repeat = (b >> 4) + 1;
      if (lengths.size() + repeat > n) return false;
      lengths.insert(lengths.end(), repeat, uint8_t(len));
    }
    if (lengths.size() != n) return false;
    std::fill(std::begin(count_), std::end(count_), 0);
    for (uint8_t l : lengths) count_[l]++;
    int left = 1;
    for (int len = 1; len <= 16; ++len) {
      left = (left << 1) - count_[len];
      if (left < 0) return false;  // over-subscribed
    }
    if (left != 0) return false;  // incomplete
    uint16_t offs[18] = {};
    for (int len = 1; len <= 16; ++len) offs[len + 1] = uint16_t(offs[len] + count_[len]);
    symbols_.assign(n, 0);
    for (unsigned s = 0; s < n; ++s) symbols_[offs[lengths[s]]++] = uint16_t(s);
    return true;
  }

  unsigned decode(BitInput& bits) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= 16; ++len) {
      code |= int(bits.bits(1) ^ 1);
      const int count = count_[len];
      if (code - first < count) return symbols_[size_t(index + code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    bad("invalid implode code");
  }

 private:
  uint16_t count_[17] = {};
  std::vector<uint16_t> symbols_;
};

}  // namespace

// Imploded: literals (coded or raw), and matches of a 4 or 8 KB dictionary
// with Shannon-Fano coded lengths and distances.
uint64_t Explode(ByteSource& in, uint64_t inSize, ByteSink& out, uint64_t outCapacity, uint16_t flags) {
  const bool bigDictionary = flags & 2;
  const bool literalTree = flags & 4;
  BitInput bits(in, inSize);
  ShannonFanoCode literals, lengths, distances;
  if (literalTree && !literals.read(bits, 256)) bad("bad implode literal tree");
  if (!lengths.read(bits, 64)) bad("bad implode length tree");
  if (!distances.read(bits, 64)) bad("bad implode distance tree");
  const unsigned lowBits = bigDictionary ? 7 : 6;
  const unsigned minLength = literalTree ? 3 : 2;
  Output o(out, outCapacity);
  while (!o.full()) {
    if (bits.bits(1)) {
      o.put(uint8_t(literalTree ? literals.decode(bits) : bits.bits(8)));
      continue;
    }
    const uint32_t low = bits.bits(lowBits);
    const uint32_t high = distances.decode(bits);
    const size_t distance = (size_t(high) << lowBits | low) + 1;
    size_t length = lengths.decode(bits);
    if (length == 63) length += bits.bits(8);
    o.copy(distance, length + minLength);
  }
  return o.finish();
}

}  // namespace mxezip
