// Small routines shared by the SQL engine: rewriting the DummyDate and
// DummyBoolean markers for engine filters, sortable key texts of records,
// hexadecimal and GUID texts, identifier quoting and text helpers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "format_settings.h"

namespace mxesql {

using TGuid = std::array<uint8_t, 16>;  // in memory order: 32-bit, 16-bit, 16-bit (little-endian), 8 bytes

// Marker rewriting. Statement text is rewritten token by token: a quoted
// literal ('...' with '' inside) is copied unchanged, so stored or typed
// values never turn into markers, names or operators.
// The position after the literal that starts with the quote at `at`.
size_t SkipStringLiteral(const std::string& text, size_t at);
// Copies `text`, letting `rewrite` (text, position, out) replace what starts
// at a position outside literals: it appends its replacement to `out` and
// returns how many characters it consumed, or 0 to keep the character.
// A template: every statement's texts go through it, and the call of the
// rewrite per character is inlined instead of made through a std::function.
template <typename Rewrite>
std::string RewriteOutsideLiterals(const std::string& text, Rewrite&& rewrite) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'') {
      const size_t end = SkipStringLiteral(text, i);
      out.append(text, i, end - i);
      i = end;
      continue;
    }
    const size_t used = rewrite(text, i, out);
    if (used > 0) {
      i += used;
      continue;
    }
    out += text[i++];
  }
  return out;
}
// True when `upperAscii` (upper-case ASCII letters and punctuation) occurs in
// `text` in any letter case: no other byte folds to an ASCII letter.
bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view upperAscii);
std::string ReplaceDummyBoolean(const std::string& text);
std::string StripDummyDate(const std::string& text);
// The WHERE text in the form the core engine's filter accepts: booleans
// written out, each DummyDate(n) as a quoted date in the locale's pattern.
std::string ConvertDummyDates(const std::string& text, const FormatSettings& fs);
// The [intl] short date order as a pattern such as "MM/DD/CCYY" or "DD.MM.YY".
std::string FormatDatePattern(bool fourDigitYear, const FormatSettings& fs);

// The values of a record's fields, as index keys need them. A field is named
// once and read by its number for every key after that: a memory index or a
// join makes a key per record, and a lookup by name per key was most of it.
class IndexKeySource {
 public:
  virtual ~IndexKeySource() = default;
  // The number of the field named `field` in any letter case; -1 for none.
  virtual int32_t KeyFieldNumber(const std::string& field) const = 0;
  // 'C', 'V', 'N', 'E', 'F', 'I', 'Y', 'U', 'M', 'D', 'T', 'G', 'L' ...
  virtual char KeyFieldType(int32_t field) = 0;
  virtual std::string KeyAsString(int32_t field) = 0;
  virtual double KeyAsFloat(int32_t field) = 0;
  virtual int32_t KeyAsInteger(int32_t field) = 0;
  virtual int64_t KeyAsLargeInt(int32_t field) = 0;
  virtual int64_t KeyAsCurrency(int32_t field) = 0;  // scaled by 10000
  virtual double KeyAsDateTime(int32_t field) = 0;
  virtual TGuid KeyAsGuid(int32_t field) = 0;
};

// A key field as one source knows it. A name the source does not have keeps
// number -1 and type ' ', and adds nothing to a key.
struct IndexKeyField {
  int32_t Number = -1;
  char Type = ' ';
};
std::vector<IndexKeyField> ResolveIndexKey(IndexKeySource& source, const std::vector<std::string>& fieldNames);

// The key text of the current record for the fields, in their order. Numbers
// are written so that byte order is numeric order, negative numbers included.
std::string IndexKeyText(IndexKeySource& source, const std::vector<IndexKeyField>& fields);
// The same into `key`, whose storage a run of keys reuses.
void IndexKeyTextInto(IndexKeySource& source, const std::vector<IndexKeyField>& fields, std::string& key);
std::string IndexKeyText(IndexKeySource& source, const std::vector<std::string>& fieldNames);
int32_t CalcIndexKeyLength(IndexKeySource& source, const std::vector<std::string>& fieldNames);
// Copies exactly `length` bytes of the key into `buffer`, zero-padded.
void BuildIndexKey(IndexKeySource& source, const std::vector<std::string>& fieldNames, char* buffer, int32_t length);

// Text helpers.
// Replaces every occurrence of `oldText` in one pass; nothing when the two are
// equal ignoring case or `oldText` is empty.
std::string ReplaceAll(const std::string& text, const std::string& oldText, const std::string& newText);
std::string Unquote(const std::string& text);
std::string StripBrackets(const std::string& name);
// The name without one pair of enclosing brackets, as StripBrackets, without a copy.
std::string_view StripBracketsView(std::string_view name);
std::string QuoteIdentifier(const std::string& name);
// Appends QuoteIdentifier(name) to `out`.
void AppendQuotedIdentifier(std::string& out, std::string_view name);
std::string RemoveQuotes(const std::string& text);
std::string PadRight(const std::string& text, int32_t width, char fill);
std::string YesNo(bool flag);
// The text without its first and last character (quotes of a string token).
std::string stripEnds(const std::string& text);
std::string trimBlanks(const std::string& text);
// True when trimBlanks leaves nothing of the text; asked without a copy.
inline bool isBlank(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}
// The file name of a path without its folder and without the part from its last '.'.
std::string FileTitle(const std::string& path);
// Creates a new empty file (mode 0600) in the temporary folder and returns its name.
std::string TempFileName(const std::string& prefix);
int FieldTypeToExprType(int fieldType);

inline int32_t MaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
inline double MaxFloat(double a, double b) { return a > b ? a : b; }
inline double MinFloat(double a, double b) { return a < b ? a : b; }
inline int64_t MaxInt64(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t MinInt64(int64_t a, int64_t b) { return a < b ? a : b; }

// The date of a "yyyymmdd" text (as the STOD function reads it). Throws
// EConvertError when the parts are not numbers or not a valid date.
double StodDate(const std::string& text);

// Hexadecimal and GUID texts.
int HexDigitValue(char c);  // throws EGeneralError "<c> is not a hex digit"
int32_t HexToInt(const std::string& text);
std::string StrToHexLiteral(const std::string& bytes);
std::string HexLiteralToStr(const std::string& text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; throws EConvertError when invalid.
TGuid StringToGuid(const std::string& text);
std::string GuidToString(const TGuid& guid);
TGuid StrToGuidDef(const std::string& text);

}  // namespace mxesql
