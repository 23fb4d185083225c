#include "transfer/record_transfer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/memo_format.h"
#include "filters/conditions.h"
#include "navigation/navigation.h"
#include "os/endian.h"
#include "records/binary_field_values.h"
#include "records/field_values.h"
#include "records/record_io.h"
#include "records/record_scrambling.h"
#include "records/record_write.h"
#include "records/variable_fields.h"
#include "values/binary_fields.h"
#include "values/number_text.h"

namespace mxe::driver {
namespace {

MemoFormat& memos() { return *driverProfile().memoFormat; }

bool isMemoField(char type) { return type == 'M' || type == 'G'; }

// What a "V" field hands out as text at the most, with its terminating zero.
constexpr size_t kVariableTextCapacity = 1024;

bool allBlank(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t c) { return c == ' '; });
}

// The 16-byte header a picture or binary memo is stored with: its tag, the
// marks 0, 0x1A, 0x0B, 0x0C and the length of the data.
std::array<uint8_t, 16> binaryHeader(bool picture, int32_t length) {
  std::array<uint8_t, 16> header{};
  std::memcpy(header.data(), picture ? "@ZORPIC@" : "@R_BLOB@", 8);
  header[9] = 0x1A;
  header[10] = 0x0B;
  header[11] = 0x0C;
  os::store_le32(header.data() + 12, uint32_t(length));
  return header;
}

