#include "deflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mxezip {
namespace {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr uint32_t kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr uint32_t kWindowSize = 32768;
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr uint32_t kMaxDist = kWindowSize - kMinLookahead;  // 32506: matches never reach further back
constexpr uint32_t kTooFar = 4096;
constexpr int kHashShift = 5;
constexpr uint32_t kHashMask = 0x7FFF;
constexpr uint32_t kSymbolLimit = 16383;

constexpr int kLiterals = 256;
constexpr int kEndBlock = 256;
constexpr int kLengthCodes = 29;
constexpr int kLitLenCodes = kLiterals + 1 + kLengthCodes;  // 286
constexpr int kDistCodes = 30;
constexpr int kBitLenCodes = 19;
constexpr int kMaxBits = 15;
constexpr int kMaxBitLenBits = 7;

struct LevelConfig {
  uint32_t good, lazy, nice, chain;
  bool fast;
};

// Good length, lazy (or insert) limit, nice length, chain limit, variant.
constexpr LevelConfig kConfig[10] = {
    {0, 0, 0, 0, true},          {4, 4, 8, 4, true},        {4, 5, 16, 8, true},
    {4, 6, 32, 32, true},        {4, 4, 16, 16, false},     {8, 16, 32, 32, false},
    {8, 16, 128, 128, false},    {8, 32, 128, 256, false},  {32, 128, 258, 1024, false},
    {32, 258, 258, 4096, false}};

constexpr uint8_t kLengthExtra[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistExtra[kDistCodes] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kBitLenExtra[kBitLenCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr uint8_t kBitLenOrder[kBitLenCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Code tables shared by every encoder, built once.
struct StaticTables {
  uint8_t lengthCode[256];   // match length - 3 -> length code 0..28
  uint16_t lengthBase[kLengthCodes];
  uint8_t distCode[512];     // distance - 1 -> distance code, see distanceCode()
  uint16_t distBase[kDistCodes];
  uint8_t fixedLitLen[288];
  uint16_t fixedLitCode[288];
  uint8_t fixedDistLen[kDistCodes];
  uint16_t fixedDistCode[kDistCodes];

  StaticTables();
};

uint16_t reverseBits(uint32_t code, int len) {
  uint32_t r = 0;
  for (int i = 0; i < len; ++i) r = (r << 1) | ((code >> i) & 1);
  return uint16_t(r);
}

// Canonical codes (bit-reversed for LSB-first output) for the given lengths.
void canonicalCodes(const uint8_t* lens, int n, uint16_t* codes) {
  uint16_t count[kMaxBits + 1] = {};
  for (int i = 0; i < n; ++i) count[lens[i]]++;
  count[0] = 0;
  uint32_t next[kMaxBits + 2] = {};
  uint32_t code = 0;
  for (int bits = 1; bits <= kMaxBits; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int i = 0; i < n; ++i)
    codes[i] = lens[i] ? reverseBits(next[lens[i]]++, lens[i]) : 0;
}

StaticTables::StaticTables() {
  int length = 0;
  for (int code = 0; code < kLengthCodes - 1; ++code) {
    lengthBase[code] = uint16_t(length);
    for (int n = 0; n < (1 << kLengthExtra[code]); ++n) lengthCode[length++] = uint8_t(code);
  }
  // Length 258 has a code of its own; 255 (258 - 3) would otherwise fall in code 27.
  lengthCode[255] = kLengthCodes - 1;
  lengthBase[kLengthCodes - 1] = 255;
  int dist = 0;
  for (int code = 0; code < 16; ++code) {
    distBase[code] = uint16_t(dist);
    for (int n = 0; n < (1 << kDistExtra[code]); ++n) distCode[dist++] = uint8_t(code);
  }
  dist >>= 7;
  for (int code = 16; code < kDistCodes; ++code) {
    distBase[code] = uint16_t(dist << 7);
    for (int n = 0; n < (1 << (kDistExtra[code] - 7)); ++n) distCode[256 + dist++] = uint8_t(code);
  }
  for (int i = 0; i < 288; ++i) fixedLitLen[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  canonicalCodes(fixedLitLen, 288, fixedLitCode);
  for (int i = 0; i < kDistCodes; ++i) fixedDistLen[i] = 5;
  canonicalCodes(fixedDistLen, kDistCodes, fixedDistCode);
}

const StaticTables& tables() {
  static const StaticTables t;
  return t;
}

inline uint32_t distanceCode(const StaticTables& t, uint32_t distMinus1) {
  return distMinus1 < 256 ? t.distCode[distMinus1] : t.distCode[256 + (distMinus1 >> 7)];
}

// Code lengths of a Huffman code for `freq`, none longer than maxBits. At least
// two codes get a length, so that every code is complete and decodable.
void buildLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lens) {
  struct SymFreq {
    uint32_t key;
    uint16_t sym;
  };
  SymFreq a[kLitLenCodes + 2];
  int used = 0;
  for (int i = 0; i < n; ++i) {
    lens[i] = 0;
    if (freq[i]) a[used++] = {freq[i], uint16_t(i)};
  }
  if (used < 2) {
    // One code (or none) still needs a second so that the decoder sees one bit.
    const int first = used ? a[0].sym : 0;
    lens[first] = 1;
    lens[first == 0 ? 1 : 0] = 1;
    return;
  }
  // Ordered by frequency, then by symbol: a stable radix sort of the
  // symbols, which arrive in symbol order, a byte of the frequency per pass.
  // Frequencies are close together on poorly matching data, where a
  // comparison sort mispredicts most of its branches.
  SymFreq sorted[kLitLenCodes + 2];
  uint32_t largest = 0;
  for (int i = 0; i < used; ++i) largest |= a[i].key;
  for (int shift = 0; shift < 32 && (largest >> shift) != 0; shift += 8) {
    uint32_t start[257] = {};
    for (int i = 0; i < used; ++i) start[((a[i].key >> shift) & 255) + 1]++;
    for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
    for (int i = 0; i < used; ++i) sorted[start[(a[i].key >> shift) & 255]++] = a[i];
    std::copy(sorted, sorted + used, a);
  }
  std::copy(a, a + used, sorted);
  // In-place minimum-redundancy lengths (Moffat and Katajainen).
  SymFreq* A = a;
  int root = 0, leaf = 2, next;
  A[0].key += A[1].key;
  for (next = 1; next < used - 1; ++next) {
    if (leaf >= used || A[root].key < A[leaf].key) {
      A[next].key = A[root].key;
      A[root++].key = uint32_t(next);
    } else {
      A[next].key = A[leaf++].key;
    }
    if (leaf >= used || (root < next && A[root].key < A[leaf].key)) {
      A[next].key += A[root].key;
      A[root++].key = uint32_t(next);
    } else {
      A[next].key += A[leaf++].key;
    }
  }
  A[used - 2].key = 0;
  for (next = used - 3; next >= 0; --next) A[next].key = A[A[next].key].key + 1;
  int avail = 1, usedNodes = 0, depth = 0;
  root = used - 2;
  next = used - 1;
  while (avail > 0) {
    while (root >= 0 && int(A[root].key) == depth) {
      usedNodes++;
      root--;
    }
    while (avail > usedNodes) {
      A[next--].key = uint32_t(depth);
      avail--;
    }
    avail = 2 * usedNodes;
    depth++;
    usedNodes = 0;
  }
  // Count lengths, clamp to maxBits and restore the Kraft equality.
  uint32_t count[64] = {};
  for (int i = 0; i < used; ++i) count[std::min<uint32_t>(A[i].key, 63)]++;
  for (int i = maxBits + 1; i < 64; ++i) {
    count[maxBits] += count[i];
    count[i] = 0;
  }
  uint64_t total = 0;
  for (int i = 1; i <= maxBits; ++i) total += uint64_t(count[i]) << (maxBits - i);
  while (total != (uint64_t(1) << maxBits)) {
    count[maxBits]--;
    for (int i = maxBits - 1; i > 0; --i)
      if (count[i]) {
        count[i]--;
        count[i + 1] += 2;
        break;
      }
    total--;
  }
  // Least frequent symbols get the longest codes.
  int j = 0;
  for (int bits = maxBits; bits >= 1; --bits)
    for (uint32_t k = count[bits]; k > 0; --k) lens[sorted[j++].sym] = uint8_t(bits);
}

// LSB-first bit output into a fixed buffer that goes to the sink whenever
// fewer than 64 bytes of room are left; every put between two flushes adds
// at most 57 bits.
class BitWriter {
 public:
  explicit BitWriter(ByteSink& sink) : sink_(sink), cursor_(buffer_) {}

  void put(uint32_t bits, int count) {
    buffer64_ |= uint64_t(bits) << filled_;
    filled_ += count;
  }
  // Moves whole bytes out; after it fewer than 8 bits are held.
  inline void flush() {
    std::memcpy(cursor_, &buffer64_, 8);
    const int bytes = filled_ >> 3;
    cursor_ += bytes;
    buffer64_ = bytes == 8 ? 0 : buffer64_ >> (bytes * 8);
    filled_ &= 7;
    if (cursor_ >= buffer_ + kPiece) [[unlikely]] drain();
  }
  void alignToByte() {
    if (filled_ & 7) filled_ += 8 - (filled_ & 7);
    flush();
  }
  // Bytes that bypass the buffer; only at a byte boundary.
  void putBytes(const uint8_t* p, size_t n) {
    drain();
    sink_.write(p, n);
    total_ += n;
  }
  // Gives everything to the sink, the last bits padded to a byte.
  void finish() {
    alignToByte();
    drain();
  }
  uint64_t total() const { return total_ + uint64_t(cursor_ - buffer_); }

  // The pending bits and the output position, for a loop that keeps them in
  // registers: through the writer they would be stored and reloaded for
  // every symbol, as the bytes it writes may alias anything.
  struct Run {
    uint64_t bits;
    int filled;
    uint8_t* cursor;
  };
  // `room` is how many bytes may still be moved out before the buffer must
  // go to the sink.
  Run open(size_t& room) const {
    room = size_t(buffer_ + kPiece - cursor_);
    return {buffer64_, filled_, cursor_};
  }
  void close(const Run& run) {
    buffer64_ = run.bits;
    filled_ = run.filled;
    cursor_ = run.cursor;
    if (cursor_ >= buffer_ + kPiece) drain();
  }

 private:
  static constexpr size_t kPiece = 65536;
  void drain() {
    const size_t n = size_t(cursor_ - buffer_);
    if (n) sink_.write(buffer_, n);
    total_ += n;
    cursor_ = buffer_;
  }

  ByteSink& sink_;
  uint64_t total_ = 0;
  uint64_t buffer64_ = 0;
  int filled_ = 0;
  uint8_t* cursor_;
  uint8_t buffer_[kPiece + 64];
};

}  // namespace

uint16_t deflateFlagsForLevel(int level) {
  if (level == 1 || level == 2) return 4;
  if (level == 8 || level == 9) return 2;
  return 0;
}

struct DeflateEncoder::State {
  LevelConfig config;
  int level;
  const StaticTables& t = tables();

  // Hash chains over 16-bit positions in a 64 KB window that slides by 32 KB:
  // head[hash] is the newest position, prev[pos & 32767] the one before it
  // with the same hash; 0 ends a chain.
  std::vector<uint16_t> head = std::vector<uint16_t>(kHashMask + 1);
  // The lazy levels chain on four bytes and keep, beside the chains, the
  // newest position of each three-byte hash for the short matches. Level 9
  // hashes them on 16 bits, so that few are lost to another string's entry
  // (its output would otherwise grow); the others on 15, so that the
  // table stays in cache, at no cost in size. The table is as large as the
  // level's hash reaches; the fast levels have none.
  std::vector<uint16_t> head3;
  int hash3Shift = 32 - 15;
  std::vector<uint16_t> prev = std::vector<uint16_t>(kWindowSize);
  // The lazy levels keep beside each link the two after it,
  // prev2[pos] = prev[prev[pos]] and prev3[pos] = prev[prev2[pos]], so that
  // their chain walk reads three links per wait on memory. (Three tables do
  // better than two, or than four, or than the links of a position kept
  // side by side.)
  std::vector<uint16_t> prev2;
  std::vector<uint16_t> prev3;
  // Symbols of the current block: a literal byte, or distance code << 24 |
  // distance << 8 | (length - 3).
  std::vector<uint32_t> symbols = std::vector<uint32_t>(kSymbolLimit + 1);
  uint32_t symbolCount = 0;
  uint32_t matchCount = 0;
  uint32_t litFreq[kLitLenCodes + 2];
  uint32_t distFreq[kDistCodes];

  // The input passes through a 64 KB window: the lower half is the history
  // of the upper half; the 8 bytes past it let the match loop read ahead.
  std::vector<uint8_t> window = std::vector<uint8_t>(2 * kWindowSize + 8);
  ByteSource* source = nullptr;
  // Input the source holds in memory is looked at where it lies, without
  // copying it through `window`, as long as 8 bytes of it follow the window;
  // the last window is copied, so that reading ahead stays inside our memory.
  const uint8_t* lent = nullptr;
  uint64_t lentSize = 0;
  const uint8_t* win = nullptr;  // window[0]: in `lent` or `window`
  uint64_t base = 0;        // input position of window[0]
  uint32_t filled = 0;      // window bytes that hold input
  bool inputDone = false;
  uint64_t blockStart = 0;  // input position where the current block began
  bool firstBlock = true;
  DeflateOutcome outcome;
  std::unique_ptr<BitWriter> bits;

  // Reads until the window is full or the input ends.
  void fillWindow() {
    while (!inputDone && filled < 2 * kWindowSize) {
      size_t n;
      if (lent) {
        n = size_t(std::min<uint64_t>(2 * kWindowSize - filled, lentSize - (base + filled)));
        if (win == window.data()) std::memcpy(window.data() + filled, lent + base + filled, n);
      } else {
        n = source->read(window.data() + filled, 2 * kWindowSize - filled);
      }
      if (n == 0) inputDone = true;
      filled += uint32_t(n);
    }
    if (win != window.data() && base + filled + 8 > lentSize) {
      std::memcpy(window.data(), win, filled);
      win = window.data();
    }
  }
  // Moves the upper half down once the position has passed the point where
  // a full look-ahead no longer fits; returns by how much positions moved.
  uint32_t slideWindow(uint32_t w);

  void clearBlock() {
    std::fill(std::begin(litFreq), std::end(litFreq), 0);
    std::fill(std::begin(distFreq), std::end(distFreq), 0);
    litFreq[kEndBlock] = 1;
    symbolCount = matchCount = 0;
  }

  // Above level 2 a block is cut early where it is poorly matched but already
  // codes to less than half its input, so that the next block gets fresh trees.
  bool truncateBlock(uint64_t pos) {
    if (level <= 2 || (symbolCount & 0xFFF) != 0) return false;
    uint64_t outLength = uint64_t(symbolCount) * 8;
    for (int d = 0; d < kDistCodes; ++d) outLength += uint64_t(distFreq[d]) * (5 + kDistExtra[d]);
    outLength >>= 3;
    const uint64_t inLength = pos - blockStart;
    return matchCount < symbolCount / 2 && outLength < inLength / 2;
  }

  void decideTextOrBinary() {
    uint64_t binary = 0, text = 0;
    for (int c = 0; c < 7; ++c) binary += litFreq[c];
    for (int c = 7; c < 128; ++c) text += litFreq[c];
    for (int c = 128; c < 256; ++c) binary += litFreq[c];
    outcome.internalAttributes = binary > (text >> 2) ? 0 : 1;
  }

  void flushBlock(uint64_t end, bool last);
  void writeStored(uint64_t from, uint64_t to, bool last);
  void writeSymbols(const uint16_t* litCode, const uint8_t* litLen, const uint16_t* distCode, const uint8_t* distLen);

  void runFast();
  // The shift of the three-byte hash is the level's, fixed at compile time.
  template <int kHash3Shift>
  void runLazy();

};

DeflateEncoder::DeflateEncoder(int level) : state_(std::make_unique<State>()) {
  if (level < 1 || level > 9) throw std::invalid_argument("deflate level outside 1 to 9");
  state_->level = level;
  state_->config = kConfig[level];
  state_->hash3Shift = level == 9 ? 32 - 16 : 32 - 15;
  if (!state_->config.fast) {
    state_->head3.resize(size_t(1) << (32 - state_->hash3Shift));
    state_->prev2.resize(kWindowSize);
    state_->prev3.resize(kWindowSize);
  }
}

DeflateEncoder::~DeflateEncoder() = default;

DeflateOutcome DeflateEncoder::compress(ByteSource& in, ByteSink& out) {
  State& s = *state_;
  s.source = &in;
  size_t lentSize = 0;
  s.lent = in.lendRest(lentSize);
  s.lentSize = lentSize;
  s.win = s.lent ? s.lent : s.window.data();
  s.base = 0;
  s.filled = 0;
  s.inputDone = false;
  s.blockStart = 0;
  s.firstBlock = true;
  s.outcome = DeflateOutcome{};
  s.outcome.internalAttributes = 2;
  s.bits = std::make_unique<BitWriter>(out);
  std::fill(s.head.begin(), s.head.end(), 0);
  std::fill(s.head3.begin(), s.head3.end(), 0);
  std::fill(s.prev.begin(), s.prev.end(), 0);
  std::fill(s.prev2.begin(), s.prev2.end(), 0);
  std::fill(s.prev3.begin(), s.prev3.end(), 0);
  s.clearBlock();
  s.fillWindow();
  if (s.config.fast)
    s.runFast();
  else if (s.hash3Shift == 32 - 16)
    s.runLazy<32 - 16>();
  else
    s.runLazy<32 - 15>();
  if (!s.outcome.stored) {
    s.bits->finish();
    s.outcome.compressedSize = s.bits->total();
  }
  s.bits.reset();
  s.source = nullptr;
  s.lent = nullptr;
  if (s.outcome.internalAttributes == 2) s.outcome.internalAttributes = 1;
  return s.outcome;
}

DeflateOutcome DeflateEncoder::compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  MemorySource source(data, size);
  VectorSink sink(out);
  return compress(source, sink);
}

namespace {

// Window positions: the chains hold positions relative to `base`, which moves
// up by 32768 once a position reaches 65274, so that 16 bits hold them.
constexpr uint32_t kSlideAt = 2 * kWindowSize - kMinLookahead;

// How far scan and m agree, from `len` up to `maxLen`.
inline uint32_t matchLengthFrom(const uint8_t* scan, const uint8_t* m, uint32_t len, uint32_t maxLen) {
  for (;;) {
    if (len + 8 > maxLen) {
      while (len < maxLen && scan[len] == m[len]) ++len;
      return len;
    }
    uint64_t a, b;
    std::memcpy(&a, scan + len, 8);
    std::memcpy(&b, m + len, 8);
    if (a != b) return len + uint32_t(__builtin_ctzll(a ^ b) >> 3);
    len += 8;
  }
}

// The bytes of the first eight a candidate must share with the scan to be
// longer than `best`: best + 1 of them, or all eight.
inline uint64_t headMaskFor(uint32_t best) {
  return ~uint64_t(0) >> (8 * (7 - std::min(best, 7u)));
}

// The rarest of the `count` strings whose chain links start at prev[from]
// (wrapping around the ring): the least key (link - at) << 16 | at, a link
// below its offset counting as 0. The vector form reads 16 links, or the
// count rounded up to 8; up to 16 strings it takes no branch on their
// number, which is unpredictable from one match to the next, and the walk
// waits on its result.
inline uint32_t rarestKey(const uint16_t* prev, uint32_t from, uint32_t count) {
#if defined(__SSE2__)
  if (from + count + 15 <= kWindowSize) [[likely]] {
    // Distances are compared as signed 16-bit lanes with the top bit
    // flipped; lanes past the count hold the largest.
    const uint16_t* const links = prev + from;
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    const __m128i lastAt = _mm_set1_epi16(int16_t(count - 1));
    const auto distances = [&](uint32_t i) {
      const __m128i at = _mm_add_epi16(_mm_set1_epi16(int16_t(i)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
      __m128i v;
      std::memcpy(&v, links + i, 16);
      return _mm_xor_si128(_mm_or_si128(_mm_subs_epu16(v, at), _mm_cmpgt_epi16(at, lastAt)), flip);
    };
    const __m128i d0 = distances(0), d1 = distances(8);
    __m128i least = _mm_min_epi16(d0, d1);
    for (uint32_t i = 16; i < count; i += 8) least = _mm_min_epi16(least, distances(i));
    least = _mm_min_epi16(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
    least = _mm_min_epi16(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
    least = _mm_min_epi16(least, _mm_shufflelo_epi16(least, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i all = _mm_shuffle_epi32(least, 0);
    const uint32_t distance = (uint32_t(_mm_cvtsi128_si32(least)) & 0xFFFF) ^ 0x8000;
    const uint32_t found =
        uint32_t(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(d0, all), _mm_cmpeq_epi16(d1, all))));
    if (found != 0) [[likely]]
      return distance << 16 | uint32_t(__builtin_ctz(found));
    for (uint32_t i = 16;; i += 8) {  // past the first 16 strings
      const uint32_t hit = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(distances(i), all)));
      if (hit != 0) return distance << 16 | (i + uint32_t(__builtin_ctz(hit)) / 2);
    }
  }
#endif
  uint32_t least = UINT32_MAX;
  for (uint32_t at = 0; at < count; ++at) {
    const uint32_t link = prev[(from + at) & kWindowMask];
    least = std::min(least, (link > at ? link - at : 0) << 16 | at);
  }
  return least;
}

// The 15-bit hash of the four bytes at `p`, for the lazy levels' chains.
inline uint32_t hash4Of(uint32_t v) { return (v * 0x9E3779B1u) >> (32 - 15); }

inline uint32_t hash4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);  // the window has room past its end
  return hash4Of(v);
}

// The longest match for window position `w` along the hash chain starting at
// `candidate`; returns a length no greater than the bytes left. Hot: all it
// reads are locals and parameters, so that stores elsewhere force no reloads.
inline __attribute__((always_inline)) uint32_t longestMatch(const uint8_t* win, const uint16_t* prev, uint32_t end,
                                                            LevelConfig cfg, uint32_t w, uint32_t candidate,
                                                            uint32_t prevLength, uint32_t& matchStart) {
  const uint32_t lookahead = end - w;
  const uint32_t maxLen = std::min<uint32_t>(kMaxMatch, lookahead);
  uint32_t best = prevLength;
  if (best >= maxLen) return std::min(best, lookahead);  // nothing longer fits
  uint32_t chain = cfg.chain;
  if (prevLength >= cfg.good) chain >>= 2;
  const uint32_t nice = std::min(cfg.nice, lookahead);
  const uint32_t limit = w > kMaxDist ? w - kMaxDist : 0;
  const uint8_t* const scan = win + w;
  // A candidate can only beat `best` if it agrees at best - 3 to best; below
  // 3 only the first three bytes must agree. The bytes read lie inside the
  // input because best < maxLen.
  uint32_t endAt = best >= 3 ? best - 3 : 0;
  if (endAt + 4 > lookahead) return std::min(best, lookahead);  // the last bytes of the input
  uint32_t endMask = best >= 3 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  uint32_t scanEnd;
  std::memcpy(&scanEnd, scan + endAt, 4);
  scanEnd &= endMask;
  uint16_t scanStart;
  std::memcpy(&scanStart, scan, 2);
  do {
    const uint8_t* const m = win + candidate;
    uint32_t candEnd;
    uint16_t candStart;
    std::memcpy(&candEnd, m + endAt, 4);
    if ((candEnd & endMask) != scanEnd) continue;
    std::memcpy(&candStart, m, 2);
    if (candStart != scanStart) continue;
    const uint32_t len = matchLengthFrom(scan, m, 2, maxLen);
    if (len > best) {
      matchStart = candidate;
      best = len;
      if (len >= nice) break;
      endAt = best - 3;
      endMask = 0xFFFFFFFFu;
      std::memcpy(&scanEnd, scan + endAt, 4);
    }
  } while ((candidate = prev[candidate & kWindowMask]) > limit && --chain != 0);
  return std::min(best, lookahead);
}

// The lazy levels' search over four-byte chains that hold every position
// before `w`. A candidate that beats `best` must hold each four-byte string of
// scan[0, best] at the same offset, so it lies on the chain of every one of
// them: the walk follows the chain of the rarest such string (the one whose
// newest older copy lies farthest back) and so reaches the candidates that
// can win in far fewer steps. It starts so when the previous match already
// sets a length to beat, and moves so whenever it finds a longer match.
// Candidates nearer than the chosen string's offset are not on its chain yet
// and are tried one by one first. `chain` counts the candidates to try,
// already cut for a good previous match: scalars rather than the level's
// row. Built into the lazy loop: a call per position costs more than the
// larger loop does.
inline __attribute__((always_inline)) uint32_t longestMatchLazy(const uint8_t* win, const uint16_t* prev, const uint16_t* prev2,
                                                    const uint16_t* prev3, const uint16_t* head,
                                                    uint32_t w, uint32_t lookahead, uint32_t candidate,
                                                    uint32_t prevLength, uint32_t chain, uint32_t niceLength,
                                                    uint32_t& matchStart) {
  const uint32_t maxLen = std::min<uint32_t>(kMaxMatch, lookahead);
  uint32_t best = prevLength;
  if (best >= maxLen) return std::min(best, lookahead);
  const uint32_t nice = std::min(niceLength, lookahead);
  const uint32_t limit = w > kMaxDist ? w - kMaxDist : 0;
  const uint8_t* const scan = win + w;
  uint32_t endAt = best >= 3 ? best - 3 : 0;
  if (endAt + 4 > lookahead) return std::min(best, lookahead);
  uint32_t endMask = best >= 3 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  uint32_t scanEnd;
  std::memcpy(&scanEnd, scan + endAt, 4);
  scanEnd &= endMask;
  // The first eight bytes are compared as well: a candidate that agrees
  // on them and at the end can hardly fall short, so that a candidate let
  // through is nearly always a longer match; below eight the test is exact.
  uint64_t scanHead;
  std::memcpy(&scanHead, scan, 8);
  uint64_t headMask = headMaskFor(best);

  uint32_t shift = 0;     // candidates come from the chain of the string this far into them
  uint32_t nearLeft = 0;  // candidates still to try one by one before the chain
  uint32_t chainStart = 0;
  uint32_t following = 0;  // the next candidate, when a longer match chose it
  if (best >= 4) {
    // Only w itself is in the chains so far: its own entry is skipped.
    // The first string with no older copy within reach wins (only the
    // candidates nearer than it can still hold it); else the one whose copy
    // lies farthest back, the first on a tie: (link - at) * 256 + at is least.
    // Every string is looked at, without a branch on what the tables hold.
    uint32_t least = candidate << 8;
    uint32_t firstBare = UINT32_MAX;
    const uint32_t ownLink = prev[w & kWindowMask];
    for (uint32_t at = 1; at + 3 <= best; ++at) {
      const uint32_t newest = head[hash4(scan + at)];
      const uint32_t link = newest == w ? ownLink : newest;
      const bool bare = link <= limit + at;
      firstBare = std::min(firstBare, bare ? at : UINT32_MAX);
      least = std::min(least, bare ? UINT32_MAX : (link - at) << 8 | at);
    }
    uint32_t farthest = least >> 8;
    shift = least & 255;
    if (firstBare != UINT32_MAX) {
      shift = firstBare;
      farthest = 0;
    }
    if (shift > 0) {
      nearLeft = std::min(shift, w - limit - 1);
      chainStart = farthest;
      // Near candidates that fail the walk's test change nothing but the
      // count of candidates tried: they are tested together and passed
      // over, and the walk starts at the first that might win. Up to 12
      // (all a level that searches only below a length of 16 brings), all
      // 12 are tested without a branch and those past nearLeft ignored:
      // their number varies too much to branch on each.
      const auto promisingAt = [&](uint32_t j) {
        uint32_t candEnd;
        uint64_t candHead;
        std::memcpy(&candEnd, scan - j + endAt, 4);
        std::memcpy(&candHead, scan - j, 8);
        return (((candHead ^ scanHead) & headMask) | (candEnd ^ scanEnd)) == 0;
      };
      constexpr uint32_t kNear = 12;
      uint32_t passed = nearLeft;  // the near candidates before the first promising one
      if (nearLeft <= kNear && w >= kNear) {
        uint32_t promising = 0;  // bit j: the candidate j back from w
        for (uint32_t j = 1; j <= kNear; ++j) promising |= uint32_t(promisingAt(j)) << j;
        promising &= (2u << nearLeft) - 1;
        passed = promising != 0 ? uint32_t(__builtin_ctz(promising)) - 1 : nearLeft;
      } else {
        for (uint32_t j = 1; j <= nearLeft; ++j) {
          if (promisingAt(j)) {
            passed = j - 1;
            break;
          }
        }
      }
      if (passed >= chain) return std::min(best, lookahead);
      chain -= passed;
      nearLeft -= passed;
      if (nearLeft > 0)
        candidate = w - 1 - passed;
      else if (chainStart > limit)
        candidate = chainStart;
      else
        return std::min(best, lookahead);
    }
  }

  // `detour` is set while candidates come from elsewhere than the chain:
  // the near ones tried one by one, or the one a longer match chose.
  bool detour = following != 0 || nearLeft > 0;
  uint32_t reachShift = limit + shift;  // chain links at or below it are out of reach
  // The walk steps from `onChain` (candidate + shift) to its link, so that one
  // table read is all that lies between two steps.
  uint32_t onChain = candidate + shift;
  uint32_t skip = 0, skip2 = 0;  // the links after onChain's
  int skipReady = 0;             // how many of them are read
  for (;;) {
    const uint8_t* const m = win + candidate;
    uint32_t candEnd;
    uint64_t candHead;
    std::memcpy(&candEnd, m + endAt, 4);
    std::memcpy(&candHead, m, 8);
    if ((((candHead ^ scanHead) & headMask) | ((candEnd & endMask) ^ scanEnd)) == 0) [[unlikely]] {
      const uint32_t len = matchLengthFrom(scan, m, 2, maxLen);
      if (len > best) {
        matchStart = candidate;
        best = len;
        if (len >= nice) break;
        endAt = best - 3;
        endMask = 0xFFFFFFFFu;
        std::memcpy(&scanEnd, scan + endAt, 4);
        headMask = headMaskFor(best);
        if (best >= 4) {
          // The strings of the match, and the one that takes in the byte
          // the match ended at. Candidates older than this one are all that
          // is left; positions from `w` on are not in the chains yet.
          const uint32_t reach = w - 1 - candidate;
          const uint32_t last = std::min(best - 4, reach);
          // The rarest is the one whose older copy lies farthest back: the
          // least `link - at`, the first such on a tie. Both go into one key,
          // (link - at) << 16 | at, so that no string costs a branch. A link
          // below its offset counts as 0: such a string has no older copy
          // within reach either way.
          const uint32_t from = candidate & kWindowMask;
          uint32_t least = rarestKey(prev, from, last + 1);
          const uint32_t tail = best - 3;
          if (tail <= reach) {
            const uint32_t newest = head[hash4(scan + tail)];
            const uint32_t link = newest == w ? prev[w & kWindowMask] : newest;
            least = std::min(least, (link > tail ? link - tail : 0) << 16 | tail);
          }
          // A string with no older copy within reach: nothing longer exists.
          if ((least >> 16) <= limit) return std::min(best, lookahead);
          const uint32_t farthest = least >> 16;
          shift = least & 0xFFFF;
          reachShift = limit + shift;
          following = farthest;
          nearLeft = 0;
          detour = true;
        }
      }
    }
    if (--chain == 0) break;
    if (detour) [[unlikely]] {
      skipReady = 0;
      if (following != 0) {
        candidate = following;
        onChain = candidate + shift;
        following = 0;
        detour = false;
        continue;
      }
      if (--nearLeft > 0) {
        --candidate;
        onChain = candidate + shift;
        continue;
      }
      detour = false;
      if (chainStart <= limit) break;
      candidate = chainStart;
      onChain = candidate + shift;
      continue;
    }
    // Links read ahead need no wait: each is valid, as the ones before it
    // were within reach when they were checked (so their own links had not
    // been replaced when it was copied from them).
    if (skipReady == 2) {
      onChain = skip;
      skip = skip2;
      skipReady = 1;
    } else if (skipReady == 1) {
      onChain = skip;
      skipReady = 0;
    } else {
      const uint32_t at = onChain & kWindowMask;
      skip = prev2[at];
      skip2 = prev3[at];
      onChain = prev[at];
      skipReady = 2;
    }
    if (onChain <= reachShift) break;
    candidate = onChain - shift;
  }
  return std::min(best, lookahead);
}

inline uint32_t nextHash(uint32_t h, uint8_t c) { return ((h << kHashShift) ^ c) & kHashMask; }

// The 15-bit hash of the three bytes at `p` by multiplication: it spreads
// similar texts over the table far better than shifting them together, so
// that a chain holds few strings that only share the hash.
inline uint32_t hash3(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);  // the window has room past its end
  return ((v & 0xFFFFFF) * 0x9E3779B1u) >> (32 - 15);
}

inline uint32_t hash3WideOf(uint32_t v, int shift) { return ((v & 0xFFFFFF) * 0x9E3779B1u) >> shift; }

inline uint32_t hash3Wide(const uint8_t* p, int shift) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return hash3WideOf(v, shift);
}

// Moves every chain entry down by 32768; entries below the new window end the
// chain. That is a subtraction that stops at 0, which SSE2 makes for eight
// entries at once (the compiler does not see it in the plain loop). Every
// table holds a multiple of eight entries.
void slideChains(uint16_t* table, size_t count) {
#if defined(__SSE2__)
  const __m128i by = _mm_set1_epi16(int16_t(kWindowSize));
  for (size_t i = 0; i < count; i += 8) {
    __m128i entries;
    std::memcpy(&entries, table + i, 16);
    entries = _mm_subs_epu16(entries, by);
    std::memcpy(table + i, &entries, 16);
  }
#else
  for (size_t i = 0; i < count; ++i) table[i] = table[i] >= kWindowSize ? uint16_t(table[i] - kWindowSize) : 0;
#endif
}

}  // namespace

