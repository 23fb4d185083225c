#include "text_collation.h"

#include <dlfcn.h>
#include <unicode/ucol.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "os/code_page.h"

namespace mxesql {
namespace {

// Letters, digits and blanks of ASCII: among texts made of nothing else the
// collation orders as the case-folded bytes do (blank, digits, letters; lower
// case first on a tie), so such texts never need the collator. Table data is
// mostly of this kind.
constexpr bool isPlainByte(uint8_t c) {
  return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct PlainBytes {
  bool table[256] = {};
  constexpr PlainBytes() {
    for (int c = 0; c < 256; ++c) table[c] = isPlainByte(static_cast<uint8_t>(c));
  }
};
constexpr PlainBytes kPlain;

bool isPlain(std::string_view text) {
  for (const char c : text)
    if (!kPlain.table[static_cast<uint8_t>(c)]) return false;
  return true;
}

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// ICU keeps the collation data it loads in caches of its own for the rest of
// the process. Its libraries stay loaded as long, also when this library is
// unloaded, so that those caches are never stranded in unmapped libraries.
void keepCollationLibrariesLoaded() {
  static const bool kept = [] {
    for (const void* symbol : {reinterpret_cast<const void*>(&ucol_open), reinterpret_cast<const void*>(&u_errorName)}) {
      Dl_info info{};
      if (dladdr(symbol, &info) != 0 && info.dli_fname != nullptr)
        static_cast<void>(dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE));
    }
    return true;
  }();
  static_cast<void>(kept);
}

Collator openGerman(UColAttributeValue strength) {
  keepCollationLibrariesLoaded();
  UErrorCode status = U_ZERO_ERROR;
  Collator collator(ucol_open("de", &status));
  if (U_FAILURE(status) || !collator) throw std::runtime_error("The German collation is not available");
  ucol_setStrength(collator.get(), strength);
  return collator;
}

// One collator per strength. Statements compare texts one at a time under
// the library's lock; the collators are not thread-local, as the library may
// be unloaded while its threads live on.
UCollator& collator(bool caseSensitive) {
  static Collator withCase = openGerman(UCOL_TERTIARY);
  static Collator withoutCase = openGerman(UCOL_SECONDARY);
  return caseSensitive ? *withCase : *withoutCase;
}

// The printable ASCII characters by their weight at the collation's first
// level: each is one collation element that the first level does not pass
// over, so texts of them differ at the first level where their first
// characters of unequal rank differ (the two cases of a letter share one).
// 0 for every other byte.
struct AsciiRanks {
  uint16_t rank[256] = {};
};

const AsciiRanks& asciiRanks() {
  static const AsciiRanks ranks = [] {
    AsciiRanks made;
    Collator primary = openGerman(UCOL_PRIMARY);
    std::vector<std::pair<std::string, uint8_t>> keys;
    for (int c = 0x20; c <= 0x7E; ++c) {
      const UChar character = static_cast<UChar>(c);
      uint8_t key[64];
      const int32_t length = ucol_getSortKey(primary.get(), &character, 1, key, sizeof key);
      // The key ends with a zero byte; without a weight before it the
      // character is passed over, and such characters take the collator.
      if (length <= 1 || length > int32_t(sizeof key)) continue;
      keys.emplace_back(std::string(reinterpret_cast<const char*>(key), size_t(length)), uint8_t(c));
    }
    std::sort(keys.begin(), keys.end());
    uint16_t rank = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i == 0 || keys[i].first != keys[i - 1].first) ++rank;
      made.rank[keys[i].second] = rank;
    }
    return made;
  }();
  return ranks;
}

// The order of two texts of printable ASCII up to where they differ (table
// data with punctuation), without the collator: where the first level
// decides it, by the ranks; where the texts differ only by case, as the
// folded bytes do, which is the collator's order with its tie-break. Empty
// where the collator must decide.
std::optional<int> compareAscii(std::string_view a, std::string_view b, bool caseSensitive) {
  const AsciiRanks& ranks = asciiRanks();
  const size_t common = std::min(a.size(), b.size());
  bool onlyCase = true;  // the characters of equal rank differ by case at most
  for (size_t i = 0; i < common; ++i) {
    const uint8_t p = static_cast<uint8_t>(a[i]), q = static_cast<uint8_t>(b[i]);
    const uint16_t x = ranks.rank[p], y = ranks.rank[q];
    if (x == 0 || y == 0) return std::nullopt;
    if (x != y) return x < y ? -1 : 1;
    onlyCase = onlyCase && (p == q || os::upperByte(p) == os::upperByte(q));
  }
  if (a.size() == b.size()) {
    if (!onlyCase) return std::nullopt;
    return compareFoldedBytes(a, b, caseSensitive);
  }
  // The longer text has one more weight where the shorter one ends.
  const std::string_view longer = a.size() > b.size() ? a : b;
  if (ranks.rank[static_cast<uint8_t>(longer[common])] == 0) return std::nullopt;
  return a.size() > b.size() ? 1 : -1;
}

