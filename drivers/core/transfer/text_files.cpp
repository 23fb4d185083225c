// SDF and delimited text files: written from the visible records of a table,
// read into new records of one.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/driver_context.h"
#include "base/errors.h"
#include "base/pack_progress.h"
#include "file/dbf_file.h"
#include "file/file_names.h"
#include "navigation/navigation.h"
#include "records/binary_field_values.h"
#include "records/record_io.h"
#include "records/variable_fields.h"
#include "transfer/record_transfer.h"
#include "values/binary_fields.h"
#include "values/dates.h"
#include "values/number_text.h"

namespace mxe::driver {
namespace {

constexpr size_t kWriteBufferSize = 64514;
constexpr size_t kReadChunkSize = 64512;
constexpr char kEndOfFile = 0x1A;

// Fields that text files leave out: memos, general fields and variable
// fields other than dates (3 bytes) and longs (4 bytes).
bool skippedInText(const DbfField& f) {
  return f.type == 'M' || f.type == 'G' || (f.type == 'V' && f.length != 3 && f.length != 4);
}
bool isVariableDate(const DbfField& f) { return f.type == 'V' && f.length == 3; }
bool isVariableLong(const DbfField& f) { return f.type == 'V' && f.length == 4; }
BinaryForm formOf(const DbfField& f) { return binaryFormOf(f.type, f.length); }
// Fields whose bytes a line cannot take as they are.
bool hasSpecialFields(const TableArea& table) {
  return std::any_of(table.fields.begin(), table.fields.end(), [](const DbfField& f) {
    return f.type == 'M' || f.type == 'G' || f.type == 'V' || formOf(f) != BinaryForm::kNone;
  });
}

// A binary number or date-time from its text in a line: a text that holds
// none of its values is reported, and the field keeps what the append gave it.
void putBinaryText(WORKAREA* area, TableArea& table, const DbfField& f, BinaryForm form, std::string_view text) {
  std::string value(text);
  VALUE cell{};
  cell.type = MXE_VT_STRING;
  cell.data.ptr = value.data();
  putBinaryValue(area, table, f, form, &cell);
}

// The text of a 3- or 4-byte variable field: 8 date digits or a decimal integer.
std::string variableText(WORKAREA* area, TableArea& table, size_t index) {
  const DbfField& f = table.fields[index];
  VALUE value{};
  value.type = isVariableDate(f) ? MXE_VT_JULIAN : MXE_VT_LONG;
  if (!vfldGet(area, table, uint16_t(index), &value, 0)) return isVariableDate(f) ? std::string(8, ' ') : "";
  if (isVariableDate(f)) return convJulianToDate(value.data.i32, dateSettingsOf(taskOf(area)));
  return std::to_string(value.data.i32);
}

void putVariable(WORKAREA* area, TableArea& table, size_t index, std::string_view text) {
  const DbfField& f = table.fields[index];
  VALUE value{};
  std::string number;
  if (isVariableDate(f)) {
    // Longer values would not be dates: only the first 8 characters count.
    double julian = 0;
    if (convDateToJulian(text.substr(0, 8), julian, dateSettingsOf(taskOf(area))) != 0) return;
    value.type = MXE_VT_JULIAN;
    value.data.i32 = int32_t(julian);
  } else {
    // As text: the field's own conversion refuses a number its 4 bytes cannot hold.
    number.assign(text);
    value.type = MXE_VT_STRING;
    value.data.ptr = number.data();
  }
  vfldPut(area, table, uint16_t(index), &value);
}

std::string_view fieldBytes(const TableArea& table, const DbfField& f) {
  return {reinterpret_cast<const char*>(table.record + f.offset), f.length};
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// The output file with its buffer. The first failed write is reported and
// ends the writing: a text file missing a piece would pass for the whole.
class TextWriter {
 public:
  explicit TextWriter(DbfFile* file) : file_(file) { buffer_.reserve(kWriteBufferSize); }
  std::string& buffer() { return buffer_; }
  bool failed() const { return failed_; }
  void flush() {
    if (buffer_.empty() || failed_) return;
    if (fioWrite(file_, buffer_.data(), buffer_.size()) != int64_t(buffer_.size())) {
      reportSystemError(errno ? errno : EIO);
      failed_ = true;
    }
    buffer_.clear();
  }
  void flushWhenFree(size_t reserve) {
    if (kWriteBufferSize - std::min(buffer_.size(), kWriteBufferSize) <= reserve) flush();
  }

 private:
  DbfFile* file_;
  std::string buffer_;
  bool failed_ = false;
};

// The columns of a 4-byte variable field in an SDF line.
constexpr size_t kVariableLongColumns = 10;

// A value too wide for its SDF columns: reported with the field, the record
// and the value.
void reportTooWide(const TableArea& table, const DbfField& f, std::string_view text) {
  const std::string detail = table.fileName + ": field " + std::string(f.name, strnlen(f.name, sizeof f.name)) +
                             " of record " + std::to_string(table.recNo) + " holds " + std::string(text) +
                             ", wider than its " + std::to_string(kVariableLongColumns) +
                             " columns in an SDF file";
  reportError(kErrFieldExtentExceeded, detail.c_str());
}

// Appends the record's SDF line; false (reported) when a value does not fit
// its columns: the line would be longer than the others and every later
// field of it would be read from the wrong columns.
bool sdfLine(WORKAREA* area, TableArea& table, std::string& out) {
  const bool plain = !hasSpecialFields(table);
  for (size_t i = 0; i < table.fields.size(); ++i) {
    const DbfField& f = table.fields[i];
    if (skippedInText(f)) continue;
    if (const BinaryForm form = formOf(f); form != BinaryForm::kNone) {
      out += binaryText(form, table.record + f.offset);
    } else if (isVariableDate(f)) {
      out += variableText(area, table, i);
    } else if (isVariableLong(f)) {
      std::string text = variableText(area, table, i);
      if (text.size() > kVariableLongColumns) {
        reportTooWide(table, f, text);
        return false;
      }
      text.resize(kVariableLongColumns, ' ');
      out += text;
    } else if (f.type == 'L' && table.record[f.offset] == ' ') {
      // An unset logical is written as false.
      out += 'F';
      out.append(f.length - 1u, ' ');
    } else {
      out += fieldBytes(table, f);
    }
  }
  if (plain) {
    // Bytes between and after the described fields belong to the line too.
    const size_t described = table.fields.empty() ? 1 : table.fields.back().offset + table.fields.back().length;
    if (described < table.recordLength)
      out.append(reinterpret_cast<const char*>(table.record + described), table.recordLength - described);
  }
  out += "\r\n";
  return true;
}

struct Delimited {
  char delimiter = ',';
  bool trim = true;
  bool quote = true;
  bool memoPlaceholder = false;
};

Delimited delimitedFor(const WORKAREA* area, uint16_t kind) {
  Delimited d;
  switch (kind) {
    case kTextTab: d.delimiter = '\t'; break;
    case kTextBlank: d.delimiter = ' '; d.trim = false; break;
    case kTextUserDelimiter:
      d.delimiter = area->textDelimiter;
      d.trim = (area->textTransferFlag & kTransferTrim) != 0;
      d.quote = false;
      d.memoPlaceholder = (area->textTransferFlag & kTransferMemoPlaceholder) != 0;
      break;
    default: break;
  }
  return d;
}

void delimitedLine(WORKAREA* area, TableArea& table, const Delimited& d, std::string& out) {
  const size_t start = out.size();
  for (size_t i = 0; i < table.fields.size(); ++i) {
    const DbfField& f = table.fields[i];
    std::string_view bytes = fieldBytes(table, f);
    if (const BinaryForm form = formOf(f); form != BinaryForm::kNone) {
      // Written as numbers and dates are: a number without its leading blanks when trimming.
      const std::string text = binaryText(form, table.record + f.offset);
      out += d.trim && form != BinaryForm::kDateTime ? trimLeft(text) : std::string_view(text);
      out += d.delimiter;
      continue;
    }
    switch (f.type) {
      case 'C':
        if (d.quote) out += '"';
        out += d.trim ? trimRight(bytes) : bytes;
        if (d.quote) out += '"';
        break;
      case 'F':
      case 'N':
        out += d.trim ? trimLeft(bytes) : bytes;
        break;
      case 'L':
        out += bytes[0] == ' ' ? 'F' : bytes[0];
        break;
      case 'M':
      case 'G':
        if (d.memoPlaceholder && f.type == 'M') out += d.delimiter;
        continue;
      case 'V':
        if (skippedInText(f)) continue;
        out += variableText(area, table, i);
        break;
      default:  // D and anything stored as text
        out += bytes;
        break;
    }
    out += d.delimiter;
  }
  if (out.size() > start && out.back() == d.delimiter) out.back() = '\r';
  else out += '\r';
  out += '\n';
}

}  // namespace

uint16_t writeTextFile(WORKAREA* area, TableArea& table, const DBTRANSINFO& info) {
  const bool sdf = info.textKind == kTextSdf;
  const Delimited d = delimitedFor(area, info.textKind);
  std::string fileName;
  const bool existed = fioFileExists(info.textFile);
  DbfFile* file = fioOpen(taskOf(area), info.textFile, kOpenCreate, area->openMode, &fileName);
  if (!file) {
    // An open that made the file and then failed (its share mode, its
    // cut to nothing) leaves no empty copy behind.
    if (!existed) fioDeleteFile(info.textFile);
    return 0;
  }
  TextWriter writer(file);
  PackProgress progress(area);
  const int32_t total = countRecords(table);
  int32_t written = 0;
  goFirst(area, table);
  bool complete = true;
  while (!table.eof && !writer.failed()) {
    if (!lazyRead(area, table)) {
      complete = false;
      break;
    }
    std::string& out = writer.buffer();
    if (sdf) {
      if (!sdfLine(area, table, out)) {
        complete = false;
        break;
      }
      writer.flushWhenFree(size_t(table.recordLength) + 12);
    } else {
      delimitedLine(area, table, d, out);
      writer.flushWhenFree(3 * (table.fields.size() + 1) + table.recordLength);
    }
    progress.step(++written, total);
    skipFilter(area, table, 1);
  }
  writer.buffer() += kEndOfFile;
  writer.flush();
  const bool closed = fioClose(file) == 0;
  progress.done();
  if (writer.failed() || !closed || !complete) {
    // No piece of the copy stays behind.
    fioDeleteFile(fileName);
    return 0;
  }
  return 1;
}

namespace {

// Stores one delimited value into field `index` of the current record.
void storeDelimited(WORKAREA* area, TableArea& table, size_t index, std::string_view value) {
  const DbfField& f = table.fields[index];
  if (f.type == 'V') {
    putVariable(area, table, index, value);
    return;
  }
  if (const BinaryForm form = formOf(f); form != BinaryForm::kNone) {
    putBinaryText(area, table, f, form, value);
    return;
  }
  uint8_t* out = table.record + f.offset;
  std::memset(out, ' ', f.length);
  if (f.type == 'N' || f.type == 'F') {
    // An empty value leaves the number blank, as it was written.
    if (trimLeft(value).empty()) return;
    const double number = convStrToDouble(value.data(), int(std::min<size_t>(value.size(), 49)));
    const std::string text = convDoubleToStr(number, f.length, f.decimals);
    std::memcpy(out, text.data(), std::min<size_t>(text.size(), f.length));
  } else {
    std::memcpy(out, value.data(), std::min<size_t>(value.size(), f.length));
  }
}

void readDelimitedLine(WORKAREA* area, TableArea& table, std::string_view line, uint16_t kind) {
  const Delimited d = delimitedFor(area, kind);
  // Blank-delimited values are quoted like comma- and tab-delimited ones:
  // otherwise a text with a blank in it would be cut at that blank.
  const bool quoteAware = kind == kTextComma || kind == kTextTab || kind == kTextBlank;
  size_t pos = 0;
  bool more = true;
  auto nextValue = [&]() -> std::string_view {
    size_t end = line.find(d.delimiter, pos);
    if (end == std::string_view::npos) end = line.size();
    if (quoteAware) {
      const size_t open = line.find('"', pos);
      if (open < end) {
        const size_t close = line.find('"', open + 1);
        if (close != std::string_view::npos) {
          end = line.find(d.delimiter, close + 1);
          if (end == std::string_view::npos) end = line.size();
        }
      }
    }
    size_t begin = pos, stop = end;
    if (d.quote && begin < stop && line[begin] == '"') {
      ++begin;
      const size_t close = line.find('"', begin);
      if (close != std::string_view::npos && close < stop) stop = close;
    }
    more = end < line.size();
    pos = end + 1;
    return line.substr(begin, stop - begin);
  };
  for (size_t i = 0; i < table.fields.size() && more; ++i) {
    const DbfField& f = table.fields[i];
    if (skippedInText(f)) {
      if (d.memoPlaceholder) nextValue();
      continue;
    }
    storeDelimited(area, table, i, nextValue());
  }
}

void readSdfLine(WORKAREA* area, TableArea& table, std::string_view line) {
  // A short line leaves the rest of the record blank: it never takes bytes
  // of the following line.
  if (!hasSpecialFields(table)) {
    std::memcpy(table.record + 1, line.data(), std::min<size_t>(line.size(), table.recordLength - 1u));
    return;
  }
  size_t pos = 0;
  for (size_t i = 0; i < table.fields.size(); ++i) {
    const DbfField& f = table.fields[i];
    if (skippedInText(f)) continue;
    const BinaryForm form = formOf(f);
    const size_t width = form != BinaryForm::kNone ? binaryTextWidth(form)
                         : isVariableDate(f)       ? 8
                         : isVariableLong(f)       ? 10
                                                   : f.length;
    std::string_view value = pos < line.size() ? line.substr(pos, width) : std::string_view{};
    pos += width;
    if (form != BinaryForm::kNone) {
      putBinaryText(area, table, f, form, value);
    } else if (f.type == 'V') {
      if (!trimRight(value).empty()) putVariable(area, table, i, trimLeft(trimRight(value)));
    } else {
      std::memcpy(table.record + f.offset, value.data(), value.size());
    }
  }
}

}  // namespace

namespace {

// The line feeds of the file, for the progress per line.
int64_t countLines(DbfFile* file) {
  std::string chunk(kReadChunkSize, '\0');
  int64_t lines = 0;
  fioSeek(file, 0, 0);
  for (int64_t got; (got = fioRead(file, chunk.data(), chunk.size())) > 0;)
    lines += std::count(chunk.begin(), chunk.begin() + got, '\n');
  return lines;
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
  PackProgress progress(area);
  const int64_t lines = area->progressWindow ? countLines(file) : 0;
  int64_t linesRead = 0;
  fioSeek(file, 0, 0);
  const bool sdf = info.textKind == kTextSdf;
  std::string pending;
  std::string chunk(kReadChunkSize, '\0');
  bool atEnd = false, ok = true, afterReturn = false;
  auto takeLine = [&](std::string_view line) {
    if (appendRecord(area, table, 0) != 0) {
      ok = false;
      return;
    }
    if (sdf) readSdfLine(area, table, line);
    else readDelimitedLine(area, table, line, info.textKind);
    goHot(area, table);
    progress.step(++linesRead, lines);
  };
  while (!atEnd && ok) {
    const int64_t got = fioRead(file, chunk.data(), chunk.size());
    if (got < 0) {
      reportSystemError(errno ? errno : EIO);
      break;
    }
    if (got == 0) break;
    pending.append(chunk.data(), size_t(got));
    size_t start = 0;
    for (;;) {
      const size_t stop = pending.find_first_of(std::string_view("\r\n\x1A", 3), start);
      if (stop == std::string::npos) break;
      const char c = pending[stop];
      if (c == '\n' && stop == start && afterReturn) {  // the line feed after a carriage return
        afterReturn = false;
        start = stop + 1;
        continue;
      }
      afterReturn = c == '\r';
      if (c == kEndOfFile) {
        if (stop > start) takeLine(std::string_view(pending).substr(start, stop - start));
        atEnd = true;
        start = pending.size();
        break;
      }
      takeLine(std::string_view(pending).substr(start, stop - start));
      if (!ok) break;
      start = stop + 1;
    }
    pending.erase(0, std::min(start, pending.size()));
  }
  // A last line without a line end is a record all the same.
  if (ok && !atEnd && !pending.empty()) takeLine(pending);
  fioClose(file);
  if (ok) commitArea(area, table);
  progress.done();
  return ok ? 1 : 0;
}

}  // namespace mxe::driver