// The memo's bytes (after a picture's or binary memo's header, or as stored
// for a text with its own length); nothing when there are none.
std::vector<uint8_t> storedBytes(WORKAREA* area, const uint8_t* field, uint16_t length, int typed) {
  const int32_t size = memos().readBinary(area, field, length, typed, nullptr, 0);
  if (size <= 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  memos().readBinary(area, field, length, typed, bytes.data(), bytes.size());
  return bytes;
}

// The memo `from` refers to in the source's memo file into the target's
// memo file, keeping its kind; `to` receives the new reference. A field
// without a memo leaves the target without one.
bool copyMemoBytes(WORKAREA* source, const uint8_t* from, uint16_t fromLength, WORKAREA* target, uint8_t* to,
                   uint16_t toLength) {
  if (const TableArea* table = tableOf(target)) table->clearMemoReference(to, toLength);
  else std::memset(to, ' ', toLength);
  if (allBlank(from, fromLength)) return true;
  MemoFormat& format = memos();
  const bool picture = format.isPicture(source, from, fromLength);
  const int kind = picture ? 1 : format.binaryKind(source, from, fromLength);
  if (kind == 1) {
    const std::vector<uint8_t> bytes = storedBytes(source, from, fromLength, 0);
    if (bytes.empty()) return true;
    const auto header = binaryHeader(picture, int32_t(bytes.size()));
    // Binary data stays binary in the target whatever the binary-header
    // setting says for new memos: it is written with its header as read.
    TASKSTATE* task = taskOf(target);
    const int32_t headerSetting = task ? task->binaryMemoHeader : 0;
    if (task) task->binaryMemoHeader = 1;
    const bool written = format.writeBinary(target, to, toLength, header.data(), bytes.data(), int32_t(bytes.size()));
    if (task) task->binaryMemoHeader = headerSetting;
    return written;
  }
  if (kind == 2 && format.storedAsBinary(source, from, fromLength)) {
    // Written as binary data: its stored bytes go over as they are, never
    // scrambled under the target's key, and stay binary there.
    const std::vector<uint8_t> bytes = storedBytes(source, from, fromLength, 1);
    if (bytes.empty()) return true;
    return format.writeBinary(target, to, toLength, nullptr, bytes.data(), int32_t(bytes.size()));
  }
  if (kind == 2 && !source->passwordSet) {
    // Taken as stored: a reader's text would have lost zero bytes and line breaks.
    const std::vector<uint8_t> bytes = storedBytes(source, from, fromLength, 1);
    if (bytes.empty()) return true;
    // A zero byte never comes from a text (texts arrive zero-terminated):
    // such a memo is binary data stored without a header, copied as binary,
    // never scrambled under the target's password.
    if (std::find(bytes.begin(), bytes.end(), uint8_t(0)) != bytes.end())
      return format.writeBinary(target, to, toLength, nullptr, bytes.data(), int32_t(bytes.size()));
    return format.write(target, to, toLength, bytes.data(), int32_t(bytes.size()));
  }
  const std::optional<std::string> text = format.readText(source, from, fromLength, 0);
  if (!text || text->empty()) return true;
  return format.write(target, to, toLength, reinterpret_cast<const uint8_t*>(text->data()),
                      int32_t(text->size()));
}

// copyMemoBytes, failing when a memo could not be read: its reader reported
// why and handed out nothing, and the copy must not go on without it.
bool copyMemo(WORKAREA* source, const uint8_t* from, uint16_t fromLength, WORKAREA* target, uint8_t* to,
              uint16_t toLength) {
  const uint64_t reportsBefore = reportsMade();
  const bool copied = copyMemoBytes(source, from, fromLength, target, to, toLength);
  // A memo write refused for a lock another user keeps reports nothing of
  // its own: the copy says why it failed.
  if (!copied && reportsMade() == reportsBefore) reportCode(kErrMemoWrite);
  return copied && reportsMade() == reportsBefore;
}

// A "V" field's value into another "V" field, by its kind. The target starts
// blank: a copied reference to a block of the source's memo file would make
// the target overwrite a block of its own that belongs to someone else.
bool copyVariable(WORKAREA* source, TableArea& from, uint16_t sourceIndex, WORKAREA* target, TableArea& to,
                  uint16_t targetIndex) {
  const DbfField& t = to.fields[targetIndex];
  std::memset(to.record + t.offset, ' ', t.length);
  VALUE probe{};
  probe.type = MXE_VT_GET;
  vfldGet(source, from, sourceIndex, &probe, 0);
  VALUE value{};
  std::vector<char> text;
  switch (probe.type) {
    case MXE_VT_JULIAN:
    case MXE_VT_LOGICAL: value.type = probe.type; break;
    case MXE_VT_NUMERIC: value.type = probe.decimals ? MXE_VT_DOUBLE : MXE_VT_LONG; break;
    default:
      value.type = MXE_VT_STRING;
      // A text goes over whole, its part in the memo file included.
      if (const auto whole = vfldWholeText(source, from, sourceIndex)) {
        text.assign(whole->begin(), whole->end());
        text.push_back('\0');
        value.data.ptr = text.data();
        return vfldPut(target, to, targetIndex, &value) != 0;
      }
      text.assign(kVariableTextCapacity, '\0');
      value.data.ptr = text.data();
      break;
  }
  vfldGet(source, from, sourceIndex, &value, 0);
  return vfldPut(target, to, targetIndex, &value) != 0;
}

// A field stored in a binary form on either side into a field of another
// type or form, through a value both understand: a number between number
// fields, a date between date fields, else the source's text, which a
// binary target reads as its value or refuses. A blank source leaves the
// target as the append made it.
bool copyThroughValue(WORKAREA* source, TableArea& from, uint16_t sourceIndex, WORKAREA* target, TableArea& to,
                      uint16_t targetIndex) {
  const DbfField& s = from.fields[sourceIndex];
  const DbfField& t = to.fields[targetIndex];
  const auto numberLike = [](const DbfField& f) {
    const BinaryForm form = binaryFormOf(f.type, f.length);
    return f.type == 'N' || f.type == 'F' || (form != BinaryForm::kNone && form != BinaryForm::kDateTime);
  };
  const auto dateLike = [](const DbfField& f) {
    return f.type == 'D' || binaryFormOf(f.type, f.length) == BinaryForm::kDateTime;
  };
  VALUE value{};
  std::vector<char> text;
  if (numberLike(s) && numberLike(t)) {
    value.type = MXE_VT_DOUBLE;
  } else if (dateLike(s) && dateLike(t)) {
    value.type = MXE_VT_JULIAN;
  } else {
    value.type = MXE_VT_STRING;
    text.assign(kValueTextCapacity, '\0');
    value.data.ptr = text.data();
  }
  getFieldValue(source, from, uint16_t(sourceIndex + 1), &value, 1);
  if (value.type == MXE_VT_DOUBLE && value.empty && value.data.d == 0) return true;
  if (value.type == MXE_VT_JULIAN && value.data.i32 == 0) return true;
  if (value.type == MXE_VT_STRING && std::string_view(text.data()).find_first_not_of(' ') == std::string_view::npos)
    return true;
  return putValue(target, to, uint16_t(targetIndex + 1), &value) != 0;
}

// One field of the source into one field of the target, by the source's type.
bool copyField(WORKAREA* source, TableArea& from, uint16_t sourceIndex, WORKAREA* target, TableArea& to,
               uint16_t targetIndex) {
  const DbfField& s = from.fields[sourceIndex];
  const DbfField& t = to.fields[targetIndex];
  const uint8_t* in = from.record + s.offset;
  uint8_t* out = to.record + t.offset;
  if (isMemoField(s.type) || isMemoField(t.type)) {
    // A memo reference means nothing outside its own memo file.
    if (isMemoField(s.type) != isMemoField(t.type)) return true;
    return copyMemo(source, in, s.length, target, out, t.length);
  }
  if (s.type == 'V' || t.type == 'V') {
    if (s.type != t.type) return true;
    return copyVariable(source, from, sourceIndex, target, to, targetIndex);
  }
  if (s.type == t.type && s.length == t.length &&
      (binaryFormOf(s.type, s.length) != BinaryForm::kNone || storedInUnknownForm(to, t))) {
    // The same binary form on both sides: the bytes are the value.
    std::memcpy(out, in, t.length);
    return true;
  }
  if (binaryFormOf(s.type, s.length) != BinaryForm::kNone || binaryFormOf(t.type, t.length) != BinaryForm::kNone ||
      storedInUnknownForm(to, t)) {
    // The target field is as the append made it until a value goes in.
    return copyThroughValue(source, from, sourceIndex, target, to, targetIndex);
  }
  std::memset(out, ' ', t.length);
  if ((s.type == 'N' || s.type == 'F') && (t.type == 'N' || t.type == 'F')) {
    if (allBlank(in, s.length)) return true;
    const double value = convStrToDouble(reinterpret_cast<const char*>(in), std::min<int>(s.length, 49));
    const std::string text = convDoubleToStr(value, t.length, t.decimals);
    std::memcpy(out, text.data(), std::min<size_t>(text.size(), t.length));
    return true;
  }
  std::memcpy(out, in, std::min(s.length, t.length));
  return true;
}

// Appends a record of `batch` to the target and fills it from the source's
// current record. False after a report: the batch has failed, or fails now.
bool copyRecord(WORKAREA* area, TableArea& table, const DBTRANSINFO& info, AppendBatch& batch) {
  WORKAREA* target = info.target;
  TableArea* to = tableOf(target);
  if (!to) {
    reportCode(kErrBadAddress);
    return false;
  }
  if (!lazyRead(area, table)) return false;
  if (!batch.next()) return false;
  bool ok = true;
  if (info.mode & kTransferSameLayout) {
    std::memcpy(to->record, table.record, std::min(table.recordLength, to->recordLength));
    for (size_t i = 0; i < table.fields.size() && i < to->fields.size(); ++i) {
      const DbfField& f = table.fields[i];
      if (isMemoField(f.type))
        ok = copyMemo(area, table.record + f.offset, f.length, target, to->record + f.offset, f.length) && ok;
      else if (f.type == 'V' && f.length > 5)  // may refer to the memo file
        ok = copyVariable(area, table, uint16_t(i), target, *to, uint16_t(i)) && ok;
    }
  } else {
    for (uint16_t i = 0; i < info.pairCount; ++i) {
      const DBTRANSPAIR& pair = info.pairs[i];
      if (pair.source < 1 || pair.source > table.fields.size() || pair.target < 1 ||
          pair.target > to->fields.size()) {
        reportError(kErrFieldNotFound, std::to_string(pair.source).c_str());
        return false;
      }
      ok = copyField(area, table, uint16_t(pair.source - 1), target, *to, uint16_t(pair.target - 1)) && ok;
    }
  }
  // A record that could not be filled whole (a memo that could not be
  // copied) fails the copy: its batch takes it back with the others.
  if (!ok) return false;
  // The copy keeps its deletion state in the form the target writes it,
  // which its memos were written in: its keys are built from them as the
  // mark says they are stored (scrambled under the target's key).
  to->record[0] = markForWrite(target, table.record[0]);
  batch.filled();
  return true;
}

bool targetWritable(const DBTRANSINFO& info) {
  if (!info.target) return true;
  const TableArea* to = tableOf(info.target);
  if (to && to->readOnly) {
    reportReadOnly(*to);
    return false;
  }
  return true;
}

uint16_t transferToArea(WORKAREA* area, TableArea& table, DBTRANSINFO& info) {
  if (!info.target || (info.pairCount > 0 && !info.pairs)) {
    reportCode(kErrBadAddress);
    return 0;
  }
  if (info.scope && info.scope->text.data.ptr && *static_cast<const char*>(info.scope->text.data.ptr)) {
    DBFILTERINFO filter{};
    filter.text.type = MXE_VT_STRING;
    filter.text.data.ptr = info.scope->text.data.ptr;
    if (!setFilter(area, table, &filter)) return 0;
  }
  // Records appended while the copy runs (a table copied into itself) are
  // not visited: the run ends after the records there were at its start.
  int32_t remaining = countRecords(table);
  TableArea* to = tableOf(info.target);
  if (!to) {
    reportCode(kErrBadAddress);
    return 0;
  }
  // The copy lands whole or not at all: a record that cannot be read, or
  // one that cannot be copied or written, takes back every record the copy
  // appended, so that the copy done again stores each record once.
  AppendBatch batch(info.target, *to);
  bool copied = goFirst(area, table) != 0;
  while (copied && !table.eof && remaining-- > 0)
    copied = copyRecord(area, table, info, batch) && skipFilter(area, table, 1) != 0;
  return copied && batch.finish() ? 1 : 0;
}

}  // namespace

