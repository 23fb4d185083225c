// Leaf entries byte for byte, and entries that must be refused.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "nzr/index/nzr_entry_codec.h"

namespace mxe::nzr {
namespace {

// Builds raw byte vectors from int literals, so test vectors can hold 0xFF and 0.
std::vector<uint8_t> bytes(std::initializer_list<int> list) { return {list.begin(), list.end()}; }
std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// preceding is the key stored just before this one. The shared count is taken against it, and
// decoding starts from it. width is the number of record bytes at the entry's start.
struct EncodeCase {
  const char* name;
  std::vector<uint8_t> preceding;  // empty: the first key of a tag
  std::vector<uint8_t> key;
  uint32_t record;
  unsigned width;
  uint8_t fill;
  std::vector<uint8_t> entry;
};

class EntryEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EntryEncoding, EncodesAsTheFormatSaysAndDecodesBack) {
  const EncodeCase& c = GetParam();
  // The shared count covers only leading bytes, compared over the key's length.
  const size_t d = c.preceding.empty() ? 0 : sharedPrefix(c.preceding.data(), c.key.data(), c.key.size());
  // The buffer is sized to the largest possible entry, then cut to the length encodeEntry returns.
  std::vector<uint8_t> out(kMaxEntryLength);
  out.resize(encodeEntry(out.data(), c.key.data(), c.key.size(), d, c.record, c.width, c.fill));
  EXPECT_EQ(out, c.entry);
  // Expansion keeps the first d bytes of the buffer and rewrites the rest. For that reason the
  // buffer must start as the preceding key, or as any bytes when d is 0.
  std::vector<uint8_t> key = c.preceding.empty() ? std::vector<uint8_t>(c.key.size(), 0) : c.preceding;
  ASSERT_TRUE(expandEntry(key.data(), out.data(), out.size(), c.key.size(), c.width, c.fill));
  EXPECT_EQ(key, c.key);
  EXPECT_EQ(entryRecord(out.data(), c.width), c.record);
}

// Each entry is: record bytes, little-endian; total length; shared count; tail without trailing
// fill. For example, RunOfForty is 2 + 1 + 1 + 3 = 7 bytes: an FF, a count of 40 and the letter. A
// literal FF is written as FF 01.
const EncodeCase kEncodeCases[] = {
    // The blanks after the shared "AB" go; the tail is "D".
    {"SharedPrefix", text("ABC       "), text("ABD       "), 7, 2, ' ', bytes({7, 0, 5, 2, 'D'})},
    {"SameKeyTwice", text("ABC       "), text("ABC       "), 8, 2, ' ', bytes({8, 0, 3})},
    {"RunOfForty", {}, text(std::string(40, 'A')), 1, 2, ' ', bytes({1, 0, 7, 0, 0xFF, 40, 'A'})},
    {"EscapedFF", {}, bytes({'A', 0xFF, 'B', ' ', ' ', ' '}), 2, 2, ' ', bytes({2, 0, 8, 0, 'A', 0xFF, 1, 'B'})},
    // Coding FF 05 41 would take four bytes: stored raw, and never read as a run.
    {"RawWhenNotShorter", {}, bytes({0xFF, 0x05, 0x41}), 3, 2, ' ', bytes({3, 0, 7, 0, 0xFF, 0x05, 0x41})},
    // 1.0 after 0.5: one shared byte, trailing zero bytes of a numeric key go.
    {"NumericKey", bytes({0xBF, 0xE0, 0, 0, 0, 0, 0, 0}), bytes({0xBF, 0xF0, 0, 0, 0, 0, 0, 0}), 9, 2, 0,
     bytes({9, 0, 5, 1, 0xF0})},
    {"ThreeByteRecord", text("AAB"), text("AAC"), 0x012345, 3, ' ', bytes({0x45, 0x23, 0x01, 6, 2, 'C'})},
    // The byte at the shared position stays even when it is the fill byte.
    {"FillAtSharedPosition", text("ABC  "), text("AB   "), 4, 2, ' ', bytes({4, 0, 5, 2, ' '})},
};

INSTANTIATE_TEST_SUITE_P(Cases, EntryEncoding, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys mix A, B, 0xFF and blanks so that runs, escapes and inner blanks all occur. In one round of
// three, the shared count is halved, so the encoder must also accept a count below the true shared
// prefix.
TEST(EntryCodec, RandomKeysRoundTrip) {
  std::mt19937 rng(42);
  for (int round = 0; round < 20000; ++round) {
    const size_t keyLength = 1 + rng() % 250;
    const uint8_t fill = rng() % 2 ? ' ' : 0;
    auto randomKey = [&] {
      std::vector<uint8_t> key(keyLength, fill);
      const size_t used = rng() % (keyLength + 1);
      for (size_t i = 0; i < used; ++i) key[i] = "AB\xFF "[rng() % 4];
      return key;
    };
    std::vector<uint8_t> before = randomKey(), key = randomKey();
    // Orders the pair so that key follows before, as consecutive keys of a tag do.
    if (before > key) std::swap(before, key);
    const size_t d = sharedPrefix(before.data(), key.data(), keyLength);
    const unsigned width = rng() % 2 ? 2 : 3;
    std::vector<uint8_t> entry(kMaxEntryLength);
    entry.resize(encodeEntry(entry.data(), key.data(), keyLength, rng() % 3 ? d : d / 2, 77, width, fill));
    ASSERT_LE(entry.size(), kMaxEntryLength);
    std::vector<uint8_t> decoded = before;
    ASSERT_TRUE(expandEntry(decoded.data(), entry.data(), entry.size(), keyLength, width, fill));
    ASSERT_EQ(decoded, key) << "round " << round;
  }
}

// All cases use 4-byte keys and 2-byte records. For example, "literal past the key" shares 3 bytes
// and adds "ABC", which gives 6 bytes for a 4-byte key. "Escape at the end" leaves FF with nothing
// after it.
TEST(EntryCodec, RefusesEntriesThatRunPastTheKeyOrThePage) {
  struct Case {
    const char* what;
    std::vector<uint8_t> entry;
    size_t available;
  };
  const Case cases[] = {
      {"length beyond the page", bytes({1, 0, 9, 0, 'A'}), 5},
      {"length below the record", bytes({1, 0, 1}), 3},
      {"count beyond the key", bytes({1, 0, 5, 9, 'A'}), 5},
      {"run past the key", bytes({1, 0, 7, 0, 0xFF, 9, 'A'}), 7},
      {"literal past the key", bytes({1, 0, 7, 3, 'A', 'B', 'C'}), 7},
      {"escape at the end", bytes({1, 0, 5, 0, 0xFF}), 5},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> key(4, ' ');
    EXPECT_FALSE(expandEntry(key.data(), c.entry.data(), c.available, 4, 2, ' ')) << c.what;
  }
}

TEST(EntryCodec, WidensTwoByteEntries) {
  const std::vector<uint8_t> narrow = bytes({1, 0, 5, 2, 'D', 2, 0, 3});
  // Each record gains a zero high byte and each length byte grows by one: 5 becomes 6, and 3
  // becomes 4.
  EXPECT_EQ(widenEntries(narrow), bytes({1, 0, 0, 6, 2, 'D', 2, 0, 0, 4}));
  // A length byte of 9 in a 4-byte buffer runs past the end, so the result is empty.
  EXPECT_TRUE(widenEntries(bytes({1, 0, 9, 2})).empty());
}

}  // namespace
}  // namespace mxe::nzr
