/*
 * Helps turn statements into engine text: it rewrites DummyBoolean and DummyDate markers, builds
 * byte-sortable index keys from a record's fields, quotes identifiers, converts hex and GUID
 * texts, and provides small text and file helpers. Marker rewriting goes through
 * RewriteOutsideLiterals and SkipStringLiteral so that quoted literals stay untouched, while
 * ConvertDummyDates scans the whole text. An index key is made by resolving field names once with
 * ResolveIndexKey and then appending one sortable part per field for each record through
 * appendKeyPart. No function keeps mutable state between calls.
 */
#include "sql_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "os/code_page.h"
#include "convert_error.h"
#include "date_time.h"
#include "number_text.h"

namespace mxesql {
namespace {

std::string replaceEvery(const std::string& text, const std::string& what, const std::string& with) {
  // An empty search text would match at every position without advancing, so the text is returned
  // as it is.
  if (what.empty()) return text;
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t at = text.find(what, pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    out += with;
    // Scanning resumes after the match, so matches never overlap and the inserted text is never
    // searched: "aaa" with "aa" replaced by "b" gives "ba".
    pos = at + what.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// Only the low four bits are used, so hexDigit(b >> 4) and hexDigit(b) give the two digits of a
// byte.
char hexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }

// Numbers in a key are a sign byte and their padded digits: negative numbers
// get '-' and their digits complemented so that a larger magnitude sorts
// lower, non-negative ones get '0', which sorts after '-'. The digits are
// written into a buffer on the stack and appended to the key once.
void appendSortableNumber(std::string& key, const char* digits, size_t length, bool negative) {
  // at is the first digit after the sign byte, so complementing starts there. For example, -12
  // padded to "0000000012" becomes "-9999999987", which sorts below -3's "-9999999996".
  const size_t at = key.size() + 1;
  key.push_back(negative ? '-' : '0');
  key.append(digits, length);
  if (negative) {
    for (size_t i = at; i < key.size(); ++i)
      if (key[i] >= '0' && key[i] <= '9') key[i] = static_cast<char>('9' - (key[i] - '0'));
  }
}

// The digits of v padded with zeros to `width` characters, at `out`; their count.
size_t paddedUnsigned(uint64_t v, int width, char* out) {
  char digits[24];
  // A uint64_t has at most 20 digits, so the 24-byte buffer always suffices. A number longer than
  // width is not cut: 42 with width 10 gives "0000000042".
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  const size_t count = static_cast<size_t>(end - digits);
  const size_t zeros = count < static_cast<size_t>(width) ? static_cast<size_t>(width) - count : 0;
  std::memset(out, '0', zeros);
  std::memcpy(out + zeros, digits, count);
  return zeros + count;
}

// |value| as "<intDigits>.<fracDigits>" at `out` (room for intDigits +
// fracDigits + 2), clamped to what fits the width; written with to_chars so
// that no locale can change the decimal point. Its length. (Whole numbers
// below 10^15 take appendWholeNumberKey instead.)
size_t paddedFixed(double magnitude, int intDigits, int fracDigits, char* out) {
  const double limit = std::pow(10.0, intDigits);
  // Values at or above 10^intDigits, and NaN (which fails every comparison), become the largest
  // double below that limit.
  if (!(magnitude < limit)) magnitude = std::nextafter(limit, 0.0);
  char buf[128];
  const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, fracDigits);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  const size_t point = text.find('.');
  const size_t whole = point == std::string_view::npos ? text.size() : point;
  const size_t zeros = whole < static_cast<size_t>(intDigits) ? static_cast<size_t>(intDigits) - whole : 0;
  // When rounding leaves more characters than intDigits + 1 + fracDigits, the part is written as
  // all nines of that width.
  if (zeros + text.size() > static_cast<size_t>(intDigits + 1 + fracDigits)) {
    std::memset(out, '9', static_cast<size_t>(intDigits));
    out[intDigits] = '.';
    std::memset(out + intDigits + 1, '9', static_cast<size_t>(fracDigits));
    return static_cast<size_t>(intDigits + 1 + fracDigits);
  }
  std::memset(out, '0', zeros);
  std::memcpy(out + zeros, text.data(), text.size());
  // For example, 3.5 with 15 and 15 digits gives "000000000000003.500000000000000", which is 31
  // characters.
  return zeros + text.size();
}

// The key of a float field's whole number below 10^15, as appendSortableNumber
// writes paddedFixed's text of it with 15 and 15 digits, in one pass: the key
// of every record of a join or memory index over a whole-number field.
void appendWholeNumberKey(std::string& key, uint64_t magnitude, bool negative) {
  constexpr size_t kWhole = 15, kFraction = 15;
  const size_t at = key.size();
  // For a negative number, prefilling with '9' gives zero digits their complement up front, so the
  // loop only writes digits that are not zero. -12 gives "-999999999999987.999999999999999" and 12
  // gives "0000000000000012.000000000000000".
  key.append(1 + kWhole + 1 + kFraction, negative ? '9' : '0');
  char* text = key.data() + at;
  text[0] = negative ? '-' : '0';
  // A magnitude below 10^15 has at most 15 digits, so the loop stays inside the whole-number part.
  for (size_t i = kWhole; i > 0 && magnitude != 0; --i, magnitude /= 10) {
    const char digit = static_cast<char>(magnitude % 10);
    text[i] = static_cast<char>(negative ? '9' - digit : '0' + digit);
  }
  text[1 + kWhole] = '.';
}

void appendKeyPart(IndexKeySource& source, IndexKeyField key, std::string& out) {
  const int32_t field = key.Number;
  // The longest part written here is the 31-character fixed float text, well within 128.
  char digits[128];
  switch (key.Type) {
    case 'C':
    case 'V':
    case 'M':
      out += source.KeyAsString(field);
      return;
    case 'N':
    case 'E':
    case 'F': {
      const double v = source.KeyAsFloat(field);
      const double magnitude = std::fabs(v);
      // A magnitude equal to its truncation is whole and takes the fast path; NaN fails the first
      // test and goes to paddedFixed.
      if (magnitude < 1e15 && magnitude == static_cast<double>(static_cast<uint64_t>(magnitude)))
        appendWholeNumberKey(out, static_cast<uint64_t>(magnitude), v < 0);
      else
        appendSortableNumber(out, digits, paddedFixed(magnitude, 15, 15, digits), v < 0);
      return;
    }
    case 'I': {
      const int64_t v = source.KeyAsInteger(field);
      // v is 64-bit, so negating the lowest int32_t does not overflow, and 10 digits hold every
      // int32_t magnitude.
      appendSortableNumber(out, digits, paddedUnsigned(static_cast<uint64_t>(v < 0 ? -v : v), 10, digits), v < 0);
      return;
    }
    case 'Y': {
      const int64_t v = source.KeyAsCurrency(field);
      // Negating in unsigned arithmetic also covers the lowest int64_t.
      const uint64_t mag = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      size_t length = paddedUnsigned(mag / 10000, 15, digits);
      digits[length++] = '.';
      // The value is scaled by 10000, so 123456 gives the digits "000000000000012.3456".
      length += paddedUnsigned(mag % 10000, 4, digits + length);
      appendSortableNumber(out, digits, length, v < 0);
      return;
    }
    case 'U': {
      const int64_t v = source.KeyAsLargeInt(field);
      const uint64_t mag = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      appendSortableNumber(out, digits, paddedUnsigned(mag, 20, digits), v < 0);
      return;
    }
    case 'D':
      // Year, month and day digits in that order sort bytewise in date order.
      out += formatDateTime("yyyymmdd", source.KeyAsDateTime(field));
      return;
    case 'T':
      out += formatDateTime("yyyymmddhhnnsszzz", source.KeyAsDateTime(field));
      return;
    case 'G':
      out += GuidToString(source.KeyAsGuid(field));
      return;
    default:
      // An unresolved field (type ' ') also lands here, so it adds nothing.
      return;  // logical and other fields do not order the key
  }
}

}  // namespace

// at is the opening quote. For example, "'it''s' x" with at 0 gives 7, and a literal with no
// closing quote runs to the end of the text.
size_t SkipStringLiteral(const std::string& text, size_t at) {
  size_t i = at + 1;
  while (i < text.size()) {
    if (text[i] != '\'') {
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\'') {
      i += 2;  // a doubled quote stays inside the literal
      continue;
    }
    return i + 1;
  }
  return text.size();
}

namespace {

bool startsWithIgnoringCase(const std::string& text, size_t at, std::string_view prefix) {
  // The subtraction is unsigned, so at must not exceed text.size(); RewriteOutsideLiterals only
  // passes positions inside the text.
  if (text.size() - at < prefix.size()) return false;
  return os::equalsIgnoringCase(std::string_view(text).substr(at, prefix.size()), prefix);
}

}  // namespace

bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view upperAscii) {
  if (upperAscii.empty()) return true;
  if (text.size() < upperAscii.size()) return false;
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
  // Every text of a statement is searched for the markers, and most have
  // none: the first letter is looked for alone, the rest only where it is.
  const char first = upperAscii[0];
  // A letter is found in either case by one mask: only it and its lower
  // case have these bits.
  const bool letter = first >= 'A' && first <= 'Z';
  // This is the last start position where the pattern still fits; the size check above keeps the
  // unsigned subtraction from wrapping.
  const size_t last = text.size() - upperAscii.size();
  for (size_t at = 0; at <= last; ++at) {
    if (letter ? (text[at] & ~0x20) != first : fold(text[at]) != first) continue;
    size_t i = 1;
    while (i < upperAscii.size() && fold(text[at + i]) == upperAscii[i]) ++i;
    if (i == upperAscii.size()) return true;
  }
  return false;
}

