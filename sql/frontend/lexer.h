// The SQL lexer: cuts the text of one statement into the tokens of tokens.h.
// Longest match wins, the lower rule on equal length. Blanks, line ends and
// comments come out as tokens of their own (the parser skips them). Date
// literals are read with the lexer's own date format, never the locale's.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format_settings.h"

namespace mxesql {

// A fatal error of the lexer runtime; its text starts with "LexLib: ".
class ELexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TqvLexer {
 public:
  // `input` is the statement text; `settings` give the decimal separator of
  // date-literal texts.
  explicit TqvLexer(std::string input, FormatSettings settings = {});

  // The next token number, 0 at the end of the input. Throws EConvertError for
  // an unreadable date literal and ELexError for a runtime overflow.
  int yylex();

  const std::string& GetText() const { return text_; }

  // Passes over the blanks (' ') that come next in the current line, with
  // the columns their tokens would take; for a reader that skips blank
  // tokens anyway (the parser), which then need not be made one by one.
  void SkipBlanks();

  // Where the lexer stands: lines read (empty lines are not counted), and the
  // column, 1 after a line was read and +1 per character taken.
  int32_t LineNumber = 0;
  int32_t ColumnNumber = 0;
  int32_t TokenLength = 0;
  std::string CurrentLine;

  bool AfterMarker = false;  // set after ':', '@' or '?'
  bool InWhere = false;      // set by WHERE, cleared by SELECT, GROUP, ORDER, PIVOT
  std::string DateFormat;    // short date format of date literals; empty: "m/d/yyyy"
  std::string ErrorOutput;   // fatal runtime messages, each followed by CR LF

 private:
  char takeChar();
  char peek(size_t i);
  void accept(size_t length);
  bool readLine(std::string& line);
  int identifier();
  // Takes the rest of a name whose first character is the only one taken
  // yet, when the characters pushed back hold all of it; its length, or 0.
  size_t takeNameFromPushback();
  int scanToken(bool& skip);
  [[noreturn]] void fatal(const char* reason);

  std::string input_;
  size_t inputPos_ = 0;
  std::vector<char> pushback_;  // next character at the back
  std::string look_;            // characters taken for the token being matched
  std::string text_;
  FormatSettings settings_;
};

// Returns the keyword token of an upper-case word, or 0.
int keywordToken(std::string_view upperWord);

}  // namespace mxesql