uint32_t DeflateEncoder::State::slideWindow(uint32_t w) {
  if (w < kSlideAt) return 0;
  if (win == window.data())
    std::memmove(window.data(), window.data() + kWindowSize, filled - kWindowSize);
  else
    win += kWindowSize;
  filled -= kWindowSize;
  base += kWindowSize;
  slideChains(head.data(), kHashMask + 1);
  slideChains(head3.data(), head3.size());
  slideChains(prev.data(), kWindowSize);
  slideChains(prev2.data(), prev2.size());
  slideChains(prev3.data(), prev3.size());
  return kWindowSize;
}

// Shared frame of both variants: local copies of the hot state, symbol
// recording, block flushing and the window refill. Positions `w` are window
// positions; base + w is the position in the input.
#define DEFLATE_LOCALS                                                         \
  const uint8_t* win = this->win;                                              \
  uint32_t end = filled;                                                       \
  uint16_t* const hd = head.data();                                            \
  uint16_t* const pv = prev.data();                                            \
  uint32_t* const sym = symbols.data();                                        \
  const LevelConfig cfg = config;                                              \
  const bool mayTruncate = level > 2;                                          \
  uint32_t count = 0, matches = 0;                                             \
  const auto literal = [&](uint8_t c) {                                        \
    sym[count++] = c;                                                          \
    litFreq[c]++;                                                              \
    return count == kSymbolLimit;                                              \
  };                                                                           \
  const auto match = [&](uint32_t dist, uint32_t lm3, uint32_t at) {           \
    const uint32_t dc = distanceCode(t, dist - 1);                            \
    sym[count++] = dc << 24 | dist << 8 | lm3;                                 \
    matches++;                                                                 \
    litFreq[kLiterals + 1 + t.lengthCode[lm3]]++;                              \
    distFreq[dc]++;                                                            \
    if (count == kSymbolLimit) return true;                                    \
    if (!mayTruncate || (count & 0xFFF) != 0) return false;                    \
    symbolCount = count;                                                       \
    matchCount = matches;                                                      \
    return truncateBlock(base + at);                                           \
  };                                                                           \
  const auto flush = [&](uint32_t at, bool last) {                             \
    symbolCount = count;                                                       \
    matchCount = matches;                                                      \
    flushBlock(base + at, last);                                               \
    count = matches = 0;                                                       \
  };                                                                           \
  [[maybe_unused]] const auto insert = [&](uint32_t& h, uint32_t p) {          \
    h = hash3(win + p);                                                        \
    const uint32_t older = hd[h];                                              \
    pv[p & kWindowMask] = uint16_t(older);                                     \
    hd[h] = uint16_t(p);                                                       \
    return older;                                                              \
  };                                                                           \
  uint16_t* const hd3 = head3.data();                                          \
  uint16_t* const pv2 = prev2.data();                                          \
  uint16_t* const pv3 = prev3.data();                                          \
  /* Enters `p` in both tables; gives the chain it heads and the newest */    \
  /* earlier position of its three-byte hash. */                               \
  /* `link2` and `link3` get the two links after the candidate's, read */   \
  /* before p's entry is written: they differ from those read after only */  \
  /* for a candidate exactly a window back, which is out of reach, so that */ \
  /* no walk gets past it to them. */                                        \
  [[maybe_unused]] const auto insert4 = [&](uint32_t p, uint32_t& near3, uint32_t& link2, \
                                            uint32_t& link3) {                 \
    const uint32_t h3 = hash3Wide(win + p, h3Shift);                           \
    const uint32_t h4 = hash4(win + p);                                        \
    near3 = hd3[h3];                                                           \
    hd3[h3] = uint16_t(p);                                                     \
    const uint32_t older = hd[h4];                                             \
    link2 = pv[older & kWindowMask];                                           \
    link3 = pv2[older & kWindowMask];                                          \
    pv[p & kWindowMask] = uint16_t(older);                                     \
    pv2[p & kWindowMask] = uint16_t(link2);                                    \
    pv3[p & kWindowMask] = uint16_t(link3);                                    \
    hd[h4] = uint16_t(p);                                                      \
    return older;                                                              \
  };                                                                           \
  /* The same for positions inside a match, where nothing is searched. */       \
  [[maybe_unused]] const auto enter4 = [&](uint32_t p) {                       \
    hd3[hash3Wide(win + p, h3Shift)] = uint16_t(p);                            \
    const uint32_t h4 = hash4(win + p);                                        \
    const uint32_t older = hd[h4];                                             \
    pv[p & kWindowMask] = uint16_t(older);                                     \
    pv2[p & kWindowMask] = pv[older & kWindowMask];                            \
    pv3[p & kWindowMask] = pv2[older & kWindowMask];                           \
    hd[h4] = uint16_t(p);                                                      \
  };                                                                           \
  /* Keeps a full look-ahead in the window while input remains; returns */     \
  /* by how much window positions moved down. */                               \
  const auto refill = [&](uint32_t w) -> uint32_t {                            \
    if (end - w >= kMinLookahead || inputDone) return 0;                       \
    const uint32_t moved = slideWindow(w);                                     \
    fillWindow();                                                              \
    win = this->win;                                                           \
    end = filled;                                                              \
    return moved;                                                              \
  };