std::string ReplaceDummyBoolean(const std::string& text) {
  // This case-sensitive pre-check skips the copy for the many texts without the marker.
  if (text.find("DummyBoolean(") == std::string::npos) return text;
  return RewriteOutsideLiterals(text, [](const std::string& t, size_t at, std::string& out) -> size_t {
    for (const std::string_view marker : {std::string_view("DummyBoolean(True)"), std::string_view("DummyBoolean(False)")}) {
      if (t.compare(at, marker.size(), marker) != 0) continue;
      // Offset 13 skips "DummyBoolean(", and dropping 14 characters in total also removes ")", so
      // DummyBoolean(True) becomes True.
      out += marker.substr(13, marker.size() - 14);
      return marker.size();
    }
    return 0;
  });
}

std::string StripDummyDate(const std::string& text) {
  if (!ContainsIgnoringAsciiCase(text, "DUMMYDATE(")) return text;
  return RewriteOutsideLiterals(text, [](const std::string& t, size_t at, std::string& out) -> size_t {
    if (!startsWithIgnoringCase(t, at, "DUMMYDATE(")) return 0;
    // Offset 10 is the length of "DUMMYDATE(". What lies between the marker and the next ')' is
    // kept, so "x > DummyDate(45000)" becomes "x > 45000". An unclosed marker keeps the rest of
    // the text.
    const size_t close = t.find(')', at + 10);
    if (close == std::string::npos) {
      out.append(t, at + 10, std::string::npos);
      return t.size() - at;
    }
    out.append(t, at + 10, close - at - 10);
    return close + 1 - at;
  });
}

