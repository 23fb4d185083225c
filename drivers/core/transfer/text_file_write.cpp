// SDF and delimited text files written from the visible records of a table.
// A value the kind cannot carry so that its append reads it back (a line
// end or end-of-file mark in it, its own delimiter, a quote that would close
// it early, too many characters for its columns) refuses the copy with a
// report naming the field and the record, and the file goes again.
#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "base/driver_context.h"
#include "base/errors.h"
#include "base/pack_progress.h"
#include "file/dbf_file.h"
#include "file/file_names.h"
#include "navigation/navigation.h"
#include "records/record_io.h"
#include "transfer/record_transfer.h"
#include "transfer/text_layout.h"

namespace mxe::driver {
namespace {

constexpr size_t kWriteBufferSize = 64514;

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

// "file: field NAME of record 3 holds <what>, which <where> cannot carry".
void reportUncarried(const TableArea& table, const DbfField& f, int32_t number, const std::string& what,
                     const char* where) {
  const std::string detail = table.fileName + ": field " + fieldNameOf(f) + " of record " +
                             std::to_string(table.recNo) + " holds " + what + ", which " + where +
                             " cannot carry";
  reportError(number, detail.c_str());
}

bool endsLine(char c) { return c == '\r' || c == '\n' || c == kTextEndOfFile; }

// A line end or end-of-file mark inside a value would split its line or
// end the file there for the reader.
bool carriesLineBreaks(const TableArea& table, const DbfField& f, std::string_view text, const char* where) {
  if (std::none_of(text.begin(), text.end(), endsLine)) return true;
  reportUncarried(table, f, kErrReplaceType, "a line end or end-of-file mark", where);
  return false;
}

// Appends the record's SDF line; false (reported) when a value cannot be
// carried: one too wide for its columns would make the line longer than the
// others and every later field of it would be read from the wrong columns.
bool sdfLine(WORKAREA* area, TableArea& table, std::string& out) {
  constexpr const char* kWhere = "an SDF file";
  const bool plain = !hasSpecialFields(table);
  for (size_t i = 0; i < table.fields.size(); ++i) {
    const DbfField& f = table.fields[i];
    if (skippedInText(f)) continue;
    const size_t start = out.size();
    if (const BinaryForm form = formOf(f); form != BinaryForm::kNone) {
      out += binaryFieldText(form, table.record + f.offset);
    } else if (f.type == 'V') {
      out += variableText(area, table, i);
    } else if (f.type == 'L' && table.record[f.offset] == ' ') {
      // An unset logical is written as false.
      out += 'F';
      out.append(f.length - 1u, ' ');
    } else {
      out.append(reinterpret_cast<const char*>(table.record + f.offset), f.length);
    }
    const size_t columns = sdfColumns(f);
    if (out.size() - start > columns) {
      reportUncarried(table, f, kErrFieldExtentExceeded, out.substr(start),
                      ("its " + std::to_string(columns) + " columns in an SDF file").c_str());
      return false;
    }
    out.append(columns - (out.size() - start), ' ');
    if (!carriesLineBreaks(table, f, std::string_view(out).substr(start), kWhere)) return false;
  }
  if (plain) {
    // Bytes between and after the described fields belong to the line too.
    const size_t described = table.fields.empty() ? 1 : table.fields.back().offset + table.fields.back().length;
    if (described < table.recordLength) {
      const std::string_view rest(reinterpret_cast<const char*>(table.record + described),
                                  table.recordLength - described);
      if (!table.fields.empty() && !carriesLineBreaks(table, table.fields.back(), rest, kWhere)) return false;
      out += rest;
    }
  }
  out += "\r\n";
  return true;
}

// The value of field `index` as a delimited line holds it, without quotes.
std::string delimitedValue(WORKAREA* area, TableArea& table, size_t index, const Delimited& d) {
  const DbfField& f = table.fields[index];
  const std::string_view bytes(reinterpret_cast<const char*>(table.record + f.offset), f.length);
  if (const BinaryForm form = formOf(f); form != BinaryForm::kNone) {
    // Written as numbers and dates are: a number without its leading blanks when trimming.
    const std::string text = binaryFieldText(form, table.record + f.offset);
    return std::string(d.trim && form != BinaryForm::kDateTime ? trimLeft(text) : text);
  }
  switch (f.type) {
    case 'C': return std::string(d.trim ? trimRight(bytes) : bytes);
    case 'F':
    case 'N': return std::string(d.trim ? trimLeft(bytes) : bytes);
    case 'L': return std::string(1, bytes[0] == ' ' ? 'F' : bytes[0]);
    case 'V': return variableText(area, table, index);
    default: return std::string(bytes);  // D and anything stored as text
  }
}

// False (reported) when the reader of the kind would not get `value` back.
bool carriedDelimited(const TableArea& table, const DbfField& f, std::string_view value, bool quoted,
                      const Delimited& d) {
  constexpr const char* kWhere = "a delimited text file";
  if (!carriesLineBreaks(table, f, value, kWhere)) return false;
  if (quoted) {
    // Its reader closes a quoted value at the first quote before a delimiter.
    for (size_t q = value.find('"'); q != std::string_view::npos; q = value.find('"', q + 1)) {
      if (q + 1 < value.size() && value[q + 1] == d.delimiter) {
        reportUncarried(table, f, kErrReplaceType, "a double quote before its delimiter", kWhere);
        return false;
      }
    }
    return true;
  }
  if (value.find(d.delimiter) != std::string_view::npos) {
    reportUncarried(table, f, kErrReplaceType, "its delimiter", kWhere);
    return false;
  }
  if (d.quoteAware && value.find('"') != std::string_view::npos) {
    reportUncarried(table, f, kErrReplaceType, "a double quote outside quotes", kWhere);
    return false;
  }
  return true;
}

// Appends the record's delimited line; false (reported) when a value cannot
// be carried.
bool delimitedLine(WORKAREA* area, TableArea& table, const Delimited& d, std::string& out) {
  const size_t start = out.size();
  for (size_t i = 0; i < table.fields.size(); ++i) {
    const DbfField& f = table.fields[i];
    if (skippedInText(f)) {
      if (d.memoPlaceholder && f.type == 'M') out += d.delimiter;
      continue;
    }
    std::string value = delimitedValue(area, table, i, d);
    const bool quoted = d.quote && f.type == 'C';
    std::string_view carried = value;
    if (d.delimiter == ' ' && !quoted) {
      // Blanks would delimit the value's padding into values of their own:
      // numbers and dates go without theirs, texts without trailing ones
      // (their field pads them again), and an empty value stays empty.
      carried = f.type == 'C' ? trimRight(carried) : trimLeft(trimRight(carried));
    }
    if (!carriedDelimited(table, f, carried, quoted, d)) return false;
    if (quoted) out += '"';
    out += carried;
    if (quoted) out += '"';
    out += d.delimiter;
  }
  if (out.size() > start && out.back() == d.delimiter) out.back() = '\r';
  else out += '\r';
  out += '\n';
  return true;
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
  // A record that could not be read is no line of the copy: the copy fails.
  bool complete = goFirst(area, table) != 0;
  while (complete && !table.eof && !writer.failed()) {
    if (!lazyRead(area, table)) {
      complete = false;
      break;
    }
    std::string& out = writer.buffer();
    const size_t lineStart = out.size();
    if (!(sdf ? sdfLine(area, table, out) : delimitedLine(area, table, d, out))) {
      out.resize(lineStart);
      complete = false;
      break;
    }
    writer.flushWhenFree(sdf ? size_t(table.recordLength) + 12
                             : 3 * (table.fields.size() + 1) + table.recordLength);
    progress.step(++written, total);
    if (!skipFilter(area, table, 1)) complete = false;
  }
  writer.buffer() += kTextEndOfFile;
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

}  // namespace mxe::driver
