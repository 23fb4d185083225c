/*
 * Turns a server's table answer into checked field layouts: the declared field count and record
 * size are bounded first, then LineReader hands out the structure text five lines per field, and
 * fieldNumber parses each number line. Each field is checked against the record, and finally the
 * widths are summed against it. Any refusal throws EServerTableLayout with the number in its text.
 */
#include "server_api/server_table_layout.h"

#include "server_api/hex_digits.h"
#include "vcl/numbers.h"

namespace vantor {
namespace {

constexpr int kLinesPerField = 5;

// Drops one trailing carriage return, so CR LF answers read like LF ones.
std::string_view withoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Hands out the answer's lines one at a time.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  // With no newline left, find gives npos, substr takes the rest and all of it is consumed; a text
  // ending in a newline yields no extra empty line.
  bool next(std::string_view& line) {
    if (rest_.empty()) return false;
    const size_t end = rest_.find('\n');
    line = withoutLineEnd(rest_.substr(0, end));
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return true;
  }

 private:
  std::string_view rest_;
};

// A number line of field `name`; `what` names it in the refusal.
int64_t fieldNumber(std::string_view line, const std::string& name, const char* what) {
  // The value is an unsigned 32-bit number widened to int64_t, so the later minus one and offset
  // plus width cannot wrap.
  const std::optional<uint32_t> value = HexDigitsValue(vcl::TrimBlanks(line));
  if (!value) {
    throw EServerTableLayout("The server gave field " + name + " a " + what + " of '" +
                             std::string(line.substr(0, 40)) + "', which is not a hexadecimal number");
  }
  return *value;
}

}  // namespace

// Zero fields pass here; ReadServerStructure then accepts only a record size of 1, the deletion
// mark alone.
void CheckServerTableSize(int32_t fieldCount, int32_t recordSize) {
  if (fieldCount < 0 || fieldCount > kMaxDbfFieldCount) {
    throw EServerTableLayout("The server declared " + std::to_string(fieldCount) +
                             " fields; a DBF table has at most " + std::to_string(kMaxDbfFieldCount));
  }
  if (recordSize < 1 || recordSize > kMaxDbfRecordSize) {
    throw EServerTableLayout("The server declared a record size of " + std::to_string(recordSize) +
                             " bytes; a DBF record has 1 to " + std::to_string(kMaxDbfRecordSize));
  }
}

std::vector<ServerFieldLayout> ReadServerStructure(std::string_view text, int32_t fieldCount, int32_t recordSize) {
  CheckServerTableSize(fieldCount, recordSize);
  std::vector<ServerFieldLayout> fields;
  fields.reserve(size_t(fieldCount));
  LineReader lines(text);
  int64_t widths = 0;
  for (int32_t i = 0; i < fieldCount; ++i) {
    // All five lines of a field are taken before any is parsed, so a short answer is refused with
    // the count of fields fully described (i).
    std::string_view line[kLinesPerField];
    for (std::string_view& l : line) {
      if (!lines.next(l)) {
        throw EServerTableLayout("The server's structure describes " + std::to_string(i) + " of the " +
                                 std::to_string(fieldCount) + " fields it declared");
      }
    }
    ServerFieldLayout field;
    field.name = std::string(vcl::TrimBlanks(line[0]));
    field.type = std::string(line[1]);
    const int64_t width = fieldNumber(line[2], field.name, "width");
    const int64_t decimals = fieldNumber(line[3], field.name, "decimals count");
    // The server counts the deletion mark as byte 1.
    const int64_t offset = fieldNumber(line[4], field.name, "position") - 1;
    // Example: width 10 at position 0x0B gives offset 10, which fits a 20-byte record (10 + 10 =
    // 20); position 1 gives offset 0, the deletion mark's byte, and is refused.
    if (offset < 1 || offset + width > recordSize) {
      throw EServerTableLayout("The server placed field " + field.name + " (" + std::to_string(width) +
                               " bytes at " + std::to_string(offset) + ") outside its record of " +
                               std::to_string(recordSize) + " bytes");
    }
    if (decimals > kMaxDbfDecimals) {
      throw EServerTableLayout("The server gave field " + field.name + " " + std::to_string(decimals) +
                               " decimals; a DBF field has at most " + std::to_string(kMaxDbfDecimals));
    }
    // The casts keep the value: offset and width both lie below recordSize, at most 0xFFFF, and
    // decimals are at most 0xFF.
    field.width = int32_t(width);
    field.decimals = int32_t(decimals);
    field.offset = int32_t(offset);
    widths += width;
    fields.push_back(std::move(field));
  }
  // Example: widths 10 and 9 in a 20-byte record pass (19 + 1); a 21-byte record leaves a byte no
  // field claims and is refused.
  if (widths + 1 != recordSize) {
    throw EServerTableLayout("The server's fields take " + std::to_string(widths) +
                             " bytes and the deletion mark 1, but it declared a record size of " +
                             std::to_string(recordSize));
  }
  return fields;
}

}  // namespace vantor