std::string FormatDatePattern(bool fourDigitYear, const FormatSettings& fs) {
  // find returns first occurrences, so only the position of each letter's first use decides the
  // order.
  const std::string format = os::toUpper(fs.intlShortDate.substr(0, 31));
  const size_t m = format.find('M'), d = format.find('D'), y = format.find('Y');
  if (m == std::string::npos || d == std::string::npos || y == std::string::npos) return "MM/DD/YY";
  std::string sep;
  // The separator is the character before D, or before M when D comes first. "dd.MM.yyyy" gives
  // "." and, after sorting by position, "DD.MM.CCYY".
  if (d > 0) sep = format.substr(d - 1, 1);
  else if (m > 0) sep = format.substr(m - 1, 1);
  struct Element {
    size_t at;
    std::string text;
  } elements[] = {{m, "MM"}, {d, "DD"}, {y, fourDigitYear ? "CCYY" : "YY"}};
  std::sort(std::begin(elements), std::end(elements), [](const Element& a, const Element& b) { return a.at < b.at; });
  return elements[0].text + sep + elements[1].text + sep + elements[2].text;
}

std::string ConvertDummyDates(const std::string& input, const FormatSettings& fs) {
  std::string text = ReplaceDummyBoolean(input);
  while (true) {
    // This search is case-sensitive and does not skip literals. Each pass replaces every copy of
    // the same marker, so the loop ends once no complete marker is left; an unclosed one stops it.
    const size_t at = text.find("DummyDate(");
    if (at == std::string::npos) break;
    const size_t close = text.find(')', at);
    if (close == std::string::npos) break;
    const std::string marker = text.substr(at, close - at + 1);
    // The number is read with '.' as its decimal separator, whatever the locale.
    const double value = strToFloat(text.substr(at + 10, close - at - 10), '.');
    if (value == 0) {
      text = replaceEvery(text, marker, "CTOD('12/30/1899')");
      continue;
    }
    std::string pattern = FormatDatePattern(true, fs);
    for (char& c : pattern)
      if (c == 'C') c = 'Y';
    const FormatSettings dateFs = withShortDateFormat(fs, pattern);
    text = replaceEvery(text, marker, "'" + dateTimeToStr(value, dateFs) + "'");
  }
  return text;
}

