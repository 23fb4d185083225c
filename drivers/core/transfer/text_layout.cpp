/*
 * Computes the shared text-transfer layout: it decides whether a table has fields that a text line
 * cannot carry as raw bytes, sizes each field's SDF columns, chooses delimiting settings for each
 * transfer kind, finds closing quotes, and renders binary and variable fields as text. Each
 * function works only from its arguments and keeps no state between calls.
 */
#include "transfer/text_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/driver_context.h"
#include "records/variable_fields.h"
#include "transfer/record_transfer.h"
#include "values/dates.h"

namespace mxe::driver {
namespace {

// A 4-byte variable field takes 10 columns, as other programs' SDF files
// have it; a 3-byte date its 8 digits.
constexpr size_t kVariableLongColumns = 10;
constexpr size_t kVariableDateColumns = 8;
// A date-time's 14 digits, a point and three places of milliseconds.
constexpr size_t kDateTimeColumns = 18;
// The last millisecond of a day. Clamping to it keeps the remainder below within 0 to 999.
constexpr int32_t kLastMillisecond = 86400000 - 1;

}  // namespace

bool hasSpecialFields(const TableArea& table) {
  return std::any_of(table.fields.begin(), table.fields.end(), [](const DbfField& f) {
    // Memo, general and variable fields, plus any type and length that formOf maps to a binary
    // form.
    return f.type == 'M' || f.type == 'G' || f.type == 'V' || formOf(f) != BinaryForm::kNone;
  });
}

size_t sdfColumns(const DbfField& f) {
  // A date-time takes 18 columns, which is the length of its text with milliseconds; other binary
  // forms take their binaryTextWidth (an 'I' of length 4 takes 11).
  if (const BinaryForm form = formOf(f); form != BinaryForm::kNone)
    return form == BinaryForm::kDateTime ? kDateTimeColumns : binaryTextWidth(form);
  if (isVariableDate(f)) return kVariableDateColumns;
  if (isVariableLong(f)) return kVariableLongColumns;
  // Every other field, including a 'V' of any other length, takes its stored length.
  return f.length;
}

// Unknown kinds keep the defaults: a comma, with trimming and quoting.
Delimited delimitedFor(const WORKAREA* area, uint16_t kind) {
  Delimited d;
  switch (kind) {
    case kTextTab: d.delimiter = '\t'; break;
    // Blanks delimit here, so trimming them would merge values.
    case kTextBlank: d.delimiter = ' '; d.trim = false; break;
    case kTextUserDelimiter:
      d.delimiter = area->textDelimiter;
      d.trim = (area->textTransferFlag & kTransferTrim) != 0;
      // A user delimiter turns quoting off entirely, so double quotes in the data are read as
      // plain characters.
      d.quote = false;
      d.quoteAware = false;
      d.memoPlaceholder = (area->textTransferFlag & kTransferMemoPlaceholder) != 0;
      break;
    default: break;
  }
  return d;
}

size_t closingQuote(std::string_view line, size_t from, char delimiter) {
  const size_t first = line.find('"', from);
  for (size_t q = first; q != std::string_view::npos; q = line.find('"', q + 1))
    if (q + 1 == line.size() || line[q + 1] == delimiter) return q;
  return first;
}

std::string binaryFieldText(BinaryForm form, const uint8_t* bytes) {
  std::string text = binaryText(form, bytes);
  // Empty fields and days outside four-digit years, which start with '*', are returned unchanged.
  if (form != BinaryForm::kDateTime || binaryFieldEmpty(form, bytes) || text.front() == '*') return text;
  // Milliseconds of 45296789 give 789, so ".789" is appended to the 14 digits.
  const int32_t thousandths = std::clamp(binaryDateTime(bytes).milliseconds, 0, kLastMillisecond) % 1000;
  if (thousandths != 0) {
    char places[8];
    std::snprintf(places, sizeof places, ".%03d", int(thousandths));
    text += places;
  }
  return text;
}

std::string variableText(WORKAREA* area, TableArea& table, size_t index) {
  const DbfField& f = table.fields[index];
  VALUE value{};
  value.type = isVariableDate(f) ? MXE_VT_JULIAN : MXE_VT_LONG;
  // A failed read still yields 8 blanks for a date, so an SDF column keeps its width.
  if (!vfldGet(area, table, uint16_t(index), &value, 0)) return isVariableDate(f) ? std::string(8, ' ') : "";
  if (isVariableDate(f)) return convJulianToDate(value.data.i32, dateSettingsOf(taskOf(area)));
  return std::to_string(value.data.i32);
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// strnlen stops at the array's size, so a name with no terminator is still read safely.
std::string fieldNameOf(const DbfField& f) { return std::string(f.name, strnlen(f.name, sizeof f.name)); }

}  // namespace mxe::driver
