// The lexer of expression texts: identifiers (keywords upper-cased), bracketed
// names, numbers, "<0x..>" binary literals, '$' hexadecimal numbers, quoted
// strings with doubled quotes, #m/d/yyyy# dates (as day numbers) and the
// punctuation of the expression grammar. Blanks, line ends and comments are
// skipped. Longest match wins, the lower rule on equal length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mxesql {

namespace exprtok {
enum : int {
  kEnd = 0,
  kIdent = 257, kUInt = 258, kSInt = 259, kNumber = 260, kString = 261, kHex = 262,
  kComma = 263, kLParen = 264, kRParen = 265, kDot = 266, kColon = 267, kAt = 268, kQuestion = 269,
  kOr = 270, kXor = 271, kAnd = 272, kEq = 273, kNe = 274, kGt = 275, kLt = 276, kGe = 277, kLe = 278,
  kBetween = 279, kIn = 280, kLike = 281, kPlus = 282, kMinus = 283, kSlash = 284, kDiv = 285,
  kStar = 286, kMod = 287, kShl = 288, kShr = 289, kCaret = 291, kNot = 292, kIllegal = 293,
  kComment = 294, kBlank = 295, kTab = 296, kLf = 297, kCr = 298,
  kTrue = 299, kFalse = 300, kStringType = 301, kFloatType = 302, kIntegerType = 303, kBooleanType = 304,
  kCase = 305, kWhen = 306, kThen = 307, kElse = 308, kEnd_ = 309, kIf = 310, kCast = 311, kAs = 312,
  kEscape = 313, kNull = 314,
};
}  // namespace exprtok

class TExprLexer {
 public:
  explicit TExprLexer(std::string_view input) : input_(input) {}

  // The next token that the grammar sees (skipped tokens are passed over);
  // 0 at the end. Throws EConvertError for a date literal that is no date.
  int yylex();

  // The token's value: names without brackets, strings without quotes and
  // with doubled quotes made single, dates and '$' numbers as decimal text.
  const std::string& GetText() const { return text_; }

  int32_t LineNumber = 1;
  int32_t ColumnNumber = 1;  // 1 + characters of the line read so far
  int32_t TokenLength = 0;

 private:
  int scan(bool& skip);
  void take(size_t length);

  std::string_view input_;
  size_t pos_ = 0;
  std::string text_;
};

// The keyword token of an upper-case word, or 0.
int exprKeywordToken(std::string_view upperWord);

// The names the lexer reads, for callers that recognise a whole text
// without lexing it. The length of the unbracketed name (a letter, then
// letters, digits and '_') that starts at `at`, 0 when none does.
size_t PlainNameLength(std::string_view text, size_t at);
// The length, brackets included, of the bracketed name whose '[' is at `at`;
// 0 when no ']' closes it before another '['.
size_t BracketedNameLength(std::string_view text, size_t at);
// The keyword token an unbracketed name reads as in any letter case, or 0.
int PlainNameKeyword(std::string_view name);
// True when the lexer reads the whole text as exactly a name, a dot and a
// name (no blanks, no keyword); `qualifier` and `name` get their values
// without brackets.
bool SplitQualifiedName(std::string_view text, std::string_view& qualifier, std::string_view& name);

// The tokens the lexer reads from a text that is a column compared with a
// whole number, `[qualifier.]name relop number`, blanks allowed between
// them, read in one pass: the names without brackets, the relation's token
// and the number's token (kUInt, or kSInt with its sign) with its text.
struct ColumnComparisonTokens {
  std::string_view qualifier;  // empty for an unqualified name
  std::string_view name;
  int relation = 0;
  int numberKind = 0;
  std::string_view number;
};
// False for a text of any other form, which the lexer then reads.
bool ReadColumnComparison(std::string_view text, ColumnComparisonTokens& tokens);

}  // namespace mxesql