std::vector<IndexKeyField> ResolveIndexKey(IndexKeySource& source, const std::vector<std::string>& fieldNames) {
  std::vector<IndexKeyField> fields;
  fields.reserve(fieldNames.size());
  for (const std::string& name : fieldNames) {
    IndexKeyField field;
    field.Number = source.KeyFieldNumber(name);
    // The type is only asked for a found field; an unknown name keeps -1 and ' ', and
    // appendKeyPart adds nothing for it.
    if (field.Number >= 0) field.Type = source.KeyFieldType(field.Number);
    fields.push_back(field);
  }
  return fields;
}

void IndexKeyTextInto(IndexKeySource& source, const std::vector<IndexKeyField>& fields, std::string& key) {
  // clear keeps the string's capacity, so a run of keys reuses one allocation.
  key.clear();
  for (const IndexKeyField& field : fields) appendKeyPart(source, field, key);
}

std::string IndexKeyText(IndexKeySource& source, const std::vector<IndexKeyField>& fields) {
  std::string key;
  IndexKeyTextInto(source, fields, key);
  return key;
}

std::string IndexKeyText(IndexKeySource& source, const std::vector<std::string>& fieldNames) {
  return IndexKeyText(source, ResolveIndexKey(source, fieldNames));
}

int32_t CalcIndexKeyLength(IndexKeySource& source, const std::vector<std::string>& fieldNames) {
  // The full key of the current record is built just to measure it, so string fields make the
  // length depend on the record.
  return static_cast<int32_t>(IndexKeyText(source, fieldNames).size());
}

void BuildIndexKey(IndexKeySource& source, const std::vector<std::string>& fieldNames, char* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0) return;
  const std::string key = IndexKeyText(source, fieldNames);
  // A longer key is cut to length; a shorter one is zero-filled, so a 5-byte key in 8 bytes gets 3
  // zero bytes.
  const size_t n = std::min(key.size(), static_cast<size_t>(length));
  std::memcpy(buffer, key.data(), n);
  std::memset(buffer + n, 0, static_cast<size_t>(length) - n);
}

std::string ReplaceAll(const std::string& text, const std::string& oldText, const std::string& newText) {
  // This test ignores case, so replacing "abc" with "ABC" leaves the text as it is.
  if (os::equalsIgnoringCase(oldText, newText)) return text;
  // One pass: a new text that contains the old one is not replaced again.
  return replaceEvery(text, oldText, newText);
}

std::string Unquote(const std::string& text) {
  auto quote = [](char c) { return c == '\'' || c == '"'; };
  // Either quote character counts at each end, independently of the other end.
  if (text.size() >= 2 && quote(text.front()) && quote(text.back())) return text.substr(1, text.size() - 2);
  return text;
}

std::string StripBrackets(const std::string& name) { return std::string(StripBracketsView(name)); }

std::string_view StripBracketsView(std::string_view name) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') return name.substr(1, name.size() - 2);
  return name;
}

