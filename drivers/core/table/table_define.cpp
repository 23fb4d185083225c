#include <algorithm>
#include <cstring>
#include <string>

#include "area/dbf_header.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/memo_format.h"
#include "file/dbf_file.h"
#include "file/file_swap.h"
#include "file/file_names.h"
#include "os/endian.h"
#include "table/long_names.h"
#include "table/table_lifecycle.h"

namespace mxe::driver {

namespace {

constexpr size_t kMaxFieldName = 127;
constexpr uint16_t kMaxCharLength = 32767;
constexpr uint16_t kMaxNumericLength = 20;
constexpr int32_t kErrTypeInvalid = 6100;
constexpr uint8_t kVersionDbtMemo = 0x83;

bool validNameByte(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// Type letter and length for a field request; false for a type this driver cannot store.
bool resolveType(const TableArea& table, DBFIELDINFO& info, char& type) {
  const char letter = char(info.typeLetter & 0xFF);
  uint16_t code = info.typeCode;
  if (code == MXE_VT_GET) {
    switch (letter) {
      case 'G': case 'g': type = 'G'; info.length = 10; return true;
      case 'I': case 'i': type = 'V'; info.length = 4; return true;
      case 'V': case 'v':
        // The data area's length plus extension area and kind tag; a length
        // that would wrap past 16 bits must not become a short field.
        if (info.length > kMaxRecordLength - 1 - 6) return false;
        type = 'V';
        info.length = uint16_t(info.length + 6);
        return true;
      // The usual letters mean what their type codes mean.
      case 'C': case 'c': code = MXE_VT_STRING; break;
      case 'N': case 'n': case 'F': case 'f': code = MXE_VT_NUMERIC; break;
      case 'D': case 'd': code = MXE_VT_JULIAN; info.length = 8; break;
      case 'L': case 'l': code = MXE_VT_LOGICAL; break;
      case 'M': case 'm': code = MXE_VT_MEMO; break;
      default: return false;  // a field without a type would make the table unreadable
    }
  }
  switch (code) {
    case MXE_VT_NUMERIC: {
      const char numeric = letter == 'F' || letter == 'f' ? 'F' : letter == 'N' || letter == 'n' ? 'N' : 0;
      if (!numeric) return false;
      type = numeric;
      info.length = std::min(info.length, kMaxNumericLength);
      info.decimals = info.length <= 2 ? 0 : std::min<uint16_t>(info.decimals, uint16_t(info.length - 2));
      return true;
    }
    case MXE_VT_JULIAN:
      if (info.length == 3) {
        type = 'V';
      } else {
        type = 'D';
        info.length = 8;
      }
      return true;
    case MXE_VT_LOGICAL: type = 'L'; info.length = 1; return true;
    case MXE_VT_STRING: type = 'C'; info.length = std::min(info.length, kMaxCharLength); return true;
    case MXE_VT_MEMO: type = 'M'; info.length = table.version() == kVersionBacklink ? 4 : 10; return true;
    default: return false;
  }
}

// Gives the later of two equal short names a number, keeping 10 characters.
void renumber(DbfField& field, size_t position) {
  const std::string digits = std::to_string(position);
  std::string name(field.name, strnlen(field.name, 10));
  if (name.size() + digits.size() > 10) name.resize(10 - digits.size());
  name += digits;
  std::memset(field.name, 0, sizeof field.name);
  std::memcpy(field.name, name.data(), name.size());
}

// The first pair of equal short names, as the index of the later one.
size_t duplicateName(const std::vector<DbfField>& fields) {
  for (size_t i = 0; i < fields.size(); ++i)
    for (size_t j = i + 1; j < fields.size(); ++j)
      if (namesEqualIgnoringCase(fields[i].name, fields[j].name)) return j;
  return fields.size();
}

uint16_t failCreate(WORKAREA* area, int32_t error, const char* text = nullptr) {
  releaseTable(area);
  reportError(error, text);
  return 0;
}

bool reopenExclusive(TASKSTATE* task, WORKAREA* area, TableArea& table) {
  const std::string created = table.fileName;
  const int closed = fioClose(table.file);
  table.file = closed == 0 ? fioOpen(task, created, kOpenExclusive | kOpenQuiet, area->openMode, &table.fileName) : nullptr;
  if (!table.file) {
    reportError(kErrFileOpen, created.c_str());
    return false;
  }
  return true;
}

}  // namespace

uint16_t newTable(WORKAREA* area, DBOPENINFO* info) {
  if (!area || !info) return 0;
  TableArea& table = *attachTable(area);
  if (aliasInUse(area, info->alias)) {
    destroyTable(area);
    reportCode(kErrAliasDuplicate);
    info->area = 0;
    return 0;
  }
  // The alias keeps the caller's case here, as it always has.
  table.alias = std::string(info->alias ? info->alias : "").substr(0, 10);
  std::memset(area->alias, 0, sizeof area->alias);
  std::memcpy(area->alias, table.alias.data(), table.alias.size());
  table.fileName = fioDefaultExt(info->fileName ? info->fileName : "", ".DBF");
  table.recordLength = 0;
  table.lockState = -1;
  table.recNo = 1;
  table.eof = true;
  table.longNames = true;
  if (TASKSTATE* task = taskOf(area)) task->currentArea = info->area;
  return 1;
}

uint16_t setFieldExtent(WORKAREA* area, int16_t count) {
  TableArea* table = tableOf(area);
  if (!table) return 0;
  if (table->file) {
    // The fields of an open table are its records' layout: they stay.
    reportCode(kErrFieldAddToOpen);
    return 0;
  }
  const uint16_t extent = count > 0 ? uint16_t(count) : 0;
  try {
    table->fields.clear();
    table->fields.reserve(extent);
  } catch (const std::bad_alloc&) {
    destroyTable(area);
    return 0;
  }
  table->fieldExtent = extent;
  area->fieldExtent = extent;
  return 1;
}

uint16_t addField(WORKAREA* area, DBFIELDINFO* info) {
  TableArea* table = tableOf(area);
  if (!area || !table || !info) {
    reportCode(kErrFieldAddToOpen);
    return 1;
  }
  if (table->file) {
    reportCode(kErrFieldAddToOpen);
    return 2;
  }
  if (table->fields.size() >= table->fieldExtent) {
    reportCode(kErrFieldExtentExceeded);
    return 1;
  }
  std::string name(info->name ? info->name : "", info->name ? strnlen(info->name, kMaxFieldName) : 0);
  if (!table->longNames && name.size() > 10) name.resize(10);
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return validNameByte(uint8_t(c)); })) {
    reportError(kErrFieldNameChars, name.c_str());
    return 1;
  }
  DbfField field;
  if (table->longNames) {
    field.longName = upperName(name);
    if (name.size() > 10) table->longNameUsed = true;
  }
  const std::string shortName = upperName(name.substr(0, 10));
  std::memcpy(field.name, shortName.data(), shortName.size());
  if (info->length == 0) info->length = 1;
  char type = 0;
  if (!resolveType(*table, *info, type)) {
    reportError(kErrTypeInvalid, name.c_str());
    return 1;
  }
  field.type = type;
  field.length = info->length;
  field.decimals = type == 'N' || type == 'F' ? info->decimals : 0;
  if (type != 'N' && type != 'F') info->decimals = 0;
  table->fields.push_back(std::move(field));
  return 0;
}

