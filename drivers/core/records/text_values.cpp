#include "records/text_values.h"

#include <cstring>
#include <optional>
#include <string>

#include "base/driver_context.h"
#include "base/errors.h"
#include "records/value_refusals.h"
#include "values/dates.h"
#include "values/number_text.h"

namespace mxe::driver {

namespace {

ValueTextFit layNumberText(const DbfField& field, std::string_view text, uint8_t* out) {
  // Laid out aside first: a number that does not fit leaves the field as it was.
  char laidOut[256];
  switch (convNumberTextToField(text, field.length, field.decimals, driverContext().decimalSeparator, laidOut)) {
    case NumberTextFit::kStored:
      std::memcpy(out, laidOut, field.length);
      return ValueTextFit::kStored;
    case NumberTextFit::kOverflow: return ValueTextFit::kNumberOverflow;
    default: return ValueTextFit::kNoValue;
  }
}

ValueTextFit layDateText(WORKAREA* area, const DbfField& field, std::string_view text, uint8_t* out) {
  std::optional<std::string> converted;
  std::string_view date = text;
  // The stored form first, which most puts of a date use: it needs no picture.
  if (!isStoredDate(text)) {
    const TASKSTATE* task = taskOf(area);
    converted = convTextToDate(text, datePictureOf(task), dateSettingsOf(task));
    if (!converted) return ValueTextFit::kNoValue;
    date = *converted;
  }
  // Other programs refuse every record of a table whose date field holds year 0.
  if (date.starts_with("0000")) return ValueTextFit::kDateOutOfRange;
  std::memcpy(out, date.data(), std::min<size_t>(8, field.length));
  return ValueTextFit::kStored;
}

ValueTextFit layLogicalText(std::string_view text, uint8_t* out) {
  // The one letter a logical field holds, as every reader takes it.
  switch (text.size() == 1 ? text[0] : 0) {
    case 'T': case 't': case 'Y': case 'y': *out = 'T'; return ValueTextFit::kStored;
    case 'F': case 'f': case 'N': case 'n': *out = 'F'; return ValueTextFit::kStored;
    default: return ValueTextFit::kNoValue;
  }
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

ValueTextFit layValueText(WORKAREA* area, const DbfField& field, std::string_view text, uint8_t* out) {
  text = trimmed(text);
  if (text.empty()) {
    std::memset(out, ' ', field.length);
    return ValueTextFit::kStored;
  }
  switch (field.type) {
    case 'N':
    case 'F': return layNumberText(field, text, out);
    case 'D': return layDateText(area, field, text, out);
    default: return layLogicalText(text, out);
  }
}

int32_t refusalNumber(ValueTextFit fit) {
  return fit == ValueTextFit::kNoValue ? kErrReplaceType : kErrTypeMismatch;
}

bool storeValueText(WORKAREA* area, TableArea& table, const DbfField& field, std::string_view text) {
  switch (layValueText(area, field, text, table.record + field.offset)) {
    case ValueTextFit::kStored: return true;
    case ValueTextFit::kNumberOverflow: reportNumberOverflow(field); return false;
    case ValueTextFit::kDateOutOfRange: reportDateOutOfRange(field); return false;
    case ValueTextFit::kNoValue: break;
  }
  reportNoValueOf(field);
  return false;
}

}  // namespace mxe::driver
