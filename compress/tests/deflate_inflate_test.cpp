// Our deflate against zlib's inflate and zlib's deflate against our inflate,
// at every level and on inputs that reach the window slide, the stored
// fallback and long runs; damaged streams must be reported, not cut short.
#include <gtest/gtest.h>
#include <zlib.h>

#include "deflate.h"
#include "inflate.h"
#include "test_data.h"

using namespace mxezip;
using namespace compress_test;

namespace {

// Expands a raw stream (window bits -15: no zlib header or trailer) in a single call. The buffer
// has one byte more than expected, so output that runs long shows up as an extra byte in the
// comparison instead of being cut off unnoticed; for an empty input it also keeps the buffer
// non-empty.
std::vector<uint8_t> zlibInflate(const std::vector<uint8_t>& in, size_t expected) {
  std::vector<uint8_t> out(expected + 1);
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int rc = inflate(&z, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END);
  // Z_STREAM_END alone would accept bytes left after the last block; requiring all input consumed
  // makes the stream end exactly where the packed data ends.
  EXPECT_EQ(z.avail_in, 0u) << "trailing bytes after the final block";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

std::vector<uint8_t> zlibDeflate(const std::vector<uint8_t>& in, int level) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives room for the worst case, so one Z_FINISH call can finish the whole stream.
  std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Input {
  const char* name;
  std::vector<uint8_t> bytes;
};

// Repeats of short random patterns (periods 1 to 40, some broken off by a
// changed byte) between random bytes: the matches overlap the bytes they
// copy, which the match search must find without chains for positions it
// has not reached yet.
std::vector<uint8_t> shortPeriods(size_t n) {
  // A fixed seed keeps the generated data, and any failure it triggers, the same on every run.
  std::mt19937 rng(7);
  std::vector<uint8_t> v;
  while (v.size() < n) {
    // Periods run from 1 to 40 and each run from 3 to 602 bytes, so most runs repeat their pattern
    // many times and the copied bytes overlap the source.
    const size_t period = 1 + rng() % 40, length = 3 + rng() % 600;
    std::vector<uint8_t> pattern(period);
    for (auto& b : pattern) b = uint8_t('a' + rng() % 4);
    for (size_t i = 0; i < length; ++i) v.push_back(pattern[i % period]);
    // About one run in three gets its last byte altered, so the match ends one byte early.
    if (rng() % 3 == 0) v.back() ^= 1;
    // Between runs, 0 to 7 random bytes break up the patterns.
    for (size_t i = rng() % 8; i > 0; --i) v.push_back(uint8_t(rng()));
  }
  // The last run usually overshoots n, so it is cut back.
  v.resize(n);
  return v;
}

std::vector<Input> inputs() {
  std::vector<Input> v;
  v.push_back({"empty", {}});
  v.push_back({"one byte", {'x'}});
  v.push_back({"random 70000", randomBytes(70000)});
  v.push_back({"text 200000", proseText(200000)});
  v.push_back({"one byte 100 KB", std::vector<uint8_t>(100 * 1024, 'A')});
  v.push_back({"records 300000", tableRecords(300000)});
  v.push_back({"mixed 1.5 MB", mixedData(1500000)});
  v.push_back({"short periods 300000", shortPeriods(300000)});
  return v;
}

TEST(Deflate, EveryLevelGivesAStreamZlibExpandsExactly) {
  for (const Input& in : inputs())
    for (int level = 1; level <= 9; ++level) {
      std::vector<uint8_t> packed;
      const DeflateOutcome o = DeflateEncoder(level).compress(in.bytes.data(), in.bytes.size(), packed);
      // A stored outcome leaves packed empty. It is accepted only for inputs under 200 bytes or
      // whose name starts with 'r', which covers "random 70000" and "records 300000".
      if (o.stored) {
        EXPECT_TRUE(packed.empty());
        EXPECT_TRUE(in.bytes.size() < 200 || in.name[0] == 'r') << in.name << " stored at level " << level;
        continue;
      }
      EXPECT_EQ(zlibInflate(packed, in.bytes.size()), in.bytes) << in.name << " level " << level;
      std::vector<uint8_t> back(in.bytes.size());
      // Our own decoder must also read what our encoder wrote, reporting exactly the input size.
      const InflateResult r = inflateRaw(packed.data(), packed.size(), back.data(), back.size());
      EXPECT_EQ(r.status, InflateStatus::Ok) << in.name << " level " << level << ": " << r.detail;
      EXPECT_EQ(r.produced, in.bytes.size());
      EXPECT_EQ(back, in.bytes) << in.name << " level " << level;
    }
}

TEST(Deflate, RatioStaysCloseToZlib) {
  // 3 << 20 is 3 MiB. At each level tried, our output may be at most 1% larger than zlib's.
  const std::vector<uint8_t> data = mixedData(3 << 20);
  for (int level : {1, 6, 9}) {
    std::vector<uint8_t> ours;
    DeflateEncoder(level).compress(data.data(), data.size(), ours);
    const size_t theirs = zlibDeflate(data, level).size();
    EXPECT_LE(double(ours.size()), double(theirs) * 1.01) << "level " << level;
  }
}

TEST(Deflate, RunOfOneByteShrinksToLongMatches) {
  const std::vector<uint8_t> run(100 * 1024, 'A');
  std::vector<uint8_t> packed;
  const DeflateOutcome o = DeflateEncoder(1).compress(run.data(), run.size(), packed);
  EXPECT_FALSE(o.stored);
  // At deflate's longest match of 258 bytes, 102400 bytes take about 397 matches, so under 1024
  // bytes allows less than 3 bytes per match.
  EXPECT_LT(packed.size(), 1024u);
  // A run of 'A' counts as text, so the entry's internal attributes are 1.
  EXPECT_EQ(o.internalAttributes, 1);
}

TEST(Deflate, FirstBlockDecidesTextOrBinary) {
  std::vector<uint8_t> data = randomBytes(60000);
  for (uint8_t& b : data) b %= 7;  // control bytes: binary
  const std::vector<uint8_t> text = proseText(200000);
  std::vector<uint8_t> binaryThenText = data;
  binaryThenText.insert(binaryThenText.end(), text.begin(), text.end());
  std::vector<uint8_t> packed;
  // 60000 bytes with values 0 to 6 come first. The result must be binary (0) even though 200000
  // bytes of prose follow and outnumber them.
  EXPECT_EQ(DeflateEncoder(6).compress(binaryThenText.data(), binaryThenText.size(), packed).internalAttributes, 0);
  packed.clear();
  EXPECT_EQ(DeflateEncoder(6).compress(text.data(), text.size(), packed).internalAttributes, 1);
}

TEST(Deflate, RefusesLevelsOutsideOneToNine) {
  EXPECT_THROW(DeflateEncoder(0), std::invalid_argument);
  EXPECT_THROW(DeflateEncoder(10), std::invalid_argument);
}

TEST(Inflate, ExpandsZlibStreamsAtEveryLevel) {
  for (const Input& in : inputs())
    for (int level = 0; level <= 9; ++level) {
      const std::vector<uint8_t> packed = zlibDeflate(in.bytes, level);
      std::vector<uint8_t> back(in.bytes.size());
      const InflateResult r = inflateRaw(packed.data(), packed.size(), back.data(), back.size());
      // ASSERT stops at the first failing case instead of comparing output that is known to be
      // bad.
      ASSERT_EQ(r.status, InflateStatus::Ok) << in.name << " level " << level << ": " << r.detail;
      EXPECT_EQ(r.produced, in.bytes.size());
      EXPECT_EQ(back, in.bytes) << in.name << " level " << level;
    }
}

// The decoder either expands into the caller's memory directly or hands its
// window to a sink piece by piece; both must judge a stream alike.
InflateResult expand(const uint8_t* in, size_t inSize, std::vector<uint8_t>& out, bool direct) {
  // In direct mode, out.size() is the whole limit on output. Otherwise the same size is passed to
  // the Inflater as its limit.
  if (direct) return inflateRaw(in, inSize, out.data(), out.size());
  MemorySource source(in, inSize);
  std::vector<uint8_t> pieces;
  VectorSink sink(pieces);
  const InflateResult r = Inflater().run(source, sink, out.size());
  // The sink's bytes are copied into out, so both modes are checked against the same buffer.
  std::copy(pieces.begin(), pieces.end(), out.begin());
  return r;
}

TEST(Inflate, DamagedStreamsAreReported) {
  const std::vector<uint8_t> text = proseText(100000);
  const std::vector<uint8_t> packed = zlibDeflate(text, 6);
  for (bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct" : "through the window");
    std::vector<uint8_t> out(text.size());

    // Every truncation is noticed.
    for (size_t cut : {size_t(0), size_t(1), size_t(10), packed.size() / 2, packed.size() - 1}) {
      const InflateResult r = expand(packed.data(), cut, out, direct);
      EXPECT_EQ(r.status, InflateStatus::Truncated) << "cut at " << cut;
    }
    // Less room than the stream needs, even by one byte.
    std::vector<uint8_t> short1(text.size() - 1);
    // One byte too little room must give OutputFull, not a silently shortened result.
    EXPECT_EQ(expand(packed.data(), packed.size(), short1, direct).status, InflateStatus::OutputFull);

    struct Case {
      const char* name;
      std::vector<uint8_t> stream;
    };
    // Hand-built streams named for the rule each breaks. They are only a few bytes long, but must
    // give BadData, not Truncated.
    const Case bad[] = {
        {"block type 3", {0x07}},
        {"stored length check", {0x01, 0x05, 0x00, 0x00, 0x00}},
        {"distance before the start", {0x03, 0x02, 0x00}},  // fixed block opening with a match
        {"too many length codes", {0xFD, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : bad) {
      const InflateResult r = expand(c.stream.data(), c.stream.size(), out, direct);
      EXPECT_EQ(r.status, InflateStatus::BadData) << c.name << " gave " << int(r.status);
    }

    // Flipped bits never crash and never pass unnoticed as the same output.
    size_t noticed = 0;
    // Each 97th byte gets bit 4 flipped, one position per copy of the stream.
    for (size_t i = 0; i < packed.size(); i += 97) {
      std::vector<uint8_t> damaged = packed;
      damaged[i] ^= 0x10;
      std::vector<uint8_t> o(text.size());
      const InflateResult r = expand(damaged.data(), damaged.size(), o, direct);
      // A flip counts as noticed when it is reported, or when the output no longer matches the
      // text.
      if (r.status != InflateStatus::Ok || o != text) ++noticed;
    }
    // All positions must be noticed. Positions 0, 97, 194, and so on number ceil(size/97), for
    // example (200 + 96) / 97 = 3 for 200 bytes.
    EXPECT_EQ(noticed, (packed.size() + 96) / 97);
  }
}

}  // namespace
