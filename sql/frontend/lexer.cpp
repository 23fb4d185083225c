/*
 * Cuts statement text into numbered tokens by a longest-match scan over a character stream built
 * line by line. readLine splits the input, takeChar feeds each line's characters plus a line end
 * through the pushback stack, peek pulls characters into look_ as a rule needs them, and accept
 * keeps the matched prefix in text_ and returns the rest to the stack. yylex runs scanToken once
 * per token; scanToken dispatches on the first character and may rewrite text_ for hex numbers,
 * dates and '||'. AfterMarker and InWhere carry state from one token to the next and change how
 * later words and dates come out.
 */
#include "lexer.h"

#include <climits>
#include <unordered_map>

#include "convert_error.h"
#include "date_time.h"
#include "number_text.h"
#include "tokens.h"

namespace mxesql {
namespace {

// The keyword table in its order; the first entry of a word wins, so NUMERIC
// gives the token of FLOAT and its own number is never produced.
const std::pair<const char*, int> kKeywords[] = {
    {"SELECT", 300}, {"DISTINCT", 301}, {"TRUE", 298}, {"FALSE", 299}, {"AND", 271}, {"OR", 270},
    {"NOT", 291}, {"FROM", 302}, {"WHERE", 303}, {"ORDER", 304}, {"BY", 305}, {"ASC", 306},
    {"DESC", 307}, {"AS", 308}, {"INNER", 309}, {"OUTER", 310}, {"FULL", 311}, {"JOIN", 312},
    {"ON", 313}, {"CASCADE", 314}, {"GROUP", 315}, {"ANY", 317}, {"ALL", 318}, {"SUM", 319},
    {"AVG", 320}, {"COUNT", 321}, {"MIN", 322}, {"MAX", 323}, {"STDEV", 324}, {"BETWEEN", 278},
    {"IN", 279}, {"LIKE", 280}, {"LEFT", 325}, {"RIGHT", 326}, {"HAVING", 316}, {"LEADING", 327},
    {"TRAILING", 328}, {"BOTH", 329}, {"TRIM", 330}, {"EXTRACT", 331}, {"YEAR", 332}, {"MONTH", 333},
    {"DAY", 334}, {"HOUR", 335}, {"MINUTE", 336}, {"SECOND", 337}, {"SUBSTRING", 339}, {"DECODE", 340},
    {"FOR", 338}, {"DELETE", 341}, {"UPDATE", 342}, {"INSERT", 343}, {"INTO", 344}, {"VALUES", 345},
    {"SET", 346}, {"CAST", 347}, {"CHAR", 395}, {"VARCHAR", 348}, {"INTEGER", 349}, {"BOOLEAN", 350},
    {"DATE", 351}, {"DATETIME", 353}, {"TIME", 352}, {"FLOAT", 354}, {"NUMERIC", 354}, {"ESCAPE", 355},
    {"CREATE", 357}, {"TABLE", 358}, {"SMALLINT", 359}, {"MONEY", 360}, {"AUTOINC", 361},
    {"PRIMARY", 362}, {"KEY", 363}, {"BLOB", 364}, {"NOW", 356}, {"INDEX", 365}, {"UNIQUE", 366},
    {"DROP", 367}, {"TRANSFORM", 368}, {"PIVOT", 369}, {"UNION", 370}, {"WITH", 371}, {"IS", 372},
    {"NULL", 373}, {"MOD", 285}, {"DIV", 286}, {"SHL", 287}, {"SHR", 288}, {"ALTER", 374},
    {"COLUMN", 375}, {"ADD", 376}, {"APPEND", 377}, {"CASE", 378}, {"WHEN", 379}, {"THEN", 380},
    {"ELSE", 381}, {"END", 382}, {"PACK", 383}, {"ZAP", 384}, {"REINDEX", 385}, {"FIELDS", 388},
    {"USING", 387}, {"RANGE", 386}, {"TO", 389}, {"INT32", 390}, {"INT64", 391}, {"CURRENCY", 392},
    {"NUMERIC", 393}, {"DOUBLE", 394}, {"CHARACTER", 396}, {"MEMO", 397}, {"PICTURE", 398},
    {"LOGICAL", 399}, {"IDENTITY", 400}, {"CONTAINS", 401}, {"BEGIN", 402}, {"COMMIT", 403},
    {"TRANSACTION", 404}, {"ROLLBACK", 405}, {"DECRYPTION", 406}, {"DATABASE", 407}, {"COLLATE", 408},
    {"CYPHER", 409}, {"PASSWORD", 410}, {"ENCRYPTED", 411}, {"COMPRESSED", 412}, {"CAPTION", 413},
    {"HIDDEN", 414}, {"READONLY", 415}, {"DEFAULT", 416}, {"CHECK", 417}, {"CONSTRAINT", 418},
    {"NOCHECK", 419}, {"ENABLE", 420}, {"DISABLE", 421}, {"TRIGGER", 422}, {"BEFORE", 423},
    {"AFTER", 424}, {"PRIORITY", 425}, {"DESCRIPTION", 426}, {"CASE", 378}, {"SENSITIVE", 427},
    {"FOREIGN", 428}, {"REFERENCES", 429}, {"GUID", 430}, {"NO", 431}, {"ACTION", 432}, {"TOP", 433},
    {"PERCENT", 434}, {"LASTIDENTITY", 435},
};

// Builds the word-to-token map on the first call; the local static is initialized once, and its
// string_view keys point at the literals of kKeywords, which live for the whole program.
const std::unordered_map<std::string_view, int>& keywordMap() {
  // A static object, not a heap one: the library that holds it may be unloaded.
  static const std::unordered_map<std::string_view, int> map = [] {
    std::unordered_map<std::string_view, int> m;
    for (const auto& [word, token] : kKeywords) m.emplace(word, token);  // emplace keeps the first
    return m;
  }();
  return map;
}

// More accepting positions than this in one token overflow the runtime's match stack.
constexpr size_t kMatchStackSize = 1024;

// Any byte of 128 or above counts as a letter, so each byte of a multi-byte character can start or
// continue a name.
bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isNameChar(unsigned char c) { return isLetter(c) || isDigit(static_cast<char>(c)) || c == '_'; }

}  // namespace

// The lookup is exact and case-sensitive: "select" gives 0 and only "SELECT" gives its token, so
// callers upper-case first, as identifier() does.
int keywordToken(std::string_view upperWord) {
  const auto& map = keywordMap();
  auto it = map.find(upperWord);
  return it == map.end() ? 0 : it->second;
}

// The lexer keeps its own copy of the text; LineNumber starts at 0, and the first takeChar loads
// line one.
TqvLexer::TqvLexer(std::string input, FormatSettings settings)
    : input_(std::move(input)), settings_(std::move(settings)) {
  pushback_.reserve(256);
}

// A line ends at LF or CR LF; a lone CR stays in the line. Empty lines are not
// returned: one ended by CR LF leaves CR LF in front of the next line, one
// ended by LF alone drops what earlier empty lines left there.
bool TqvLexer::readLine(std::string& line) {
  std::string carried;
  while (inputPos_ < input_.size()) {
    size_t lf = input_.find('\n', inputPos_);
    const bool ended = lf != std::string::npos;
    if (!ended) lf = input_.size();
    size_t end = lf;
    // The end > inputPos_ test keeps an empty line from looking at the character before its start.
    const bool crlf = ended && end > inputPos_ && input_[end - 1] == '\r';
    if (crlf) --end;
    std::string_view content(input_.data() + inputPos_, end - inputPos_);
    inputPos_ = ended ? lf + 1 : lf;
    if (content.empty() && ended) {
      if (crlf) carried += "\r\n";
      else carried.clear();
      continue;
    }
    line = carried;
    line.append(content);
    return true;
  }
  // Pairs left by trailing empty CR LF lines still come back as a line of their own: for
  // "a\r\n\r\n" the second call returns "\r\n".
  if (carried.empty()) return false;
  line = carried;
  return true;
}

char TqvLexer::takeChar() {
  if (pushback_.empty()) {
    if (!readLine(CurrentLine)) return 0;
    // Leaves room for the two line-end characters, so a line and its end still fit an int32
    // length.
    if (CurrentLine.size() > static_cast<size_t>(INT32_MAX) - 2) fatal("input buffer overflow");
    ++LineNumber;
    ColumnNumber = 1;
    // The line end pushed is CR LF while more input follows and LF alone after the last line,
    // whatever ending the text had; pushing '\n' first and the line reversed puts the line's first
    // character at the back, where it is taken next.
    pushback_.push_back('\n');
    if (inputPos_ < input_.size()) pushback_.push_back('\r');
    pushback_.insert(pushback_.end(), CurrentLine.rbegin(), CurrentLine.rend());
  }
  const char c = pushback_.back();
  pushback_.pop_back();
  ++ColumnNumber;
  return c;
}

// Returns 0 at the end of the input and also when the character taken is a NUL; in both cases
// look_ stops short of i, and a NUL taken this way is kept nowhere. Lookahead reads further lines
// when needed, so a match may span line ends.
char TqvLexer::peek(size_t i) {
  while (look_.size() <= i) {
    const char c = takeChar();
    if (c == 0) return 0;
    look_ += c;
  }
  return look_[i];
}

// Characters taken past length go back in reverse, so look_[length] ends up at the back and is
// read first next time, and each one gives back its column. A length above look_.size() keeps just
// what was taken.
void TqvLexer::accept(size_t length) {
  for (size_t i = look_.size(); i > length; --i) {
    pushback_.push_back(look_[i - 1]);
    --ColumnNumber;
  }
  text_.append(look_, 0, length);
  look_.clear();
}

// The message is recorded before the throw, so ErrorOutput still holds it after the exception is
// handled.
void TqvLexer::fatal(const char* reason) {
  const std::string message = std::string("LexLib: ") + reason;
  ErrorOutput += message + "\r\n";
  throw ELexError(message);
}

size_t TqvLexer::takeNameFromPushback() {
  // The pushed-back characters always end in the line end taken with the
  // line, so a name that starts in them ends in them too. A NUL after the
  // name is left to the character match, which drops it.
  size_t rest = 0;
  for (auto it = pushback_.rbegin(); it != pushback_.rend() && isNameChar(static_cast<unsigned char>(*it)); ++it) ++rest;
  // Returns 0 unless exactly the first letter has been taken, a non-name character follows the run
  // in the pushback, and the whole name fits the match stack.
  if (look_.size() != 1 || rest == pushback_.size() || 1 + rest > kMatchStackSize) return 0;
  if (pushback_[pushback_.size() - 1 - rest] == '\0') return 0;
  // Reverse order is reading order here, so the name's characters enter look_ as they appear in
  // the line.
  look_.append(pushback_.rbegin(), pushback_.rbegin() + static_cast<std::ptrdiff_t>(rest));
  pushback_.resize(pushback_.size() - rest);
  ColumnNumber += static_cast<int32_t>(rest);
  return 1 + rest;
}

int TqvLexer::identifier() {
  // Most names are taken whole from the current line; the character by
  // character match below is the rule, and the one that reports overflow.
  size_t n = takeNameFromPushback();
  if (n == 0) {
    n = 1;
    while (isNameChar(static_cast<unsigned char>(peek(n)))) ++n;
  }
  if (n > kMatchStackSize) fatal("match stack overflow");
  accept(n);
  // No keyword is longer than 12 characters.
  char upper[16];
  int keyword = 0;
  // Words over 12 characters skip the lookup and stay identifiers; upper-casing touches ASCII a to
  // z only, so a word with any other byte never matches a keyword.
  if (text_.size() <= 12) {
    for (size_t i = 0; i < text_.size(); ++i) {
      const char c = text_[i];
      upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    keyword = keywordToken(std::string_view(upper, text_.size()));
  }
  if (keyword == 0) {
    AfterMarker = false;
    return tok::kIdent;
  }
  // InWhere changes before the marker check, so a keyword written right after ':', '@' or '?'
  // still switches it while coming out as an identifier.
  if (keyword == tok::kWhere) {
    InWhere = true;
  } else if (InWhere && (keyword == tok::kSelect || keyword == tok::kGroup || keyword == tok::kOrder ||
                         keyword == tok::kPivot)) {
    InWhere = false;
  }
  // AfterMarker is cleared only in this method, so blanks or other tokens between a marker and a
  // word do not stop the word from reading as an identifier: ": FROM" gives kIdent for FROM.
  if (AfterMarker) {
    AfterMarker = false;
    return tok::kIdent;
  }
  return keyword;
}

// Matches one token starting at look_[0]; `skip` is set for a date literal too
// short to be one, which yields no token.
int TqvLexer::scanToken(bool& skip) {
  const char c = peek(0);
  // Letters, including bytes of 128 or above, go to identifier() before any other rule.
  if (isLetter(static_cast<unsigned char>(c))) return identifier();
  auto digitsFrom = [&](size_t i) {
    while (isDigit(peek(i))) ++i;
    return i;
  };
  auto number = [&](size_t length, int token) {
    // The length is checked before accepting, so an overlong number raises the error instead of
    // becoming a token.
    if (length > kMatchStackSize) fatal("match stack overflow");
    accept(length);
    return token;
  };
  switch (c) {
    case '/':
      if (peek(1) == '*') {
        size_t i = 2;
        while (peek(i) != 0 && peek(i) != '*') ++i;
        if (peek(i) == '*' && peek(i + 1) == '/') return accept(i + 2), tok::kComment;
      }
      return accept(1), tok::kSlash;
    case '[': {
      size_t comment = 0, ident = 0;
      if (peek(1) == '*') {
        size_t i = 2;
        while (peek(i) != 0 && peek(i) != '*') ++i;
        if (peek(i) == '*' && peek(i + 1) == ']') comment = i + 2;
      }
      size_t i = 1;
      while (peek(i) != 0 && peek(i) != '[' && peek(i) != ']') ++i;
      if (peek(i) == ']') ident = i + 1;
      // When both rules match, the comment wins on equal length: "[*x*]" is five characters either
      // way and comes out as a comment.
      if (comment != 0 && comment >= ident) return accept(comment), tok::kComment;
      // The identifier text keeps both brackets, and the bracketed name may not hold '['.
      if (ident != 0) return accept(ident), tok::kIdent;
      return accept(1), tok::kIllegal;
    }
    case '+':
    case '-':
      if (isDigit(peek(1))) {
        const size_t n = digitsFrom(1);
        // A sign takes a fraction only with a digit after the dot and never an exponent: "-1.5" is
        // kNumber, while "-1." is kSInt "-1" followed by a dot.
        if (peek(n) == '.' && isDigit(peek(n + 1))) return number(digitsFrom(n + 1), tok::kNumber);
        return number(n, tok::kSInt);
      }
      return accept(1), c == '+' ? tok::kPlus : tok::kMinus;
    case '.':
      if (isDigit(peek(1))) {
        size_t n = digitsFrom(1);
        // An exponent needs an explicit sign: ".5e+3" is one number, while ".5e3" is ".5" followed
        // by the name "e3".
        if ((peek(n) == 'E' || peek(n) == 'e') && (peek(n + 1) == '+' || peek(n + 1) == '-') && isDigit(peek(n + 2)))
          n = digitsFrom(n + 2);
        return number(n, tok::kNumber);
      }
      return accept(1), tok::kDot;
    case '$': {
      const size_t n = [&] {
        size_t i = 1;
        while (isHexDigit(peek(i))) ++i;
        return i;
      }();
      if (n == 1) return accept(1), tok::kIllegal;
      if (n > kMatchStackSize) fatal("match stack overflow");
      accept(n);
      size_t first = 1;
      while (first + 1 < text_.size() && text_[first] == '0') ++first;
      // Over eight significant digits the token is illegal and text_ keeps the hex text as read.
      if (text_.size() - first > 8) return tok::kIllegal;
      uint32_t value = 0;
      for (size_t i = first; i < text_.size(); ++i) {
        const char h = text_[i];
        value = value * 16 + static_cast<uint32_t>(isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
      }
      // The value is printed as a signed 32-bit number: "$1F" gives "31" and "$FFFFFFFF" gives
      // "-1".
      text_ = std::to_string(static_cast<int32_t>(value));
      return tok::kNumber;
    }
    case '\'': {
      // A doubled quote right after a string continues the same token.
      size_t start = 0;
      // Each doubled quote makes its second quote the opening of the next segment: 'it''s' scans
      // to the quote at 3, sees another at 4, resumes there, and ends as the string 'it''s' with
      // quotes and doubling kept.
      while (true) {
        size_t i = start + 1;
        while (peek(i) != 0 && peek(i) != '\'') ++i;
        if (peek(i) != '\'') {
          if (start == 0) return accept(1), tok::kIllegal;
          // Unterminated after a doubled quote, the illegal token covers the text through that
          // doubled quote, e.g. 'ab'' out of 'ab''cd.
          return accept(start + 1), tok::kIllegal;
        }
        if (peek(i + 1) != '\'') return accept(i + 1), tok::kString;
        start = i + 1;
      }
    }
    case '#': {
      size_t i = 1;
      while (peek(i) != 0 && peek(i) != '#') ++i;
      // Without a closing '#', only the '#' itself is taken, as an illegal token.
      if (peek(i) != '#') return accept(1), tok::kIllegal;
      accept(i + 1);
      // A literal under ten characters with both '#' marks, e.g. "#1/2/03#", is consumed and
      // dropped, and yylex scans on.
      if (text_.size() < 10) {
        skip = true;
        return 0;
      }
      const FormatSettings fs = withShortDateFormat(settings_, DateFormat.empty() ? "m/d/yyyy" : DateFormat);
      // Only the text between the '#' marks is parsed.
      const double value = strToDateTime(std::string_view(text_).substr(1, text_.size() - 2), fs);
      text_ = floatToStr(value, settings_.decimalSeparator);
      // Inside a WHERE clause the number is wrapped as DummyDate(...) text; elsewhere it is the
      // bare number written with the settings' decimal separator.
      if (InWhere) text_ = "DummyDate(" + text_ + ")";
      return tok::kNumber;
    }
    case '|':
      if (peek(1) == '|') {
        accept(2);
        text_.assign(1, '+');  // "||" reads as "+"
        return tok::kPlus;
      }
      return accept(1), tok::kIllegal;
    case '<':
      if (peek(1) == '>') return accept(2), tok::kNe;
      if (peek(1) == '=') return accept(2), tok::kLe;
      return accept(1), tok::kLt;
    case '>':
      if (peek(1) == '=') return accept(2), tok::kGe;
      return accept(1), tok::kGt;
    // Each marker arms AfterMarker for the next word.
    case ':': AfterMarker = true; return accept(1), tok::kColon;
    case '@': AfterMarker = true; return accept(1), tok::kAt;
    case '?': AfterMarker = true; return accept(1), tok::kQuestion;
    case ',': return accept(1), tok::kComma;
    case '(': return accept(1), tok::kLParen;
    case ')': return accept(1), tok::kRParen;
    case ';': return accept(1), tok::kSemicolon;
    case '=': return accept(1), tok::kEq;
    case '*': return accept(1), tok::kStar;
    case '^': return accept(1), tok::kCaret;
    // Only one blank per token; SkipBlanks can pass a run of them at once.
    case ' ': return accept(1), tok::kBlank;
    case '\n': return accept(1), tok::kLf;
    case '\r': return accept(1), tok::kCr;
    case '\t': return accept(1), tok::kTab;
    default:
      break;
  }
  // Unsigned digits take a dot even with nothing after it: "5." is one kNumber, while "5" alone is
  // kUInt.
  if (isDigit(c)) {
    const size_t n = digitsFrom(1);
    if (peek(n) == '.') return number(digitsFrom(n + 1), tok::kNumber);
    return number(n, tok::kUInt);
  }
  return accept(1), tok::kIllegal;
}

void TqvLexer::SkipBlanks() {
  // Acts only between tokens, when nothing is held in look_, and only within the pushed-back
  // current line, so it never reads a new line and leaves text_ and TokenLength as they were.
  if (!look_.empty()) return;
  while (!pushback_.empty() && pushback_.back() == ' ') {
    pushback_.pop_back();
    ++ColumnNumber;
  }
}

int TqvLexer::yylex() {
  while (true) {
    text_.clear();
    look_.clear();
    // A 0 means either the end of the input or a NUL at the start of the token; both end the token
    // stream.
    if (peek(0) == 0) {
      look_.clear();
      TokenLength = 0;
      return tok::kEnd;
    }
    bool skip = false;
    const int token = scanToken(skip);
    // TokenLength is the length of text_ after any rewrite, so for a hex or date literal it counts
    // the produced characters, not the source ones.
    TokenLength = static_cast<int32_t>(text_.size());
    // A skipped date literal restarts the loop with cleared buffers.
    if (!skip) return token;
  }
}

}  // namespace mxesql