void toUtf16(std::string_view text, std::vector<UChar>& out) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    out[i] = static_cast<UChar>(os::codePoint(static_cast<uint8_t>(text[i])));
}

}  // namespace

namespace {

// The comparison from `same`, the first byte where a and b differ (or the end
// of the shorter one), on: equal bytes are equal in any case, so only the
// text from there needs the case table.
int compareFoldedFrom(std::string_view a, std::string_view b, size_t same, bool caseSensitive) {
  if (same == a.size() && same == b.size()) return 0;
  if (same < a.size() && same < b.size()) {
    // Mostly the first differing bytes differ in any case as well (digits,
    // different letters): they decide, as the case-blind comparison from
    // here would.
    const int first = int(os::upperByte(static_cast<uint8_t>(a[same]))) - int(os::upperByte(static_cast<uint8_t>(b[same])));
    if (first != 0) return first;
  }
  const int blind = os::compareIgnoringCase(a.substr(same), b.substr(same));
  if (blind != 0 || !caseSensitive) return blind;
  for (size_t i = same; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    return os::lowerByte(static_cast<uint8_t>(a[i])) == static_cast<uint8_t>(a[i]) ? -1 : 1;
  }
  return 0;
}

}  // namespace

int compareFoldedBytes(std::string_view a, std::string_view b, bool caseSensitive) {
  // Keys of a memory index or a sort mostly share long runs of equal bytes
  // (padded numbers, common prefixes), skipped here eight at a time.
  const size_t common = std::min(a.size(), b.size());
  size_t same = 0;
  while (same + sizeof(uint64_t) <= common) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a.data() + same, sizeof x);
    std::memcpy(&y, b.data() + same, sizeof y);
    if (x != y) {
      // In memory order the lowest differing byte comes first.
      if constexpr (std::endian::native == std::endian::little)
        return compareFoldedFrom(a, b, same + static_cast<size_t>(std::countr_zero(x ^ y)) / 8, caseSensitive);
      break;
    }
    same += sizeof x;
  }
  while (same < common && a[same] == b[same]) ++same;
  return compareFoldedFrom(a, b, same, caseSensitive);
}

namespace {

// A prefix holds the ranks of seven bits (there are 95 printable
// characters) of thirteen characters, the first one highest: nine in one
// word (its top bit unused), four more above the decisive count in another.
constexpr int32_t kHighPlaces = 9, kLowPlaces = 4;
constexpr int32_t kRankBits = 7, kCountBits = 4;
constexpr uint32_t kCountMask = (1u << kCountBits) - 1;

}  // namespace

CollationPrefix CollationPrefixOf(std::string_view text) {
  const AsciiRanks& ranks = asciiRanks();
  CollationPrefix prefix;
  int32_t place = 0;
  for (; place < kHighPlaces + kLowPlaces && size_t(place) < text.size(); ++place) {
    const uint64_t rank = ranks.rank[static_cast<uint8_t>(text[size_t(place)])];
    if (rank == 0) break;
    if (place < kHighPlaces) prefix.Ranks |= rank << (kRankBits * (kHighPlaces - 1 - place));
    else prefix.More |= uint32_t(rank) << (kCountBits + kRankBits * (kHighPlaces + kLowPlaces - 1 - place));
  }
  // A text that ends within the prefix sorts before every longer one there.
  const bool ended = size_t(place) == text.size() || place == kHighPlaces + kLowPlaces;
  prefix.More |= uint32_t(ended ? kHighPlaces + kLowPlaces : place);
  return prefix;
}

int ComparePrefixes(const CollationPrefix& a, const CollationPrefix& b) {
  const int32_t decisive = int32_t(std::min(a.More & kCountMask, b.More & kCountMask));
  int32_t place = 0;
  bool less = false;
  if (a.Ranks != b.Ranks) {
    place = (std::countl_zero(a.Ranks ^ b.Ranks) - 1) / kRankBits;
    less = a.Ranks < b.Ranks;
  } else {
    const uint32_t x = a.More & ~kCountMask, y = b.More & ~kCountMask;
    if (x == y) return 0;
    place = kHighPlaces + std::countl_zero(x ^ y) / kRankBits;
    less = x < y;
  }
  if (place >= decisive) return 0;
  return less ? -1 : 1;
}

int collateTexts(std::string_view a, std::string_view b, bool caseSensitive) {
  if (isPlain(a) && isPlain(b)) return compareFoldedBytes(a, b, caseSensitive);
  if (const std::optional<int> ascii = compareAscii(a, b, caseSensitive)) return *ascii;
  static std::vector<UChar> wideA, wideB;
  toUtf16(a, wideA);
  toUtf16(b, wideB);
  const UCollationResult order = ucol_strcoll(&collator(caseSensitive), wideA.data(),
                                              static_cast<int32_t>(wideA.size()), wideB.data(),
                                              static_cast<int32_t>(wideB.size()));
  if (order != UCOL_EQUAL) return order == UCOL_LESS ? -1 : 1;
  return compareFoldedBytes(a, b, caseSensitive);
}

}  // namespace mxesql
