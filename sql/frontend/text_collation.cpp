#include "text_collation.h"

#include <dlfcn.h>
#include <unicode/ucol.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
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

int collateTexts(std::string_view a, std::string_view b, bool caseSensitive) {
  if (isPlain(a) && isPlain(b)) return compareFoldedBytes(a, b, caseSensitive);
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