namespace {

// True when `name`, of ASCII letters, digits and '_' only, is a keyword of
// the expression grammar in any letter case. Keywords are grouped by length,
// so a name is compared with a few at most, and only when a keyword of its
// length starts with its first letter.
bool isExpressionKeyword(std::string_view name) {
  // Index i holds the keywords of length i, separated by one space, so each keyword starts at a
  // multiple of i + 1. Lengths 0 and 1 have none.
  static constexpr std::string_view kKeywordsOfLength[] = {
      "", "", "OR IN IF AS", "AND XOR NOT MOD SHL SHR DIV END", "TRUE LIKE CASE WHEN THEN ELSE CAST NULL",
      "FALSE FLOAT", "STRING ESCAPE", "INTEGER BOOLEAN BETWEEN"};
  // Per length, a bit for each letter some keyword of that length starts with.
  static constexpr auto kFirstLetters = [] {
    std::array<uint32_t, std::size(kKeywordsOfLength)> letters{};
    for (size_t length = 2; length < letters.size(); ++length)
      for (size_t at = 0; at < kKeywordsOfLength[length].size(); at += length + 1)
        letters[length] |= uint32_t{1} << (kKeywordsOfLength[length][at] - 'A');
    return letters;
  }();
  // Names of 8 or more characters are never keywords; this also keeps upper, of 8 bytes, large
  // enough. name must not be empty, which its caller ensures.
  if (name.size() >= std::size(kKeywordsOfLength)) return false;
  const char first = name[0] >= 'a' && name[0] <= 'z' ? char(name[0] - 32) : name[0];
  if (first < 'A' || first > 'Z' || (kFirstLetters[name.size()] & (uint32_t{1} << (first - 'A'))) == 0) return false;
  char upper[std::size(kKeywordsOfLength)];
  for (size_t i = 0; i < name.size(); ++i) upper[i] = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 32) : name[i];
  const std::string_view folded(upper, name.size());
  const std::string_view keywords = kKeywordsOfLength[name.size()];
  // For example, "div" has length 3, its first letter D has its bit set by DIV, and "DIV" matches
  // at offset 24.
  for (size_t at = 0; at < keywords.size(); at += name.size() + 1)
    if (keywords[at] == folded[0] && keywords.substr(at, name.size()) == folded) return true;
  return false;
}

}  // namespace

std::string QuoteIdentifier(const std::string& name) {
  std::string out;
  AppendQuotedIdentifier(out, name);
  return out;
}

void AppendQuotedIdentifier(std::string& out, std::string_view name) {
  if (name.empty()) return;
  // An already bracketed name is copied as it is.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    out += name;
    return;
  }
  // Every column of every statement is written here: one pass over the
  // name, and only a name of plain ASCII letters can be a keyword.
  bool plain = !(name[0] >= '0' && name[0] <= '9');
  for (size_t i = 0; plain && i < name.size(); ++i) {
    const char c = name[i];
    // c | 0x20 folds an upper-case ASCII letter to lower case; no other byte maps into 'a'..'z'.
    // For example, "Price_1" stays bare, while "1st", "order date" and "Mod" get brackets.
    plain = ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '_';
  }
  if (plain && !isExpressionKeyword(name)) {
    out.append(name);
    return;
  }
  const size_t at = out.size();
  // The buffer is grown once, then the brackets and name are written in place.
  out.resize(at + name.size() + 2);
  out[at] = '[';
  name.copy(out.data() + at + 1, name.size());
  out.back() = ']';
}

std::string RemoveQuotes(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\'' && c != '"') out += c;
  return out;
}

std::string PadRight(const std::string& text, int32_t width, char fill) {
  std::string out = text;
  // Longer texts are never cut, and a width of zero or less leaves the text unchanged.
  if (width > 0 && out.size() < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - out.size(), fill);
  return out;
}

std::string YesNo(bool flag) { return flag ? "Y" : "N"; }

// A text shorter than two characters gives an empty string.
std::string stripEnds(const std::string& text) { return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string(); }

