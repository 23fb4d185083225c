// The engine's text order against a German dictionary: pairs in the order a
// dictionary gives, with and without regard to case, and texts of plain
// letters, digits and blanks, which skip the collator, in the same order the
// collator would give them.
#include <gtest/gtest.h>

#include <unicode/ucol.h>

#include <string>
#include <vector>

#include "text_collation.h"

namespace mxesql {
namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(TextCollation, FollowsTheGermanDictionary) {
  struct Case {
    const char* a;
    const char* b;
    int withCase;     // sign of collateTexts(a, b, true)
    int withoutCase;  // sign of collateTexts(a, b, false)
  };
  const Case cases[] = {
      {"\xc4pfel", "Zebra", -1, -1},         // Ä with A, not after Z
      {"Apfel", "\xc4pfel", -1, -1},         // the plain letter first
      {"\xc4hre", "Ahorn", 1, 1},            // the umlaut weighs only after the letters
      {"\xdc" "bel", "Ufer", -1, -1},
      {"Stra\xdf" "e", "Strasse", 1, 1},     // ß with ss, after it
      {"Stra\xdf" "e", "Strast", -1, -1},
      {"Strase", "Stra\xdf" "e", -1, -1},
      {"apfel", "Apfel", -1, 0},             // lower case first, equal without case
      {"\xe4pfel", "\xc4pfel", -1, 0},
      {"Mueller", "M\xfcller", -1, -1},      // dictionary order, not the phone book's
      {"caf\xe9", "cafe", 1, 1},
      {"\xe9t\xe9", "\xc9T\xc9", -1, 0},
      {"a\x01" "b", "ab", -1, -1},          // texts the collation ties are ordered by their bytes
      {"a-b", "ab", -1, -1},
      {"", "a", -1, -1},
      {"A1", "AB", -1, -1},                  // plain texts: blank, digits, letters
      {"AB", "AB ", -1, -1},
      {"A B", "AB", -1, -1},
      {"aB", "Ab", -1, 0},
      {"Zoo", "zoo", 1, 0},
      {"same", "same", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(collateTexts(c.a, c.b, true)), c.withCase) << c.a << " / " << c.b;
    EXPECT_EQ(sign(collateTexts(c.b, c.a, true)), -c.withCase) << c.b << " / " << c.a;
    EXPECT_EQ(sign(collateTexts(c.a, c.b, false)), c.withoutCase) << c.a << " / " << c.b << " without case";
  }
}

// Texts of printable ASCII with punctuation, as table data and formatted
// values hold them, compare as the German collator compares them wherever it
// tells them apart, with and without regard to case; the order is read from
// the collator's first level without calling it, also from the first
// thirteen characters a sort keeps of each text. The texts share prefixes so
// that they differ at every position, in letters, digits, signs and case.
TEST(TextCollation, AsciiTextsWithSignsFollowTheCollator) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* withCase = ucol_open("de", &status);
  UCollator* withoutCase = ucol_open("de", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  ucol_setStrength(withCase, UCOL_TERTIARY);
  ucol_setStrength(withoutCase, UCOL_SECONDARY);
  const auto collator = [](UCollator* c, const std::string& a, const std::string& b) {
    // Code page 1252 agrees with Unicode on these texts' characters.
    const auto wide = [](const std::string& t) {
      std::u16string w;
      for (const char c : t) w.push_back(char16_t(static_cast<unsigned char>(c)));
      return w;
    };
    const std::u16string wa = wide(a), wb = wide(b);
    const UCollationResult r = ucol_strcoll(c, wa.data(), int32_t(wa.size()), wb.data(), int32_t(wb.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  };
  std::vector<std::string> texts = {"", "1,000.00", "10.00", "9.50", "Herr Kunde1", "Herr kunde1", "<Kunde>",
                                    "Kunde (Kunde)", "Frau Kunde   |", "Frau Kunde|", "a-b", "ab", "a_b", "a b",
                                    "Nr. 5, bitte", "Nr.5, bitte", "x!", "x?", "x~", "x@", "x#1", "X#1",
                                    "Kunde123", "Kunde1234", "Kunde12345", "Kunde123456", "kunde12\xe4", "Kunde12 ",
                                    "Kunde12", "Kunde1234\xe4", "Kunde12345\xe4", "Herr Kunde1234", "Herr Kunde12345",
                                    "Herr Kunde123456", "Herr kunde1234\xe4", "Herr Kunde123 ", "Herr Kunde1234!"};
  for (const char* sign : {"!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/", ":", ";", "<",
                           "=", ">", "?", "@", "[", "\\", "]", "^", "_", "`", "{", "|", "}", "~", " ", "0", "A", "a"})
    texts.push_back(std::string("Wert") + sign + "9");
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      for (const bool caseSensitive : {true, false}) {
        const int expected = collator(caseSensitive ? withCase : withoutCase, a, b);
        if (expected != 0) {
          EXPECT_EQ(sign(collateTexts(a, b, caseSensitive)), expected) << a << " / " << b;
        }
        // A sort's prefixes tell the order of texts that differ early, or nothing.
        const int prefixes = ComparePrefixes(CollationPrefixOf(a), CollationPrefixOf(b));
        if (prefixes != 0) {
          EXPECT_EQ(sign(prefixes), sign(collateTexts(a, b, caseSensitive))) << a << " / " << b << " by prefix";
        }
      }
    }
  }
  ucol_close(withCase);
  ucol_close(withoutCase);
}

// Key texts compare as their upper-case forms, then lower case before upper
// case; the comparison skips equal bytes in words, so the differences sit
// before, inside and after the first eight bytes and at the ends.
TEST(SqlFoldedBytes, ComparesIgnoringCaseThenLowerFirst) {
  const struct {
    const char* a;
    const char* b;
    int blind;   // sign ignoring case
    int strict;  // sign with the lower-case rule
  } cases[] = {
      {"", "", 0, 0},
      {"", "a", -1, -1},
      {"abc", "abd", -1, -1},
      {"abc", "ABC", 0, -1},
      {"ABC", "abc", 0, 1},
      {"0000000000054321.000", "0000000000012345.000", 1, 1},
      {"0123456789abcdefXYZ", "0123456789ABCDEFxyz", 0, -1},
      {"0123456789abcdefXYZ", "0123456789ABCDEFxyZ", 0, -1},
      {"01234567", "01234567", 0, 0},
      {"01234567", "012345678", -1, -1},
      {"0123456789abcdeF", "0123456789abcdef", 0, 1},
      {"0123456789abcdeg", "0123456789abcdeF", 1, 1},
      {"abcdefgh_", "abcdefghA", 1, 1},  // by byte value: '_' after 'A'
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compareFoldedBytes(c.a, c.b, false)), c.blind) << c.a << " " << c.b;
    EXPECT_EQ(sign(compareFoldedBytes(c.b, c.a, false)), -c.blind) << c.b << " " << c.a;
    EXPECT_EQ(sign(compareFoldedBytes(c.a, c.b, true)), c.strict) << c.a << " " << c.b;
    EXPECT_EQ(sign(compareFoldedBytes(c.b, c.a, true)), -c.strict) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace mxesql
