#include "query/result_layout.h"

#include <limits>

#include "base/text.h"
#include "frames/wire_fields.h"
#include "os/code_page.h"
#include "query/query_error.h"
#include "vcl/bcd.h"

namespace flatapi {
namespace {

constexpr char kDamagedStructure[] = "The structure of the result cannot be read";

// The lines of the structure text (CR LF between them; a lone LF is taken too).
std::vector<std::string_view> structureLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

int32_t widthField(std::string_view line) {
  int32_t width = 0;
  try {
    width = vantor::HexFieldToInt(vantor::TrimField(line));
  } catch (const vantor::EWireField&) {
    throw EVantorQueryError(kDamagedStructure);
  }
  if (width < 0) throw EVantorQueryError(kDamagedStructure);
  return width;
}

// The dataset type and the value bytes of a column by its letter; only a
// character column keeps its width.
void typeColumn(ResultColumn& column, int32_t width) {
  using vcl::TFieldType;
  switch (column.letter) {
    case 'C':
      column.dataType = TFieldType::ftString;
      column.width = width;
      column.fieldSize = width;
      column.valueBytes = width + 1;
      return;
    case 'D': column.dataType = TFieldType::ftDate; column.valueBytes = 4; return;
    case 'F':
    case 'N': column.dataType = TFieldType::ftFloat; column.valueBytes = 8; return;
    case 'I': column.dataType = TFieldType::ftInteger; column.valueBytes = 4; return;
    case 'L': column.dataType = TFieldType::ftBoolean; column.valueBytes = 2; return;
    // Milliseconds from 1 January of year 1, as the dataset keeps a moment.
    case 'T': column.dataType = TFieldType::ftDateTime; column.valueBytes = 8; return;
    // An amount in the platform's BCD record, read as the dataset's currency.
    case 'Y': column.dataType = TFieldType::ftCurrency; column.valueBytes = int32_t(vcl::kBcdSize); return;
    case 'B':
    case 'M':
    case 'P': column.dataType = TFieldType::ftMemo; return;
    // Shown as an empty text; only the slot's size matters.
    case 'V': column.valueBytes = width + 1; return;
    case 'G': column.valueBytes = 39; return;
    case 'U':
    case 'E': column.valueBytes = 8; return;
    default: return;
  }
}

}  // namespace

std::vector<ResultColumn> ReadResultLayout(std::string_view structure, int32_t fieldCount, int32_t recordSize) {
  const std::vector<std::string_view> lines = structureLines(structure);
  if (fieldCount < 0 || lines.size() < size_t(fieldCount) * 3) throw EVantorQueryError(kDamagedStructure);
  std::vector<ResultColumn> columns(static_cast<size_t>(fieldCount));
  int64_t offset = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    ResultColumn& column = columns[i];
    column.name = trimBlanks(lines[i * 3]);
    column.upperName = os::toUpper(column.name);
    const std::string_view type = lines[i * 3 + 1];
    column.letter = type.empty() ? ' ' : type.front();
    column.letterText = std::string(1, column.letter);
    const int32_t width = widthField(lines[i * 3 + 2]);
    // The width sizes the slot of a text column only: other columns report
    // the width of their value as text (ten digits for a count) and hold
    // fewer bytes. A text width no record can hold is damage, not a column.
    const bool widthSizesSlot = column.letter == 'C' || column.letter == 'V';
    if (widthSizesSlot && width > recordSize) throw EVantorQueryError(kDamagedStructure);
    typeColumn(column, width);
    column.offset = int32_t(offset);
    offset += 1 + int64_t(column.valueBytes);
  }
  if (offset > recordSize) {
    throw EVantorQueryError("The columns of the result need " + std::to_string(offset) +
                            " bytes, more than its record size of " + std::to_string(recordSize));
  }
  return columns;
}

}  // namespace flatapi