namespace {

enum class NewTable { Written, TableFailed, MemoFileFailed };
NewTable writeNewTable(WORKAREA* area, TableArea* table);

// A create whose table file could not be written whole: the half table,
// its memo file and its long names go, as another program would take a
// table file of this name for a whole one.
void removeHalfTable(WORKAREA* area, TableArea& table) {
  const DriverProfile& profile = driverProfile();
  if (profile.memoFormat) profile.memoFormat->close(area);
  if (table.file) fioClose(table.file);
  table.file = nullptr;
  fioDeleteFile(table.fileName);
  try {
    for (std::string_view ext : profile.memoExts)
      if (!ext.empty())
        if (const auto memo = findCompanionFile(table.fileName, ext)) fioDeleteFile(*memo);
    fioDeleteFile(longNameFilePath(table.fileName));
  } catch (const os::OsError&) {
    // A folder that cannot be listed keeps a companion named in another
    // case than the table's; the create has failed and says so already.
  }
}

}  // namespace

uint16_t createTable(WORKAREA* area) {
  TableArea* table = tableOf(area);
  if (!table) return 0;
  if (table->file) {
    reportCode(kErrCreate);
    return 0;
  }
  const DriverProfile& profile = driverProfile();
  auto& fields = table->fields;
  for (size_t dup = duplicateName(fields); dup < fields.size(); dup = duplicateName(fields)) {
    if (!table->longNameUsed) {
      const std::string name(fields[dup].name, strnlen(fields[dup].name, 10));
      return failCreate(area, kErrFieldNameDuplicate, name.c_str());
    }
    renumber(fields[dup], dup + 1);
  }
  int32_t offset = 1;
  bool hasMemo = false;
  for (DbfField& field : fields) {
    field.offset = uint16_t(offset);
    offset += field.length;
    if (field.type == 'M' || (field.type == 'V' && field.length > 5)) hasMemo = true;
    if (offset > kMaxRecordLength) return failCreate(area, kErrRecordLength);
  }
  const bool backlink = table->version() == kVersionBacklink;
  table->recordLength = uint16_t(offset);
  // Buffers first: an area whose create fails later keeps a usable table.
  table->allocateBuffers();
  table->backlinkSize = backlink ? kBacklinkSize : 0;
  table->longNames = table->longNameUsed;
  const int64_t headerLength = int64_t(dbf::kDescriptorSize) * int64_t(fields.size()) + table->backlinkSize + 33;
  if (headerLength > dbf::kMaxHeaderLength) return failCreate(area, kErrCreate);

  TASKSTATE* task = taskOf(area);
  const std::string path = table->fileName;
  const bool existed = fioFileExists(path);
  table->file = fioOpen(task, path, kOpenCreate | kOpenQuiet, area->openMode, &table->fileName);
  if (!table->file) {
    // An open that made the file and then failed (its share mode, its cut
    // to nothing) leaves no empty table behind.
    if (!existed) fioDeleteFile(path);
    reportError(kErrFileCreate, path.c_str());
    return 0;
  }
  switch (writeNewTable(area, table)) {
    case NewTable::Written: return 1;
    case NewTable::MemoFileFailed: return 0;  // the table stays, usable, as one without its memo file
    case NewTable::TableFailed: break;
  }
  removeHalfTable(area, *table);
  return 0;
}

