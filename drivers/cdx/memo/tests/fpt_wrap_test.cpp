// Word-wrapping of memo texts for readers that ask for a line width.
#include <gtest/gtest.h>

#include <random>

#include "memo_text.h"

namespace mxe::cdx::fpt {
namespace {

// The blank that breaks a line is dropped, and a word with no blank to break at is cut at the
// width: 25 w's at width 20 give 20, a break, then 5. A word of exactly the width fills its line.
// Breaks already in the text stay and restart the count. At width 9 the text comes back unchanged,
// and the random test below draws widths of 10 to 39 only.
TEST(FptWrap, LinesBreakAtBlanksOrAtTheWidth) {
  struct Case {
    std::string text;
    int width;
    std::string wrapped;
  } cases[] = {
      {"aaaa bbbb cccc dddd eeee", 20, "aaaa bbbb cccc dddd\r\neeee"},
      {std::string(25, 'w'), 20, std::string(20, 'w') + "\r\n" + std::string(5, 'w')},
      {"aaaa bbbb cccc dddd eeeee", 20, "aaaa bbbb cccc dddd\r\neeeee"},
      {"aaaaaaaaaaaaaaaaaaaa bbb", 20, "aaaaaaaaaaaaaaaaaaaa\r\nbbb"},
      {"short\r\nlines stay as they are", 10, "short\r\nlines stay\r\nas they\r\nare"},
      {"fits exactly", 12, "fits exactly"},
      {"any text at all", 9, "any text at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapMemoText(c.text, c.width), c.wrapped) << c.text;
}

TEST(FptWrap, NoLineIsWiderThanAsked) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    // Seed 7 makes every run draw the same texts: up to 299 characters each.
    const int length = int(random() % 300);
    for (int i = 0; i < length; ++i) {
      const unsigned pick = random() % 10;
      // About one character in ten is a blank, a lone '\r' comes only at positions divisible by 7,
      // and the rest are the letters 'b' to 'j'.
      text += pick == 0 ? ' ' : pick == 1 && i % 7 == 0 ? '\r' : char('a' + pick);
    }
    const int width = 10 + int(random() % 30);
    const std::string wrapped = wrapMemoText(text, width);
    size_t lineStart = 0;
    // The loop runs one past the end so that the last line, which has no '\r' after it, is
    // measured too.
    for (size_t i = 0; i <= wrapped.size(); ++i) {
      if (i == wrapped.size() || wrapped[i] == '\r') {
        EXPECT_LE(int(i - lineStart), width) << text << " / " << width;
        lineStart = i + 1;
        // A '\n' after a '\r' belongs to the break and is not counted in the next line's width. A
        // lone '\r' from the input also ends a line.
        if (lineStart < wrapped.size() && wrapped[lineStart] == '\n') ++lineStart;
      }
    }
    // Wrapping only adds line breaks and drops the blanks it breaks at.
    std::string letters, original;
    // Both sides lose their blanks and CR/LF before they are compared, so only the letters and
    // their order must match.
    for (char c : wrapped)
      if (c != ' ' && c != '\r' && c != '\n') letters += c;
    for (char c : text)
      if (c != ' ' && c != '\r' && c != '\n') original += c;
    EXPECT_EQ(letters, original);
  }
}

TEST(FptWrap, CleaningReplacesSoftBreaksAndZeroBytes) {
  // The length of 10 keeps the zero byte inside the string. The literal is split so that the hex
  // escape does not take in the 'd'. A 0x8D followed by '\n' becomes a single blank, and a zero
  // becomes a blank. A 0x8D before 'd' stays, so the 10 bytes shrink to 9.
  std::string text("a\x8D\nb\0c\x8D" "d\r\n", 10);
  cleanMemoText(text);
  EXPECT_EQ(text, "a b c\x8D" "d\r\n");
}

}  // namespace
}  // namespace mxe::cdx::fpt