void DeflateEncoder::State::runFast() {
  const int h3Shift = hash3Shift;
  DEFLATE_LOCALS
  uint32_t w = 0;
  uint32_t h = end >= 2 ? nextHash(win[0], win[1]) : 0;
  while (w < end) {
    w -= refill(w);
    const uint32_t lookahead = end - w;
    uint32_t candidate = 0;
    if (lookahead >= kMinMatch) candidate = insert(h, w);
    uint32_t matchLength = 0, matchStart = 0;
    if (candidate != 0 && w - candidate <= kMaxDist)
      matchLength = longestMatch(win, pv, end, cfg, w, candidate, kMinMatch - 1, matchStart);
    bool full;
    if (matchLength >= kMinMatch) {
      full = match(w - matchStart, matchLength - kMinMatch, w);
      if (matchLength <= cfg.lazy && lookahead - matchLength >= kMinMatch) {
        // Short match: every position it covers joins the chains.
        const uint32_t stop = w + matchLength;
        for (++w; w < stop; ++w) insert(h, w);
      } else {
        w += matchLength;
        if (w + 1 < end) h = nextHash(win[w], win[w + 1]);
      }
    } else {
      full = literal(win[w]);
      ++w;
    }
    if (full) flush(w, false);
  }
  flush(w, true);
}

