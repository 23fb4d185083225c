/*
 * Reads expression text into grammar tokens, and also recognises two common whole-text shapes
 * without running the token loop. yylex skips blanks and calls scan. scan tries a plain name
 * first, then a number, then dispatches on the first character. Each token is committed through
 * take, which advances the position and the line and column counters, and leaves the token's value
 * in text_. PlainNameLength, BracketedNameLength and PlainNameKeyword are shared by scan,
 * SplitQualifiedName and ReadColumnComparison, so the shortcut readers accept only what scan would
 * read the same way. Keyword lookup groups the words by length and first filters by first letter.
 */
#include "expr_lexer.h"

#include <array>
#include <iterator>
#include <span>

#include "date_time.h"
#include "number_text.h"
#include "process_format.h"

namespace mxesql {
namespace {

using namespace exprtok;

// Every byte from 128 up counts as a letter, so such a byte can start or continue a name.
constexpr bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

struct Keyword {
  std::string_view word;
  int token;
};
constexpr Keyword kLength2[] = {{"OR", kOr}, {"IN", kIn}, {"IF", kIf}, {"AS", kAs}};
constexpr Keyword kLength3[] = {{"AND", kAnd}, {"XOR", kXor}, {"NOT", kNot}, {"MOD", kMod},
                                {"SHL", kShl}, {"SHR", kShr}, {"DIV", kDiv}, {"END", kEnd_}};
constexpr Keyword kLength4[] = {{"TRUE", kTrue}, {"LIKE", kLike}, {"CASE", kCase}, {"WHEN", kWhen},
                                {"THEN", kThen}, {"ELSE", kElse}, {"CAST", kCast}, {"NULL", kNull}};
constexpr Keyword kLength5[] = {{"FALSE", kFalse}, {"FLOAT", kFloatType}};
constexpr Keyword kLength6[] = {{"STRING", kStringType}, {"ESCAPE", kEscape}};
constexpr Keyword kLength7[] = {{"INTEGER", kIntegerType}, {"BOOLEAN", kBooleanType}, {"BETWEEN", kBetween}};
// Indexed by word length, and entries 0 and 1 are empty; a word of 8 or more characters is past
// the table and is never a keyword.
constexpr std::span<const Keyword> kKeywordsByLength[] = {{}, {}, kLength2, kLength3, kLength4, kLength5, kLength6, kLength7};

// Per length, a bit for each letter some keyword of that length starts with.
constexpr auto kKeywordFirstLetters = [] {
  std::array<uint32_t, std::size(kKeywordsByLength)> letters{};
  for (size_t length = 0; length < letters.size(); ++length)
    for (const Keyword& keyword : kKeywordsByLength[length]) letters[length] |= uint32_t{1} << (keyword.word[0] - 'A');
  return letters;
}();

// A cheap test before upper-casing a name: false for lengths with no keywords and for a first
// character that is no ASCII letter.
bool keywordMayStartWith(size_t length, char upperFirst) {
  return length < kKeywordFirstLetters.size() && upperFirst >= 'A' && upperFirst <= 'Z' &&
         (kKeywordFirstLetters[length] & (uint32_t{1} << (upperFirst - 'A'))) != 0;
}

}  // namespace

size_t PlainNameLength(std::string_view text, size_t at) {
  // Every name of every text passes here: one look-up per character.
  static constexpr auto kNameCharacter = [] {
    // Built once at compile time: letters (bytes 128 and up included), digits and '_' may continue
    // a name; only a letter may start one, as tested below.
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = isLetter(static_cast<unsigned char>(c)) || isDigit(char(c)) || c == '_';
    return table;
  }();
  // 0 at the end of the text, or when the first character is a digit, '_' or punctuation.
  if (at >= text.size() || !isLetter(static_cast<unsigned char>(text[at]))) return 0;
  size_t n = 1;
  while (at + n < text.size() && kNameCharacter[static_cast<unsigned char>(text[at + n])]) ++n;
  return n;
}

size_t BracketedNameLength(std::string_view text, size_t at) {
  // Scans from the character after '[' to the first '[', ']' or NUL byte, and only ']' closes the
  // name. For "[Unit Price]x" at 0 it stops at index 11 and returns 12; "[a[b]" gives 0.
  size_t n = 1;
  while (at + n < text.size() && text[at + n] != '[' && text[at + n] != ']' && text[at + n] != '\0') ++n;
  return at + n < text.size() && text[at + n] == ']' ? n + 1 : 0;
}

int PlainNameKeyword(std::string_view name) {
  // No keyword is longer; the fold is ASCII only, as keywords are. Most names
  // are no keyword, and no keyword of their length starts with their letter.
  constexpr size_t kLongestKeyword = 8;
  if (name.empty() || name.size() > kLongestKeyword) return 0;
  // Only ASCII a-z are folded, by subtracting 32; other bytes stay as they are, so a name holding
  // a byte from 128 up never matches a keyword.
  const char first = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 32) : name[0];
  if (!keywordMayStartWith(name.size(), first)) return 0;
  // The length was checked against kLongestKeyword above, so the copy fits the buffer.
  char upper[kLongestKeyword];
  for (size_t i = 0; i < name.size(); ++i)
    upper[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
  return exprKeywordToken(std::string_view(upper, name.size()));
}

bool SplitQualifiedName(std::string_view text, std::string_view& qualifier, std::string_view& name) {
  // One name token at `at`: its end, and its value without brackets; 0 for
  // anything else, a keyword included.
  const auto nameAt = [&](size_t at, std::string_view& value) -> size_t {
    if (at < text.size() && text[at] == '[') {
      const size_t n = BracketedNameLength(text, at);
      if (n == 0) return 0;
      value = text.substr(at + 1, n - 2);
      return at + n;
    }
    const size_t n = PlainNameLength(text, at);
    if (n == 0) return 0;
    value = text.substr(at, n);
    return PlainNameKeyword(value) != 0 ? 0 : at + n;
  };
  // The qualifier must end right at a '.'. For "T.Qty" the first name ends at 1, and the second
  // must end exactly at 5, the text's end, so a trailing blank gives false.
  const size_t dot = nameAt(0, qualifier);
  if (dot == 0 || dot >= text.size() || text[dot] != '.') return false;
  return nameAt(dot + 1, name) == text.size();
}

bool ReadColumnComparison(std::string_view text, ColumnComparisonTokens& tokens) {
  // What the lexer reads, for the few forms taken here; anything else (tabs,
  // comments, other literals, a keyword) is left to it.
  size_t at = 0;
  const auto blanks = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  const auto nameAt = [&](std::string_view& value) {
    if (at < text.size() && text[at] == '[') {
      const size_t n = BracketedNameLength(text, at);
      if (n == 0) return false;
      value = text.substr(at + 1, n - 2);
      at += n;
      return true;
    }
    const size_t n = PlainNameLength(text, at);
    if (n == 0 || PlainNameKeyword(text.substr(at, n)) != 0) return false;
    value = text.substr(at, n);
    at += n;
    return true;
  };
  const auto next = [&](size_t i) { return at + i < text.size() ? text[at + i] : '\0'; };
  // Follows scan token by token: for "o.qty >= -5" it reads name o, the dot, name qty, kGe, and
  // kSInt with text "-5".
  blanks();
  std::string_view first;
  if (!nameAt(first)) return false;
  blanks();
  // A dot followed by a digit is what scan reads as a fraction such as ".5", so it is not taken as
  // the qualifier's dot, and the switch below then refuses the text.
  if (next(0) == '.' && !isDigit(next(1))) {
    ++at;
    blanks();
    tokens.qualifier = first;
    if (!nameAt(tokens.name)) return false;
    blanks();
  } else {
    tokens.qualifier = {};
    tokens.name = first;
  }
  switch (next(0)) {
    case '=': tokens.relation = kEq, at += 1; break;
    case '<':
      if (next(1) == '0' && next(2) == 'x') return false;  // a hex literal <0x..>
      // Longest match, as in scan: "<>" and "<=" take two characters before a lone '<' is tried.
      if (next(1) == '>') tokens.relation = kNe, at += 2;
      else if (next(1) == '=') tokens.relation = kLe, at += 2;
      else tokens.relation = kLt, at += 1;
      break;
    case '>':
      if (next(1) == '=') tokens.relation = kGe, at += 2;
      else tokens.relation = kGt, at += 1;
      break;
    default: return false;
  }
  blanks();
  const size_t start = at;
  // A sign right before the digits forms one kSInt, as scan reads "-5". With a blank between them
  // scan reads kMinus and kUInt, so "- 5" is refused by the digit test below and left to the
  // lexer.
  const bool sign = next(0) == '+' || next(0) == '-';
  if (sign) ++at;
  if (!isDigit(next(0))) return false;
  while (isDigit(next(0))) ++at;
  if (next(0) == '.') return false;  // a decimal number, or a dot token after it
  tokens.numberKind = sign ? kSInt : kUInt;
  tokens.number = text.substr(start, at - start);
  blanks();
  // Only trailing spaces may follow the number; anything else, such as a second condition, leaves
  // the text to the lexer.
  return at == text.size();
}

int exprKeywordToken(std::string_view upperWord) {
  // Every name of every expression is looked up here: the few words of its
  // length are compared, each from its first letter, instead of hashing it.
  if (upperWord.size() >= std::size(kKeywordsByLength)) return 0;
  // Entries 0 and 1 are empty spans, so an empty word returns 0 without reading a first character.
  for (const Keyword& keyword : kKeywordsByLength[upperWord.size()])
    if (keyword.word[0] == upperWord[0] && keyword.word == upperWord) return keyword.token;
  return 0;
}

// A '\n' starts a new line at column 1, and any other character, '\r' included, adds one column.
// TokenLength keeps the last length for error positions.
void TExprLexer::take(size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (input_[pos_ + i] == '\n') {
      ++LineNumber;
      ColumnNumber = 1;
    } else {
      ++ColumnNumber;
    }
  }
  TokenLength = static_cast<int32_t>(length);
  pos_ += length;
}