uint16_t transferRecords(WORKAREA* area, TableArea& table, DBTRANSINFO* info) {
  if (!info) {
    reportCode(kErrBadAddress);
    return 0;
  }
  if (!targetWritable(*info)) return 0;
  if (info->textFile) {
    switch (info->textKind) {
      case kTextComma:
      case kTextSdf:
      case kTextTab:
      case kTextBlank:
      case kTextUserDelimiter:
        return info->mode == kTransferWriteText ? writeTextFile(area, table, *info) : readTextFile(area, table, *info);
      default:
        break;
    }
  }
  return transferToArea(area, table, *info);
}

uint16_t transferRecord(WORKAREA* area, TableArea& table, DBTRANSINFO* info) {
  if (!info || !info->target || (info->pairCount > 0 && !info->pairs)) {
    reportCode(kErrBadAddress);
    return 0;
  }
  if (!targetWritable(*info)) return 0;
  TableArea* to = tableOf(info->target);
  if (!to) {
    reportCode(kErrBadAddress);
    return 0;
  }
  // One record, written by the caller's commit as a record filled by puts.
  AppendBatch batch(info->target, *to);
  if (!copyRecord(area, table, *info, batch)) return 0;
  batch.handOver();
  return 1;
}

}  // namespace mxe::driver