template <int kHash3Shift>
void DeflateEncoder::State::runLazy() {
  constexpr int h3Shift = kHash3Shift;
  DEFLATE_LOCALS
  uint32_t w = 0;
  uint32_t matchLength = kMinMatch - 1, matchStart = 0;
  bool matchAvailable = false;
  uint32_t near3 = 0;
  while (w < end) {
    const uint32_t moved = refill(w);
    w -= moved;
    matchStart -= moved;  // may wrap when no match is pending; then unused
    const uint32_t lookahead = end - w;
    uint32_t candidate = 0, link2 = 0, link3 = 0;
    near3 = 0;
    if (lookahead >= kMinMatch) candidate = insert4(w, near3, link2, link3);
    // The next position's table entries are wanted soon; their misses then
    // overlap this position's search.
    {
      // The next position's candidate is in cache by now: its link and its
      // bytes, which that position waits on, are fetched while this one works.
      const uint32_t soon = hd[hash4(win + w + 1)];
      __builtin_prefetch(pv + (soon & kWindowMask));
      __builtin_prefetch(pv2 + (soon & kWindowMask));
      __builtin_prefetch(win + soon);
    }
    const uint32_t prevLength = matchLength, prevStart = matchStart;
    matchLength = kMinMatch - 1;
    if (prevLength < cfg.lazy) {
      // Poorly matching data: when the candidate and the two behind it
      // (the links the search would read first) share not even three bytes,
      // and the chain leaves reach before the fourth, the search finds
      // nothing. Deciding so for up to three candidates rather than one
      // makes the outcome predictable on random bytes; deciding without a
      // branch, from links read whether needed or not, does so elsewhere.
      uint32_t here, there;
      std::memcpy(&here, win + w, 4);
      std::memcpy(&there, win + candidate, 4);
      bool lone = false;
      if (prevLength < kMinMatch) {
        // The links as they were before w's entry: they differ only for a
        // candidate out of reach, which is not searched either way.
        const uint32_t c2 = link2, c3 = link3, c4 = pv3[candidate & kWindowMask];
        uint32_t b2, b3;
        std::memcpy(&b2, win + c2, 4);
        std::memcpy(&b3, win + c3, 4);
        const bool out2 = c2 + kMaxDist <= w, out3 = c3 + kMaxDist <= w, out4 = c4 + kMaxDist <= w;
        const bool miss1 = ((there ^ here) & 0xFFFFFF) != 0;
        const bool miss2 = ((b2 ^ here) & 0xFFFFFF) != 0, miss3 = ((b3 ^ here) & 0xFFFFFF) != 0;
        lone = miss1 & (out2 | (miss2 & (out3 | (miss3 & out4))));
      }
      if ((candidate != 0) & (w - candidate <= kMaxDist) & !lone)
        matchLength = longestMatchLazy(win, pv, pv2, pv3, hd, w, lookahead, candidate, prevLength,
                                       prevLength >= cfg.good ? cfg.chain >> 2 : cfg.chain, cfg.nice, matchStart);
      // Nothing of four bytes or more: the newest three-byte string, if near.
      // Decided without a branch: in poorly matching data the outcome is
      // random and waits on the table read.
      if (matchLength < kMinMatch && prevLength < kMinMatch) {
        uint32_t nearBytes;
        std::memcpy(&nearBytes, win + near3, 4);
        const bool near = (near3 != 0) & (w - near3 <= kTooFar) & (((nearBytes ^ here) & 0xFFFFFF) == 0);
        matchLength = near ? kMinMatch : matchLength;
        matchStart = near ? near3 : matchStart;
      }
      // A three-byte match far away costs more than its literals.
      if (matchLength == kMinMatch && w - matchStart > kTooFar) matchLength = kMinMatch - 1;
    }
    if (prevLength >= kMinMatch && matchLength <= prevLength) {
      const uint32_t maxInsert = end >= kMinMatch ? end - kMinMatch : 0;
      const bool full = match(w - 1 - prevStart, prevLength - kMinMatch, w);
      // The previous match started at w - 1; the rest of it joins the chains.
      const uint32_t stop = w - 1 + prevLength;
      // The position after the match is searched next: its table entries
      // arrive while the covered positions are entered.
      __builtin_prefetch(hd + hash4(win + stop), 1);
      __builtin_prefetch(hd3 + hash3Wide(win + stop, h3Shift), 1);
      __builtin_prefetch(hd + hash4(win + stop + 1), 1);
      __builtin_prefetch(hd3 + hash3Wide(win + stop + 1, h3Shift), 1);
      const uint32_t last = std::min(stop, maxInsert + 1);
      uint32_t p = w + 1;
      // Four positions from one read of the window.
      for (; p + 4 <= last; p += 4) {
        uint64_t bytes;
        std::memcpy(&bytes, win + p, 8);
        for (uint32_t k = 0; k < 4; ++k) {
          const uint32_t v = uint32_t(bytes >> (8 * k));
          hd3[hash3WideOf(v, h3Shift)] = uint16_t(p + k);
          const uint32_t h4 = hash4Of(v);
          const uint32_t older = hd[h4];
          pv[(p + k) & kWindowMask] = uint16_t(older);
          pv2[(p + k) & kWindowMask] = pv[older & kWindowMask];
          pv3[(p + k) & kWindowMask] = pv2[older & kWindowMask];
          hd[h4] = uint16_t(p + k);
        }
      }
      for (; p < last; ++p) enter4(p);
      w = stop;
      matchAvailable = false;
      matchLength = kMinMatch - 1;
      if (full) flush(w, false);
    } else if (matchAvailable) {
      if (literal(win[w - 1])) flush(w, false);
      ++w;
    } else {
      matchAvailable = true;
      ++w;
    }
  }
  if (matchAvailable) literal(win[w - 1]);
  flush(w, true);
}

