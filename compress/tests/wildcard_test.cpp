/*
 * Checks WildcardMatch against a table of patterns and texts: stars, question marks, sets in angle
 * brackets with ranges and negation by "!" or "^", case-insensitive letters, and backslashes in
 * the text. A second case puts many stars before a final letter the text lacks, so a matcher that
 * retried every split of the text between stars would take far too long.
 */
#include <gtest/gtest.h>

#include "wildcard.h"

namespace {

// A reversed range such as <c-a> matches nothing, not even its end letters, and a set whose ">" is
// missing matches nothing either.
TEST(WildcardMatch, Cases) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"*", "", true},
      {"*", "anything at all", true},
      {"a*", "a", true},
      {"a*", "abc", true},
      {"a*", "ba", false},
      {"?", "", false},
      {"?", "x", true},
      {"<a-c>x", "bx", true},
      {"<!a-c>x", "bx", false},
      {"<^a-c>x", "dx", true},
      {"<c-a>", "b", false},
      {"<c-a>", "c", false},
      {"<abc", "a", false},  // set without its closing ">"
      {"*<0-9>", "123", true},
      {"*<0-9>", "a1", false},  // the star stands only for digits
      {"QUORBIN", "quorbin", true},
      {"quorbin", "QUORBIN", true},
      {"\xC4pfel", "\xE4pfel", false},  // accented capitals are not folded
      {"*.txt", "dir\\notes.txt", true},
      {"*a*b*c", "xxaxxbxxc", true},
      {"*a*b*c", "xxaxxcxxb", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"name", "name2", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mxezip::WildcardMatch(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
}

// Twelve "*a" pairs and a final "b" against 2000 letters "a" with no "b": the result is known to
// be false, so this case only fails by taking too long.
TEST(WildcardMatch, ManyStarsStayFast) {
  const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*b";
  const std::string text(2000, 'a');
  EXPECT_FALSE(mxezip::WildcardMatch(pattern, text));
}

}  // namespace
