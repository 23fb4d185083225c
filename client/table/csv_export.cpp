// ExportCSV: the dataset's visible records as comma-separated cp1252 text,
// one line per record, optionally after a title line. Texts and dates may
// stand between quotes (a quote inside a value is doubled, so every reader
// of the format gets the value back); numbers use '.' whatever the
// program's decimal separator, since a ',' would split the value.
// A new file replaces an old one only once it is complete.
#include <optional>

#include "os/code_page.h"
#include "os/file.h"
#include "table/vantor_table.h"
#include "vcl/numbers.h"

namespace vantor {

using vcl::TFieldType;

namespace {

// Bytes gathered before each write to the file.
constexpr size_t kWriteChunk = 1 << 16;

// Wraps the value in the quote and doubles each occurrence of the quote's first character inside
// it. An empty quote returns the value untouched. With quote `"`, the text a"b becomes "a""b".
std::string quoted(const std::string& value, const std::string& quote) {
  if (quote.empty()) return value;
  std::string out = quote;
  for (char c : value) {
    out += c;
    if (c == quote[0]) out += c;
  }
  return out + quote;
}

// Appends one code point as UTF-8: one byte below 0x80, two below 0x800, three below 0x10000, four
// above. For example, 0xE9 gives the two bytes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Little-endian UTF-16 up to its first zero character (or the end; a final
// odd byte is dropped) as cp1252 text.
std::string utf16ToAnsi(const std::string& bytes) {
  std::string utf8;
  // Steps by whole 16-bit units. The `i + 1` test stops before a final lone byte.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = char32_t(uint8_t(bytes[i])) | (char32_t(uint8_t(bytes[i + 1])) << 8);
    if (unit == 0) break;
    // A high surrogate followed by a low one is joined into one code point, and both units are
    // consumed. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = char32_t(uint8_t(bytes[i + 2])) | (char32_t(uint8_t(bytes[i + 3])) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    appendUtf8(utf8, unit);
  }
  return os::utf8ToAnsi(utf8);
}

std::string fixedPoint(double value, int digits) {
  vcl::TFormatSettings settings = vcl::FormatSettings();
  settings.DecimalSeparator = '.';
  // The pattern comes from the digit count: 2 gives "0.00", so 3.14159 is written as 3.14. Zero or
  // a negative count gives "0", which rounds to a whole number.
  return vcl::FormatFloat(digits > 0 ? "0." + std::string(size_t(digits), '0') : std::string("0"), value, settings);
}

}  // namespace

std::string TVantorTable::CSVValue(int index, const std::string& quote) {
  const vcl::TFieldDef& def = FieldDefs()[index];
  vcl::TField* field = FindField(def.Name);
  // When no field carries the definition's name, the field at the same position is used if there
  // is one. Otherwise the column stays empty.
  if (field == nullptr && index < FieldCount()) field = Fields(index);
  if (field == nullptr) return {};
  switch (field->DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftMemo: {
      const std::string value = field->AsString();
      // An empty text gets no quotes, so it reads the same as a missing field.
      return value.empty() ? std::string() : quoted(value, quote);
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: return std::to_string(field->AsInteger());
    // A null boolean is written as 0, the same as false.
    case TFieldType::ftBoolean: return !field->IsNull() && field->AsBoolean() ? "1" : "0";
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
      const double value = field->AsFloat();
      const auto* number = dynamic_cast<vcl::TNumericField*>(field);
      // A display format on the field takes precedence over the definition's precision. Only its
      // decimal separator is forced to '.'.
      if (number != nullptr && !number->DisplayFormat.empty()) {
        vcl::TFormatSettings settings = vcl::FormatSettings();
        settings.DecimalSeparator = '.';
        return vcl::FormatFloat(number->DisplayFormat, value, settings);
      }
      return fixedPoint(value, def.Precision);
    }
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
      if (field->IsNull()) return {};
      const std::string digits = vcl::DateToYyyymmdd(field->AsDateTime());
      // The eight digits YYYYMMDD are cut into YYYY-MM-DD and placed between the quotes.
      return quote + digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2) + quote;
    }
    case TFieldType::ftBlob: {
      const int32_t length = GetBlobLength(field->FieldName());
      // The blob is read only when it has content, and its bytes are taken as UTF-16 text.
      return length > 0 ? utf16ToAnsi(GetBlob(field->FieldName())) : std::string();
    }
    default: return field->AsString();
  }
}

// Adds one line for the current record: one column per field definition, in definition order,
// separated by commas and ended by CRLF.
void TVantorTable::WriteCSVRecords(std::string& out, const std::string& quote) {
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    if (i > 0) out += ',';
    out += CSVValue(i, quote);
  }
  out += "\r\n";
}

void TVantorTable::ExportCSV(const std::string& fileName, bool stringQuote, bool titles, bool append) {
  if (!Active()) return;
  const std::string quote = stringQuote ? "\"" : "";
  std::optional<os::ReplacementFile> replacement;
  os::File appended;
  os::File* file = nullptr;
  uint64_t position = 0;
  if (append) {
    // Append mode opens or creates the file and starts writing at its current size, so the earlier
    // lines stay.
    appended = os::File::open(fileName, os::Access::ReadWrite, os::Share::DenyNone, os::Disposition::OpenOrCreate);
    position = appended.size();
    file = &appended;
  } else {
    // Otherwise the output goes to a replacement file, which takes the name only at commit.
    replacement.emplace(fileName);
    file = &replacement->file();
  }
  std::string out;
  // Writes what has been gathered at the current position and moves past it. `out` is then emptied
  // for the next chunk.
  const auto flush = [&] {
    file->writeAt(position, out.data(), out.size());
    position += out.size();
    out.clear();
  };
  First();
  // Titles go only into a new file, never into one being appended to.
  if (titles && !append) {
    for (int i = 0; i < FieldDefs().Count(); ++i) {
      if (i > 0) out += ',';
      out += quote + FieldDefs()[i].Name + quote;
    }
    out += "\r\n";
  }
  DisableControls();
  // The record number is read after First(), so the table returns to that record afterwards. Go is
  // skipped when the number is not positive.
  const int32_t first = RecNo();
  try {
    for (; !Eof(); Next()) {
      WriteCSVRecords(out, quote);
      // Writing once 64 KiB has gathered keeps memory bounded on large tables.
      if (out.size() >= kWriteChunk) flush();
    }
    flush();
    // If any move or write throws, commit is skipped, so an old file is never replaced by a
    // partial one.
    if (replacement) replacement->commit();
  } catch (...) {
    // The position and the controls are restored before the error passes on.
    if (first > 0) Go(first);
    EnableControls();
    throw;
  }
  if (first > 0) Go(first);
  EnableControls();
}

}  // namespace vantor
