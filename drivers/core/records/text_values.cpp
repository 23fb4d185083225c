#include "records/text_values.h"

#include <cstring>
#include <optional>
#include <string>

#include "base/driver_context.h"
#include "records/value_refusals.h"
#include "values/dates.h"
#include "values/number_text.h"

namespace mxe::driver {

namespace {

bool storeNumberText(TableArea& table, const DbfField& field, std::string_view text) {
  char* bytes = reinterpret_cast<char*>(table.record + field.offset);
  // Laid out aside first: a number that does not fit leaves the field as it was.
  char laidOut[256];
  switch (convNumberTextToField(text, field.length, field.decimals, driverContext().decimalSeparator, laidOut)) {
    case NumberTextFit::kStored:
      std::memcpy(bytes, laidOut, field.length);
      return true;
    case NumberTextFit::kOverflow:
      reportNumberOverflow(field);
      return false;
    default:
      reportNoValueOf(field);
      return false;
  }
}

bool storeDateText(WORKAREA* area, TableArea& table, const DbfField& field, std::string_view text) {
  std::optional<std::string> converted;
  std::string_view date = text;
  // The stored form first, which most puts of a date use: it needs no picture.
  if (!isStoredDate(text)) {
    const TASKSTATE* task = taskOf(area);
    converted = convTextToDate(text, datePictureOf(task), dateSettingsOf(task));
    if (!converted) {
      reportNoValueOf(field);
      return false;
    }
    date = *converted;
  }
  // Other programs refuse every record of a table whose date field holds year 0.
  if (date.starts_with("0000")) {
    reportDateOutOfRange(field);
    return false;
  }
  std::memcpy(table.record + field.offset, date.data(), std::min<size_t>(8, field.length));
  return true;
}

bool storeLogicalText(TableArea& table, const DbfField& field, std::string_view text) {
  // The one letter a logical field holds, as every reader takes it.
  switch (text.size() == 1 ? text[0] : 0) {
    case 'T': case 't': case 'Y': case 'y': table.record[field.offset] = 'T'; return true;
    case 'F': case 'f': case 'N': case 'n': table.record[field.offset] = 'F'; return true;
    default: reportNoValueOf(field); return false;
  }
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool storeValueText(WORKAREA* area, TableArea& table, const DbfField& field, std::string_view text) {
  text = trimmed(text);
  if (text.empty()) {
    std::memset(table.record + field.offset, ' ', field.length);
    return true;
  }
  switch (field.type) {
    case 'N':
    case 'F': return storeNumberText(table, field, text);
    case 'D': return storeDateText(area, table, field, text);
    default: return storeLogicalText(table, field, text);
  }
}

}  // namespace mxe::driver
