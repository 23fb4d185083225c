// The current record as an XML fragment: one FIELD element per field. Values
// and names are escaped, so that no field value can change the fragment's
// structure.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/memo_format.h"
#include "records/record_io.h"
#include "transfer/record_transfer.h"
#include "values/binary_fields.h"
#include "values/dates.h"

namespace mxe::driver {
namespace {

// Trims only trailing blanks; the binary branch below also strips leading ones.
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Markup characters become entities; control characters that XML cannot
// carry at all become blanks.
void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Only control characters other than tab, CR and LF become blanks; bytes of 0x80 and above
        // pass through unchanged.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') out += ' ';
        else out += c;
    }
  }
}

// Reads the field's raw bytes from table.record, so the record must already be loaded. Blank dates
// and blank memo references give an empty value.
std::string fieldValue(WORKAREA* area, TableArea& table, const DbfField& field) {
  std::string_view bytes(reinterpret_cast<const char*>(table.record + field.offset), field.length);
  if (field.type == 'D') {
    if (trimRight(bytes).empty()) return {};
    // A non-blank date is shown in the task's date picture, not as its stored digits.
    return convDateToPicture(bytes, datePictureOf(taskOf(area)));
  }
  if (const BinaryForm form = binaryFormOf(field.type, field.length); form != BinaryForm::kNone) {
    // The value's text, not the bytes that hold it.
    const std::string stored = binaryText(form, table.record + field.offset);
    std::string_view text = trimRight(stored);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return std::string(text);
  }
  if (field.type == 'M') {
    MemoFormat& memos = *driverProfile().memoFormat;
    const uint8_t* p = table.record + field.offset;
    // Picture memos and memos of binary kind 1 yield no text.
    if (trimRight(bytes).empty() || memos.isPicture(area, p, field.length) || memos.binaryKind(area, p, field.length) == 1)
      return {};
    const std::optional<std::string> text = memos.readText(area, p, field.length, 0);
    // If the memo text cannot be read, the element is left empty.
    return text ? std::string(trimRight(*text)) : std::string{};
  }
  return std::string(trimRight(bytes));
}

}  // namespace

// The fragment is built in table.xmlText and belongs to the table; the returned pointer stays
// valid only until the next call clears the buffer.
uint16_t xmlRecord(WORKAREA* area, TableArea& table, char** out) {
  // Clearing out first means that when the record cannot be read, the caller sees a null pointer,
  // because 0 is returned in both cases.
  if (out) *out = nullptr;
  std::string& xml = table.xmlText;
  xml.clear();
  // Loads the record before fieldValue reads table.record.
  if (!lazyRead(area, table)) return 0;
  xml += "<RECORD recno=\"";
  xml += std::to_string(table.recNo);
  xml += "\">\r\n";
  for (const DbfField& field : table.fields) {
    xml += "<FIELD name=\"";
    // Field names are escaped as well, since they are placed inside an attribute.
    appendEscaped(xml, std::string_view(field.name, strnlen(field.name, sizeof field.name)));
    xml += "\">";
    appendEscaped(xml, fieldValue(area, table, field));
    xml += "</FIELD>\r\n";
  }
  xml += "</RECORD>\r\n";
  if (out) *out = xml.data();
  return 0;
}

}  // namespace mxe::driver