std::string trimBlanks(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

std::string FileTitle(const std::string& path) {
  // Only '/' separates folders, and the dot is looked for in the name alone, so "/a.d/b.tar.gz"
  // gives "b.tar".
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string TempFileName(const std::string& prefix) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  // When the system's temporary folder cannot be found, /tmp is used.
  if (ec) folder = "/tmp";
  std::string pattern = (folder / (prefix + "XXXXXX")).string();
  // mkstemp replaces XXXXXX in place with a unique suffix.
  const int fd = mkstemp(pattern.data());  // creates the file with mode 0600
  if (fd < 0) return {};
  // The descriptor is closed, but the empty file stays for the caller to use and remove. An empty
  // name means mkstemp failed.
  close(fd);
  return pattern;
}

int FieldTypeToExprType(int fieldType) {
  switch (fieldType) {
    case 2: return 5;
    case 3: return 4;
    case 4: return 1;
    case 5: return 2;
    case 6: return 6;
    case 7:
    case 8: return 3;
    case 13: return 7;
    // Any field type not listed maps to 0.
    default: return 0;
  }
}

double StodDate(const std::string& text) {
  const std::string_view t(text);
  const int32_t year = strToInt(t.substr(0, 4));
  // Clamping the start keeps substr from throwing on a short text; the month and day parts are
  // then shorter or empty.
  const int32_t month = strToInt(t.substr(std::min<size_t>(4, t.size()), 2));
  const int32_t day = strToInt(t.substr(std::min<size_t>(6, t.size()), 2));
  const auto date = encodeDate(year, month, day);
  if (!date) throw EConvertError("Invalid argument to date encode");
  return *date;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw EGeneralError(std::string(1, c) + " is not a hex digit");
}

int32_t HexToInt(const std::string& text) {
  uint32_t value = 0;
  // value is unsigned, so more than 8 digits keep only the low 32 bits: "FFFFFFFF" gives -1, and
  // an empty text gives 0.
  for (char c : os::toUpper(text)) value = value * 16 + static_cast<uint32_t>(HexDigitValue(c));
  return static_cast<int32_t>(value);
}

std::string StrToHexLiteral(const std::string& bytes) {
  // Two upper-case digits per byte between "<0x" and ">": the bytes 0x41 0x42 give "<0x4142>".
  std::string out = "<0x";
  for (unsigned char b : bytes) {
    out += hexDigit(b >> 4);
    out += hexDigit(b);
  }
  return out + ">";
}

std::string HexLiteralToStr(const std::string& text) {
  if (text.size() < 4) return {};
  // This is the inverse of StrToHexLiteral: it skips the 3-character prefix and 1-character
  // suffix. "<0x4142>" gives 2 bytes, and an odd digit count drops the last digit.
  const size_t count = (text.size() - 4) / 2;
  std::string out;
  for (size_t i = 0; i < count; ++i)
    out += static_cast<char>(HexDigitValue(text[3 + 2 * i]) * 16 + HexDigitValue(text[4 + 2 * i]));
  return out;
}

TGuid StringToGuid(const std::string& text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  // fail is declared to return TGuid so that "return fail()" compiles, though it always throws.
  const auto fail = [&]() -> TGuid { throw EConvertError("'" + text + "' is not a valid GUID value"); };
  if (text.size() != 38) return fail();
  for (size_t i = 0; i < 38; ++i) {
    if (kShape[i] == 'X') {
      const char c = text[i];
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return fail();
    } else if (text[i] != kShape[i]) {
      return fail();
    }
  }
  // The shape was checked above, so HexDigitValue cannot throw here.
  auto hex = [&](size_t at, size_t digits) {
    uint32_t v = 0;
    for (size_t i = 0; i < digits; ++i) v = v * 16 + static_cast<uint32_t>(HexDigitValue(text[at + i]));
    return v;
  };
  TGuid g{};
  const uint32_t d1 = hex(1, 8);
  const uint32_t d2 = hex(10, 4), d3 = hex(15, 4);
  // The first three groups are stored low byte first and the last two in text order.
  // "{00112233-4455-6677-8899-AABBCCDDEEFF}" gives 33 22 11 00, 55 44, 77 66, then 88 99 AA BB CC
  // DD EE FF.
  for (int i = 0; i < 4; ++i) g[i] = static_cast<uint8_t>(d1 >> (8 * i));
  g[4] = static_cast<uint8_t>(d2), g[5] = static_cast<uint8_t>(d2 >> 8);
  g[6] = static_cast<uint8_t>(d3), g[7] = static_cast<uint8_t>(d3 >> 8);
  g[8] = static_cast<uint8_t>(hex(20, 2)), g[9] = static_cast<uint8_t>(hex(22, 2));
  for (int i = 0; i < 6; ++i) g[10 + i] = static_cast<uint8_t>(hex(25 + 2 * i, 2));
  return g;
}

std::string GuidToString(const TGuid& g) {
  std::string out = "{";
  auto put = [&](uint8_t b) {
    out += hexDigit(b >> 4);
    out += hexDigit(b);
  };
  // This undoes StringToGuid's byte order and writes upper-case digits, so an upper-case text
  // comes back unchanged.
  for (int i = 3; i >= 0; --i) put(g[i]);
  out += '-';
  put(g[5]), put(g[4]);
  out += '-';
  put(g[7]), put(g[6]);
  out += '-';
  put(g[8]), put(g[9]);
  out += '-';
  for (int i = 10; i < 16; ++i) put(g[i]);
  return out + "}";
}

TGuid StrToGuidDef(const std::string& text) {
  std::string t = text;
  // A bare 36-character GUID gets its braces added.
  if (t.size() == 36 && t.find('{') == std::string::npos) t = "{" + t + "}";
  try {
    return StringToGuid(t);
  } catch (const EConvertError&) {
    // Any invalid text gives a value-initialised GUID instead of an error.
    return TGuid{};
  }
}

}  // namespace mxesql