#undef DEFLATE_LOCALS

void DeflateEncoder::State::flushBlock(uint64_t end, bool last) {
  if (firstBlock && outcome.internalAttributes == 2) decideTextOrBinary();

  uint8_t litLen[kLitLenCodes + 2], distLen[kDistCodes], blLen[kBitLenCodes];
  uint16_t litCode[kLitLenCodes + 2], distCodeTab[kDistCodes], blCode[kBitLenCodes];
  buildLengths(litFreq, kLitLenCodes, kMaxBits, litLen);
  buildLengths(distFreq, kDistCodes, kMaxBits, distLen);

  int hlit = kLitLenCodes;
  while (hlit > 257 && litLen[hlit - 1] == 0) --hlit;
  int hdist = kDistCodes;
  while (hdist > 1 && distLen[hdist - 1] == 0) --hdist;

  // Run-length code the lengths of both trees with the codes 16, 17 and 18.
  uint8_t all[kLitLenCodes + kDistCodes];
  std::memcpy(all, litLen, hlit);
  std::memcpy(all + hlit, distLen, hdist);
  const int total = hlit + hdist;
  uint16_t rle[kLitLenCodes + kDistCodes];  // symbol | extra value << 5
  int rleCount = 0;
  uint32_t blFreq[kBitLenCodes] = {};
  auto emit = [&](int sym, int extra) {
    rle[rleCount++] = uint16_t(sym | extra << 5);
    blFreq[sym]++;
  };
  for (int i = 0; i < total;) {
    const uint8_t l = all[i];
    int run = 1;
    while (i + run < total && all[i + run] == l) ++run;
    i += run;
    if (l == 0) {
      while (run >= 11) {
        const int r = std::min(run, 138);
        emit(18, r - 11);
        run -= r;
      }
      if (run >= 3) {
        emit(17, run - 3);
        run = 0;
      }
      while (run-- > 0) emit(0, 0);
    } else {
      emit(l, 0);
      --run;
      while (run >= 3) {
        const int r = std::min(run, 6);
        emit(16, r - 3);
        run -= r;
      }
      while (run-- > 0) emit(l, 0);
    }
  }
  buildLengths(blFreq, kBitLenCodes, kMaxBitLenBits, blLen);
  int hclen = kBitLenCodes;
  while (hclen > 4 && blLen[kBitLenOrder[hclen - 1]] == 0) --hclen;

  // Costs in bits of the coded symbols, then of the whole block per coding.
  uint64_t extraBits = 0, dynBits = 0, fixBits = 0;
  for (int c = 0; c < kLengthCodes; ++c) extraBits += uint64_t(litFreq[kLiterals + 1 + c]) * kLengthExtra[c];
  for (int d = 0; d < kDistCodes; ++d) {
    extraBits += uint64_t(distFreq[d]) * kDistExtra[d];
    dynBits += uint64_t(distFreq[d]) * distLen[d];
    fixBits += uint64_t(distFreq[d]) * 5;
  }
  for (int c = 0; c < kLitLenCodes; ++c) {
    dynBits += uint64_t(litFreq[c]) * litLen[c];
    fixBits += uint64_t(litFreq[c]) * t.fixedLitLen[c];
  }
  uint64_t header = 5 + 5 + 4 + 3 * uint64_t(hclen);
  for (int c = 0; c < kBitLenCodes; ++c) header += uint64_t(blFreq[c]) * (blLen[c] + kBitLenExtra[c]);
  const uint64_t dynBytes = (dynBits + extraBits + header + 3 + 7) >> 3;
  const uint64_t fixBytes = (fixBits + extraBits + 3 + 7) >> 3;
  const uint64_t bestBytes = std::min(dynBytes, fixBytes);
  const uint64_t storedBytes = end - blockStart;

  if (storedBytes <= bestBytes && firstBlock && last) {
    // The input does not shrink: keep it as it is and store the entry.
    outcome.stored = true;
  } else if (storedBytes + 4 <= bestBytes && blockStart >= base) {
    writeStored(blockStart, end, last);
  } else {
    if (fixBytes <= dynBytes) {
      bits->put(last ? 3 : 2, 3);
      writeSymbols(t.fixedLitCode, t.fixedLitLen, t.fixedDistCode, t.fixedDistLen);
    } else {
      canonicalCodes(litLen, kLitLenCodes, litCode);
      canonicalCodes(distLen, kDistCodes, distCodeTab);
      canonicalCodes(blLen, kBitLenCodes, blCode);
      bits->put(last ? 5 : 4, 3);
      bits->put(uint32_t(hlit - 257), 5);
      bits->put(uint32_t(hdist - 1), 5);
      bits->put(uint32_t(hclen - 4), 4);
      bits->flush();
      for (int i = 0; i < hclen; ++i) {
        bits->put(blLen[kBitLenOrder[i]], 3);
        bits->flush();
      }
      for (int i = 0; i < rleCount; ++i) {
        const int sym = rle[i] & 31, extra = rle[i] >> 5;
        bits->put(blCode[sym], blLen[sym]);
        if (kBitLenExtra[sym]) bits->put(uint32_t(extra), kBitLenExtra[sym]);
        bits->flush();
      }
      writeSymbols(litCode, litLen, distCodeTab, distLen);
    }
  }
  firstBlock = false;
  blockStart = end;
  clearBlock();
}