namespace {

// The header, the long names and the memo file of a table whose file was
// just made; a failure is reported.
NewTable writeNewTable(WORKAREA* area, TableArea* table) {
  TASKSTATE* task = taskOf(area);
  const DriverProfile& profile = driverProfile();
  auto& fields = table->fields;
  const bool backlink = table->version() == kVersionBacklink;
  bool hasMemo = false;
  for (const DbfField& field : fields)
    if (field.type == 'M' || (field.type == 'V' && field.length > 5)) hasMemo = true;
  const int64_t headerLength = int64_t(dbf::kDescriptorSize) * int64_t(fields.size()) + table->backlinkSize + 33;
  // A note that a pack killed beside an earlier table of this name left
  // speaks of files this table replaces: it must never move them over it.
  try {
    dropSwapNote(table->fileName);
  } catch (const os::OsError& e) {
    reportOsError(e);
    return NewTable::TableFailed;
  }
  std::vector<uint8_t> block = buildHeaderBlock(*table, uint16_t(headerLength));
  // Readers pick the memo format by the version: a DBT table says so.
  uint8_t version = hasMemo ? (area->dbtMemos ? kVersionDbtMemo : profile.memoVersionWritten) : 0x03;
  if (backlink) {
    version = kVersionBacklink;
    if (hasMemo) {
      block[dbf::kTableFlags] = table->header[dbf::kTableFlags] = dbf::kFlagHasMemo;
      block[dbf::kCodePageMark] = table->header[dbf::kCodePageMark] = 3;
    }
  }
  block[dbf::kVersion] = version;
  table->header[dbf::kVersion] = version;
  stampHeaderDate(block.data(), table->twoDigitYear(task));
  os::store_le32(block.data() + dbf::kRecordCount, 0);
  os::store_le16(block.data() + dbf::kHeaderLength, uint16_t(headerLength));
  os::store_le16(block.data() + dbf::kRecordLength, table->recordLength);
  fioSeek(table->file, 0, 0);
  if (fioWrite(table->file, block.data(), block.size()) != int64_t(block.size())) {
    reportError(kErrFileWrite, table->fileName.c_str());
    return NewTable::TableFailed;
  }
  std::memcpy(table->header, block.data(), 12);
  // The creating handle has the uncached kind; the area is exclusive, so it
  // gets the handle an exclusive open gives, with its block cache.
  if (!reopenExclusive(task, area, *table)) return NewTable::TableFailed;
  const std::string lfnPath = longNameFilePath(table->fileName);
  if (table->longNames) {
    for (DbfField& field : fields)
      if (field.longName.empty()) field.longName = std::string(field.name, strnlen(field.name, 10));
    writeLongNames(lfnPath, fields);
  } else {
    fioDeleteFile(lfnPath);
  }
  table->fieldExtent = uint16_t(fields.size());
  if (hasMemo && !profile.memoFormat->create(area, table->fileName.c_str())) return NewTable::MemoFileFailed;
  return NewTable::Written;
}

}  // namespace

uint16_t releaseTable(WORKAREA* area) {
  TableArea* table = tableOf(area);
  if (table && table->file) return 1;
  destroyTable(area);
  if (area) std::memset(area->alias, 0, sizeof area->alias);
  return 1;
}

}  // namespace mxe::driver
