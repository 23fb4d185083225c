// SDF and delimited text files read into new records of a table. Every value
// is checked against its field before the first record is appended: a file
// holding one its field refuses fails whole, with a report naming the field
// and the line, and the table stays as it was. The records land all or none
// (AppendBatch).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/driver_context.h"
#include "base/errors.h"
#include "base/pack_progress.h"
#include "file/dbf_file.h"
#include "records/binary_field_values.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "records/text_values.h"
#include "records/value_refusals.h"
#include "records/variable_fields.h"
#include "transfer/record_transfer.h"
#include "transfer/text_layout.h"
#include "values/dates.h"
#include "values/number_text.h"

namespace mxe::driver {
namespace {

constexpr size_t kReadChunkSize = 64512;

// One value of a line and the field it goes into.
struct LineValue {
  size_t field;
  std::string_view text;
};

// The values of a delimited line, one after the other for the fields that
// take one; values beyond the last field are ignored.
void delimitedValues(const TableArea& table, const Delimited& d, std::string_view line, std::vector<LineValue>& out) {
  size_t pos = 0;
  bool more = true;
  // The line's next double quote, looked for again only once passed: a
  // line of many values without quotes is searched for one once.
  size_t quote = d.quoteAware ? line.find('"') : std::string_view::npos;
  auto nextValue = [&]() -> std::string_view {
    size_t end = line.find(d.delimiter, pos);
    if (end == std::string_view::npos) end = line.size();
    size_t close = std::string_view::npos;
    if (d.quoteAware) {
      if (quote != std::string_view::npos && quote < pos) quote = line.find('"', pos);
      const size_t open = quote;
      if (open < end) {
        close = closingQuote(line, open + 1, d.delimiter);
        if (close != std::string_view::npos) {
          end = line.find(d.delimiter, close + 1);
          if (end == std::string_view::npos) end = line.size();
        }
      }
    }
    size_t begin = pos, stop = end;
    if (d.quote && begin < stop && line[begin] == '"') {
      ++begin;
      if (close != std::string_view::npos && close < stop) stop = close;
    }
    more = end < line.size();
    pos = end + 1;
    return line.substr(begin, stop - begin);
  };
  for (size_t i = 0; i < table.fields.size() && more; ++i) {
    const DbfField& f = table.fields[i];
    if (skippedInText(f)) {
      // The writer gives memo fields alone their empty place.
      if (d.memoPlaceholder && f.type == 'M') nextValue();
      continue;
    }
    out.push_back({i, nextValue()});
  }
}

// The values of an SDF line of a table with fields stored otherwise than as
// text, each at its columns; a short line leaves the rest empty.
void sdfValues(const TableArea& table, std::string_view line, std::vector<LineValue>& out) {
  size_t pos = 0;
  for (size_t i = 0; i < table.fields.size(); ++i) {
    const DbfField& f = table.fields[i];
    if (skippedInText(f)) continue;
    const size_t width = sdfColumns(f);
    out.push_back({i, pos < line.size() ? line.substr(pos, width) : std::string_view{}});
    pos += width;
  }
}

// Fields that refuse some texts: the others (characters) take whatever a
// line holds. A number, a date or a logical takes the value its text names,
// as a put of the text does (takesValueText), in a line of either kind.
bool refusesValues(const DbfField& f) {
  return formOf(f) != BinaryForm::kNone || isVariableDate(f) || isVariableInteger(f) || takesValueText(f);
}

// "file: line 2 holds "x" for field K (I), which it cannot hold".
void reportRefusedValue(int32_t number, const char* textFile, int64_t line, const DbfField& f,
                        std::string_view text) {
  const std::string detail = std::string(textFile) + ": line " + std::to_string(line) + " holds \"" +
                             std::string(text) + "\" for field " + fieldNameOf(f) + " (" + f.type +
                             "), which it cannot hold";
  reportError(number, detail.c_str());
}

// Whether `text` is a plain decimal (an optional minus, digits, at most one
// point, blanks around) no longer than the room a number field has before
// its point: such a text names a number the field has room for, even once
// rounded. Most numbers of a file are so, and need not be laid out to tell.
bool plainNumberWithinRoom(const DbfField& f, std::string_view text) {
  text = trimLeft(trimRight(text));
  const size_t room = f.decimals > 0 ? size_t(std::max(f.length - f.decimals - 1, 0)) : f.length;
  if (text.empty() || text.size() > room) return false;
  size_t at = text[0] == '-' ? 1 : 0;
  bool digits = false, point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// False (reported) when field `index` would refuse `text`.
bool valueFits(WORKAREA* area, const TableArea& table, const LineValue& value, const char* textFile, int64_t line) {
  const DbfField& f = table.fields[value.field];
  if ((f.type == 'N' || f.type == 'F') && plainNumberWithinRoom(f, value.text)) return true;
  if (takesValueText(f)) {
    uint8_t scratch[256];
    const ValueTextFit fit = layValueText(area, f, value.text, scratch);
    if (fit == ValueTextFit::kStored) return true;
    reportRefusedValue(refusalNumber(fit), textFile, line, f, value.text);
    return false;
  }
  if (const BinaryForm form = formOf(f); form != BinaryForm::kNone) {
    uint8_t scratch[8];
    const BinaryConversion conversion =
        storeBinaryText(form, value.text, driverContext().decimalSeparator, scratch);
    if (conversion == BinaryConversion::kDone) return true;
    reportRefusedValue(conversion == BinaryConversion::kOverflow ? kErrTypeMismatch : kErrReplaceType, textFile,
                       line, f, value.text);
    return false;
  }
  if (isVariableDate(f)) {
    const std::string_view text = trimLeft(trimRight(value.text));
    double julian = 0;
    if (text.empty() || convDateToJulian(text.substr(0, 8), julian, dateSettingsOf(taskOf(area))) == 0) return true;
    reportRefusedValue(kErrReplaceType, textFile, line, f, value.text);
    return false;
  }
  if (isVariableInteger(f)) {
    // Its 4 bytes hold no number beyond 32 bits: refused, never cut.
    const std::string_view text = trimLeft(trimRight(value.text));
    int64_t whole = 0;
    if (text.empty() || convStrToWholeWithin(text.data(), int(text.size()), INT32_MIN, INT32_MAX, whole)) return true;
    reportRefusedValue(kErrTypeMismatch, textFile, line, f, value.text);
    return false;
  }
  return true;
}

// A binary number or date-time from its text in a line.
bool putBinaryText(WORKAREA* area, TableArea& table, const DbfField& f, BinaryForm form, std::string_view text) {
  std::string value(text);
  VALUE cell{};
  cell.type = MXE_VT_STRING;
  cell.data.ptr = value.data();
  return putBinaryValue(area, table, f, form, &cell) != 0;
}

// A 3- or 4-byte variable field from its text; a blank date leaves it empty.
bool putVariable(WORKAREA* area, TableArea& table, size_t index, std::string_view text) {
  const DbfField& f = table.fields[index];
  VALUE value{};
  std::string number;
  if (isVariableDate(f)) {
    // Longer values would not be dates: only the first 8 characters count.
    double julian = 0;
    if (convDateToJulian(text.substr(0, 8), julian, dateSettingsOf(taskOf(area))) != 0) return true;
    value.type = MXE_VT_JULIAN;
    value.data.i32 = int32_t(julian);
  } else {
    // As text: the field's own conversion refuses a number its 4 bytes cannot hold.
    number.assign(text);
    value.type = MXE_VT_STRING;
    value.data.ptr = number.data();
  }
  return vfldPut(area, table, uint16_t(index), &value) != 0;
}

// Stores one delimited value into its field of the current record. The
// values were checked before, but the file is shared: one changed since
// fails here (reported).
bool storeDelimited(WORKAREA* area, TableArea& table, const LineValue& value) {
  const DbfField& f = table.fields[value.field];
  if (f.type == 'V') return putVariable(area, table, value.field, value.text);
  if (const BinaryForm form = formOf(f); form != BinaryForm::kNone)
    return putBinaryText(area, table, f, form, value.text);
  if (takesValueText(f)) return storeValueText(area, table, f, value.text);
  uint8_t* out = table.record + f.offset;
  std::memset(out, ' ', f.length);
  std::memcpy(out, value.text.data(), std::min<size_t>(value.text.size(), f.length));
  return true;
}

// Stores one SDF value (its columns) into its field of the current record.
bool storeSdf(WORKAREA* area, TableArea& table, const LineValue& value) {
  const DbfField& f = table.fields[value.field];
  if (const BinaryForm form = formOf(f); form != BinaryForm::kNone)
    return putBinaryText(area, table, f, form, value.text);
  if (f.type == 'V') {
    const std::string_view text = trimLeft(trimRight(value.text));
    return text.empty() || putVariable(area, table, value.field, text);
  }
  if (takesValueText(f)) return storeValueText(area, table, f, value.text);
  std::memcpy(table.record + f.offset, value.text.data(), std::min<size_t>(value.text.size(), f.length));
  return true;
}

// Where the line from `start` ends: its carriage return, line feed or 0x1A;
// npos when the text holds none. One pass over the bytes (a search for any
// of three characters looks each byte up in the three).
size_t lineEnd(std::string_view text, size_t start) {
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n' || c == kTextEndOfFile) return i;
  }
  return std::string_view::npos;
}

// Runs `take` on each line of the file from its start, until it returns
// false: lines end at CR, LF or CR LF; the file at its end or at the first
// 0x1A. A last line without a line end is a line all the same. False when
// `take` stopped it or the file could not be read (reported).
bool forEachLine(DbfFile* file, const std::function<bool(std::string_view)>& take) {
  fioSeek(file, 0, 0);
  std::string pending;
  std::string chunk(kReadChunkSize, '\0');
  bool afterReturn = false;
  for (;;) {
    const int64_t got = fioRead(file, chunk.data(), chunk.size());
    if (got < 0) {
      reportSystemError(errno ? errno : EIO);
      return false;
    }
    if (got == 0) break;
    pending.append(chunk.data(), size_t(got));
    size_t start = 0;
    for (;;) {
      const size_t stop = lineEnd(pending, start);
      if (stop == std::string::npos) break;
      const char c = pending[stop];
      if (c == '\n' && stop == start && afterReturn) {  // the line feed after a carriage return
        afterReturn = false;
        start = stop + 1;
        continue;
      }
      afterReturn = c == '\r';
      const std::string_view line = std::string_view(pending).substr(start, stop - start);
      if (c == kTextEndOfFile) return line.empty() || take(line);
      if (!take(line)) return false;
      start = stop + 1;
    }
    pending.erase(0, std::min(start, pending.size()));
  }
  return pending.empty() || take(pending);
}

}  // namespace

uint16_t readTextFile(WORKAREA* area, TableArea& table, const DBTRANSINFO& info) {
  DbfFile* file = fioOpen(taskOf(area), info.textFile, kOpenShared | kOpenReadOnly, area->openMode);
  if (!file) return 0;
  const int64_t size = fioFileSize(file);
  if (size <= 0) {
    fioClose(file);
    reportError(kErrZeroLengthFile, info.textFile);
    return 0;
  }
  const bool sdf = info.textKind == kTextSdf;
  const Delimited d = delimitedFor(area, info.textKind);
  // A table of character fields alone takes an SDF line's bytes as they are.
  const bool byFields = !sdf || hasSpecialFields(table) ||
                        std::any_of(table.fields.begin(), table.fields.end(), [](const DbfField& f) { return takesValueText(f); });
  std::vector<LineValue> values;
  auto valuesOf = [&](std::string_view line) {
    values.clear();
    if (sdf) sdfValues(table, line, values);
    else delimitedValues(table, d, line, values);
  };

  // First every value against its field, counting the lines for the progress.
  const bool mayRefuse = byFields && std::any_of(table.fields.begin(), table.fields.end(),
                                                 [&](const DbfField& f) { return refusesValues(f); });
  int64_t lines = 0;
  if (mayRefuse || area->progressWindow) {
    const bool checked = forEachLine(file, [&](std::string_view line) {
      ++lines;
      if (!mayRefuse) return true;
      valuesOf(line);
      return std::all_of(values.begin(), values.end(), [&](const LineValue& value) {
        return !refusesValues(table.fields[value.field]) || valueFits(area, table, value, info.textFile, lines);
      });
    });
    if (!checked) {
      fioClose(file);
      return 0;
    }
  }

  // The lines land as records all or none, on a shared table as on one held
  // alone: a line whose record cannot be appended, filled or written takes
  // back every record the file gave, so that the file read in again stores
  // each line once.
  PackProgress progress(area);
  AppendBatch batch(area, table);
  int64_t linesRead = 0;
  const bool read = forEachLine(file, [&](std::string_view line) {
    if (!batch.next()) return false;
    if (byFields) {
      valuesOf(line);
      for (const LineValue& value : values)
        if (!(sdf ? storeSdf(area, table, value) : storeDelimited(area, table, value))) return false;
    } else {
      std::memcpy(table.record + 1, line.data(), std::min<size_t>(line.size(), table.recordLength - 1u));
    }
    batch.filled();
    progress.step(++linesRead, lines);
    return true;
  });
  fioClose(file);
  const bool ok = read && batch.finish();
  if (!ok) batch.abandon();
  progress.done();
  return ok ? 1 : 0;
}

}  // namespace mxe::driver