void DeflateEncoder::State::writeStored(uint64_t from, uint64_t to, bool last) {
  // A stored block holds at most 65535 bytes; longer runs take several.
  do {
    const uint32_t n = uint32_t(std::min<uint64_t>(to - from, 65535));
    const bool final = last && from + n == to;
    bits->put(final ? 1 : 0, 3);
    bits->alignToByte();
    bits->put(n | (uint32_t(~n & 0xFFFF) << 16), 32);
    bits->flush();
    bits->putBytes(win + (from - base), n);
    from += n;
  } while (from < to);
}

void DeflateEncoder::State::writeSymbols(const uint16_t* litCode, const uint8_t* litLen, const uint16_t* dCode,
                                         const uint8_t* dLen) {
  // Each symbol goes out in one put: a literal's code, or a length's code
  // with its extra bits and then the distance's, joined beforehand per
  // length and per distance code, so that the loop has no branch to miss
  // between literals and matches. The tables are read at twice the code
  // plus one for a match: a literal's distance entries (a literal has code 0
  // and distance 0 in its record) add nothing. Shifts by table amounts are
  // multiplications, which need no detour through a shift register.
  uint32_t leadBits[2 * 256];  // at 2 * literal byte, or 2 * (length - 3) + 1
  uint32_t leadCount[2 * 256];
  uint64_t leadScale[2 * 256];  // 2 ** leadCount: places the distance's bits above
  for (int c = 0; c < kLiterals; ++c) {
    leadBits[2 * c] = litCode[c];
    leadCount[2 * c] = litLen[c];
    leadScale[2 * c] = 0;
  }
  for (int lm3 = 0; lm3 < 256; ++lm3) {
    const uint32_t lc = t.lengthCode[lm3];
    const uint32_t n = litLen[kLiterals + 1 + lc];
    leadBits[2 * lm3 + 1] = litCode[kLiterals + 1 + lc] | uint32_t(lm3 - t.lengthBase[lc]) << n;
    leadCount[2 * lm3 + 1] = n + kLengthExtra[lc];
    leadScale[2 * lm3 + 1] = uint64_t(1) << (n + kLengthExtra[lc]);
  }
  // A distance's code and extra bits, the extra value distance - 1 - base
  // above the code's bits, are (record >> 8) * 2 ** length + offset modulo
  // 2 ** 32: the offset also takes away the distance code above the
  // distance in the record. The result has at most 28 bits.
  uint32_t tailScale[2 * kDistCodes] = {}, tailOffset[2 * kDistCodes] = {}, tailCount[2 * kDistCodes] = {};
  for (int d = 0; d < kDistCodes; ++d) {
    tailScale[2 * d + 1] = uint32_t(1) << dLen[d];
    tailOffset[2 * d + 1] = dCode[d] - ((uint32_t(t.distBase[d]) + 1) << dLen[d]) - (uint32_t(d) << 16 << dLen[d]);
    tailCount[2 * d + 1] = dLen[d] + kDistExtra[d];
  }
  // A symbol adds at most 48 bits to the 7 left over: at most 6 bytes move
  // out per symbol, and the 8 written at a time stay inside the buffer's
  // margin as long as the room left was positive before the symbol.
  const uint32_t* const symbol = symbols.data();
  size_t room;
  uint32_t i = 0;
  while (i < symbolCount) {
    BitWriter::Run run = bits->open(room);
    uint64_t acc = run.bits;
    uint32_t filled = uint32_t(run.filled);
    uint8_t* out = run.cursor;
    const uint32_t stop = uint32_t(std::min<uint64_t>(symbolCount, i + room / 6 + 1));
    for (; i < stop; ++i) {
      const uint32_t sym = symbol[i];
      const uint32_t isMatch = sym > 0xFF;
      const uint32_t l = 2 * (sym & 0xFF) + isMatch;
      const uint32_t d = 2 * (sym >> 24) + isMatch;
      const uint32_t tail = (sym >> 8) * tailScale[d] + tailOffset[d];
      acc |= (uint64_t(tail) * leadScale[l] + leadBits[l]) << filled;
      filled += leadCount[l] + tailCount[d];
      std::memcpy(out, &acc, 8);
      out += filled >> 3;
      acc >>= filled & 56;
      filled &= 7;
    }
    bits->close({acc, int(filled), out});
  }
  bits->put(litCode[kEndBlock], litLen[kEndBlock]);
  bits->flush();
}

}  // namespace mxezip