// Loops until it has a token the grammar sees. kComment, kBlank, kTab, kLf, kCr, and any scan that
// sets `skip`, restart at the next position.
int TExprLexer::yylex() {
  while (true) {
    // Blanks are skipped tokens; passing over them needs no token text.
    while (pos_ < input_.size() && input_[pos_] == ' ') take(1);
    // Cleared before the end test, so at the end GetText gives an empty text and TokenLength is 0.
    text_.clear();
    if (pos_ >= input_.size()) {
      TokenLength = 0;
      return kEnd;
    }
    bool skip = false;
    const int token = scan(skip);
    if (skip || (token >= kComment && token <= kCr)) continue;
    return token;
  }
}

int TExprLexer::scan(bool& skip) {
  const std::string_view in = input_;
  const size_t p = pos_;
  // Reads past the end as '\0', so the lookaheads below need no bounds checks; a NUL byte inside
  // the text reads the same way.
  auto at = [&](size_t i) -> char { return p + i < in.size() ? in[p + i] : '\0'; };
  auto digitsFrom = [&](size_t i) {
    while (isDigit(at(i))) ++i;
    return i;
  };
  auto token = [&](size_t length, int code) {
    // The value starts as the raw token text; cases that need another value overwrite text_ after
    // the token is taken.
    text_.assign(in.substr(p, length));
    take(length);
    return code;
  };
  const char c = at(0);

  // Names are tried first, so a letter always starts a name. Only an unbracketed name can become a
  // keyword.
  if (const size_t n = PlainNameLength(in, p)) {
    token(n, kIdent);
    if (const int keyword = PlainNameKeyword(text_)) return keyword;
    return kIdent;
  }
  if (isDigit(c)) {
    const size_t n = digitsFrom(1);
    // A digit run followed by '.' forms one kNumber, with or without digits after the dot: "12.5"
    // and "12." are numbers, while "12" is a kUInt.
    if (at(n) == '.') return token(digitsFrom(n + 1), kNumber);
    return token(n, kUInt);
  }
  switch (c) {
    case '+':
    case '-':
      if (isDigit(at(1))) {
        const size_t n = digitsFrom(1);
        // A signed run takes the dot only when a digit follows it: "-3.5" is one kNumber, but
        // "-3." is a kSInt followed by a kDot.
        if (at(n) == '.' && isDigit(at(n + 1))) return token(digitsFrom(n + 1), kNumber);
        return token(n, kSInt);
      }
      return token(1, c == '+' ? kPlus : kMinus);
    case '.':
      if (isDigit(at(1))) {
        size_t n = digitsFrom(1);
        // Only a number that starts with a dot takes an exponent, and only with a sign: ".5e+3" is
        // one kNumber, while ".5e3" is ".5" followed by the name e3.
        if ((at(n) == 'E' || at(n) == 'e') && (at(n + 1) == '+' || at(n + 1) == '-') && isDigit(at(n + 2)))
          n = digitsFrom(n + 2);
        return token(n, kNumber);
      }
      return token(1, kDot);
    case '[': {
      const size_t n = BracketedNameLength(in, p);
      // An unclosed '[' is taken as one illegal character, and the next scan starts after it.
      if (n == 0) return token(1, kIllegal);
      token(n, kIdent);
      // Both brackets are stripped, so "[Unit Price]" gives the value Unit Price, which is never
      // looked up as a keyword.
      text_ = text_.substr(1, text_.size() - 2);
      return kIdent;
    }
    case '<':
      // A binary literal needs '>' right after its hex digits; otherwise the '<' falls through to
      // the relational operators below.
      if (at(1) == '0' && at(2) == 'x') {
        size_t n = 3;
        while (isHexDigit(at(n))) ++n;
        // The kHex value is the whole literal, with its angle brackets and 0x.
        if (at(n) == '>') return token(n + 1, kHex);
      }
      if (at(1) == '>') return token(2, kNe);
      if (at(1) == '=') return token(2, kLe);
      return token(1, kLt);
    case '>':
      if (at(1) == '=') return token(2, kGe);
      return token(1, kGt);
    case '$': {
      size_t n = 1;
      while (isHexDigit(at(n))) ++n;
      // A '$' with no hex digit after it is illegal.
      if (n == 1) return token(1, kIllegal);
      token(n, kNumber);
      int32_t value = 0;
      // The token, '$' included, is already taken, so a failed conversion still moves past it. On
      // success the text is replaced by the value's decimal digits.
      if (!tryStrToInt(text_, value)) return kIllegal;
      text_ = std::to_string(value);
      return kNumber;
    }
    case '\'': {
      // A doubled quote continues the same string.
      std::string value;
      size_t n = 1;
      while (true) {
        while (p + n < in.size() && at(n) != '\'' && at(n) != '\0') value += at(n++);
        // If the text ends, or a NUL comes, before the closing quote, only the opening quote is
        // taken, as an illegal token.
        if (at(n) != '\'') return token(1, kIllegal);
        // A doubled quote adds one quote and scanning goes on: 'it''s' yields it's, and the token
        // spans all 7 characters.
        if (at(n + 1) == '\'') {
          value += '\'';
          n += 2;
          continue;
        }
        token(n + 1, kString);
        text_ = std::move(value);
        return kString;
      }
    }
    case '#': {
      size_t n = 1;
      while (p + n < in.size() && at(n) != '#' && at(n) != '\0') ++n;
      if (at(n) != '#') return token(1, kIllegal);
      token(n + 1, kNumber);
      // text_ holds both '#' signs here, so a literal shorter than 10 characters, such as #1#, is
      // passed over as a comment.
      if (text_.size() < 10) {
        skip = true;
        return kComment;
      }
      // The text between the '#' signs is read with the process format, its short date pattern set
      // to m/d/yyyy. The day number comes back as kNumber text with '.' as the decimal point.
      const FormatSettings fs = withShortDateFormat(processFormat(), "m/d/yyyy");
      const double day = strToDateTime(std::string_view(text_).substr(1, text_.size() - 2), fs);
      text_ = floatToStr(day, '.');
      return kNumber;
    }
    case '/':
      if (at(1) == '*') {
        size_t n = 2;
        while (p + n < in.size() && at(n) != '*' && at(n) != '\0') ++n;
        // A closed comment is returned as kComment, which yylex passes over.
        if (at(n) == '*' && at(n + 1) == '/') return token(n + 2, kComment);
      }
      return token(1, kSlash);
    case ',': return token(1, kComma);
    case '(': return token(1, kLParen);
    case ')': return token(1, kRParen);
    case ':': return token(1, kColon);
    case '@': return token(1, kAt);
    case '?': return token(1, kQuestion);
    case '=': return token(1, kEq);
    case '*': return token(1, kStar);
    case '^': return token(1, kCaret);
    case ' ': return token(1, kBlank);
    case '\t': return token(1, kTab);
    case '\n': return token(1, kLf);
    case '\r': return token(1, kCr);
    // Any other character, a control character or a NUL byte included, is one illegal token of
    // length 1.
    default: return token(1, kIllegal);
  }
}

}  // namespace mxesql
