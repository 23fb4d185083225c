#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "area/dbf_header.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "file/dbf_file.h"
#include "file/file_names.h"
#include "file/file_swap.h"
#include "navigation/key_trust.h"
#include "navigation/navigation.h"
#include "orders/order_list.h"
#include "orders/tag_witness.h"
#include "os/endian.h"
#include "os/file.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "table/long_names.h"
#include "table/table_lifecycle.h"

namespace mxe::driver {

namespace {

constexpr uint8_t kVersionScrambled = 0x06;
// What the first read of an open takes: the header and the descriptors of
// up to 126 fields.
constexpr size_t kFirstHeaderRead = 4096;
// How long an open waits before it looks again whether a swap is finished.
constexpr std::chrono::milliseconds kSwapWaitStep{2};

// A failed open leaves no private area and area number 0.
uint16_t failOpen(WORKAREA* area, DBOPENINFO* info, int32_t error, const char* text = nullptr) {
  if (error) reportError(error, text);
  if (TableArea* table = tableOf(area); table && table->file) fioClose(table->file);
  destroyTable(area);
  if (info) info->area = 0;
  return 0;
}

void storeAlias(WORKAREA* area, TableArea& table, std::string alias) {
  table.alias = alias.substr(0, 10);
  std::memset(area->alias, 0, sizeof area->alias);
  std::memcpy(area->alias, table.alias.data(), table.alias.size());
}

// False when the table must not open: its production index exists but could
// not be reached (reported, and the index file named), or the folder had to
// be listed to find it and could not be (reported): it may well exist. An
// index refused for what it holds lets the table open without its tags, so
// that it can be rebuilt; one busy or unreadable would leave an area whose
// writes skip the keys.
bool openProductionIndex(WORKAREA* area, TASKSTATE* task) {
  const DriverProfile& profile = driverProfile();
  if (!task || task->noProductionIndex || !profile.indexFormat->hasIndexFiles()) return true;
  try {
    const ProductionIndexOpen result = profile.indexFormat->openProductionIndex(area);
    if (result == ProductionIndexOpen::Opened) return true;
    TableArea& table = *tableOf(area);
    const std::optional<std::string> index = findCompanionFile(table.fileName, profile.productionIndexExt);
    const std::string indexName = index ? *index : table.fileName;
    if (result == ProductionIndexOpen::Refused) {
      table.refusedIndex = indexName;
      return true;
    }
    reportError(kErrFileOpen, indexName.c_str());
  } catch (const os::OsError& e) {
    reportOsError(e);
    reportError(kErrFileOpen, tableOf(area)->fileName.c_str());
  }
  return false;
}

// Opens the table file `name`, after finishing the moves of a pack or zap
// that a killed process left half made: they are made before anyone reads
// the table. Only a process that holds the table alone makes them; while
// another holds it (one finishing them, or the swap's live owner) the open
// waits for it, up to the lock time-out, and so does an open refused after
// it saw a note (the process that made the moves may still hold the table
// for a moment). The note is trusted only while the table is held:
// what is read of it before the open is checked again after it, and a note
// that asks for nothing is dropped then. Null when the table cannot be
// opened (unreported); throws os::OsError when a move fails, and when the
// note names a swap cut short whose files changed since (the user decides).
DbfFile* openBesideLeftSwap(TASKSTATE* task, const std::string& name, int mode, int32_t openMode,
                            std::string& fullName) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lockTimeoutOf(task));
  std::optional<std::minstd_rand> jitter;
  auto waitAgain = [&] {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Unlike steps keep two waiting opens from meeting at every try.
    if (!jitter) jitter.emplace(uint32_t(getpid()));
    std::this_thread::sleep_for(kSwapWaitStep * int(1 + (*jitter)() % 4));
    return true;
  };
  // The note of a swap lies beside the table a link points to.
  const std::string path = throughLinks(fioFullPath(name));
  bool sawNote = false;
  for (;;) {
    const SwapNote seen = readSwapNote(path);
    sawNote = sawNote || seen != SwapNote::None;
    if (seen == SwapNote::Pending && finishLeftSwap(path) == SwapFinish::InUse) {
      if (!waitAgain()) return nullptr;
      continue;
    }
    DbfFile* file = fioOpen(task, name, mode, openMode, &fullName);
    if (!file) {
      if ((sawNote || os::fileExists(fileSwapNote(path))) && waitAgain()) continue;
      return nullptr;
    }
    const SwapNote note = readSwapNote(path);
    // No other note can be written while this open holds the table.
    if (note == SwapNote::Inert) dropSwapNoteQuietly(path);
    if (note == SwapNote::Torn) {
      // Opened, the table would show its records with another file's memos.
      const std::string report = tornSwapReport(path);
      fioClose(file);
      throw os::OsError(0, report.empty() ? "a pack of " + path + " was cut short" : report);
    }
    if (note != SwapNote::Pending) return file;
    fioClose(file);  // a process killed just before this open held the table
  }
}

}  // namespace

bool aliasInUse(const WORKAREA* area, const char* alias) {
  const TASKSTATE* task = taskOf(area);
  if (!task || !alias) return false;
  for (int i = 1; i <= MXE_MAX_AREAS; ++i) {
    const WORKAREA* other = task->areas[i].area;
    if (!other || other == area || !other->driverArea) continue;
    if (namesEqualIgnoringCase(std::string_view(other->alias, strnlen(other->alias, sizeof other->alias)), alias))
      return true;
  }
  return false;
}

uint16_t openTable(WORKAREA* area, DBOPENINFO* info) {
  if (!area || !info || !info->fileName) return 0;
  TableArea& table = *attachTable(area);
  TASKSTATE* task = taskOf(area);
  const uint64_t readFailuresBefore = os::systemReadFailures();
  const uint64_t reportsBefore = reportsMade();
  const DriverProfile& profile = driverProfile();
  const char* alias = info->alias ? info->alias : "";
  if (aliasInUse(area, alias)) return failOpen(area, info, kErrAliasDuplicate);
  storeAlias(area, table, upperName(alias));

  const std::string name = fioDefaultExt(info->fileName, ".DBF");
  table.shared = info->shared != 0;
  table.readOnly = info->readOnly != 0;
  const int mode = (table.shared ? kOpenShared : kOpenExclusive) | (table.readOnly ? kOpenReadOnly : 0) | kOpenQuiet;
  try {
    table.file = openBesideLeftSwap(task, name, mode, area->openMode, table.fileName);
  } catch (const os::OsError& e) {
    reportOsError(e);
    return failOpen(area, info, kErrFileOpen, name.c_str());
  }
  if (!table.file) return failOpen(area, info, kErrFileOpen, name.c_str());
  if (table.file->kind == FileKind::CachedExclusive) table.shared = false;

  const char* path = table.fileName.c_str();
  // One read takes the header with the field descriptors of most tables.
  std::vector<uint8_t> block(kFirstHeaderRead);
  fioSeek(table.file, 0, 0);
  const int64_t got = fioRead(table.file, block.data(), block.size());
  if (got < int64_t(kHeaderImageSize)) return failOpen(area, info, kErrDbfFormat, path);
  std::memcpy(table.header, block.data(), kHeaderImageSize);
  const uint16_t headerLength = table.headerLength();
  if (headerLength > dbf::kMaxHeaderLength) return failOpen(area, info, kErrDbfFormat, path);
  const uint8_t version = table.version();
  const bool dbtAllowed = dbtTablesAllowed(area);
  if (!profile.acceptsVersion(version, dbtAllowed)) return failOpen(area, info, kErrDbfFormat, path);
  if (version == kVersionScrambled) {
    const uint16_t storedLength = os::load_le16(table.header + dbf::kRecordLength);
    const int64_t dataLength = fioFileSize(table.file) - headerLength;
    if (storedLength < 2 || dataLength < 0 || dataLength % storedLength > 1)
      return failOpen(area, info, kErrDbfFormat, path);
  }
  block.resize(headerLength);
  if (got < headerLength && (fioSeek(table.file, got, 0) < 0 ||
                             fioRead(table.file, block.data() + got, size_t(headerLength - got)) != headerLength - got))
    return failOpen(area, info, kErrDbfFormat, path);

  // The year rule of a 0x30 table stays with that table; the task's switch is not touched.
  table.backlinkSize = version == kVersionBacklink ? kBacklinkSize : 0;
  const int fieldCount = fieldCountOf(block.data(), headerLength, table.backlinkSize);
  if (fieldCount < 0) return failOpen(area, info, kErrDbfFormat, path);
  // A memo file or an index looked for in a folder that cannot be listed
  // may exist all the same: the open fails and says why, rather than go on
  // without it (below). A long-name file only names fields: one in another
  // case than the table's that such a folder hides leaves the fields their
  // own names, which is all most tables have, and changes nothing written.
  std::optional<std::string> lfnPath;
  try {
    lfnPath = findLongNameFile(table.fileName);
  } catch (const os::OsError&) {
    lfnPath.reset();
  }
  table.longNames = lfnPath.has_value();
  table.fields.reserve(size_t(fieldCount));
  int32_t offset = 1;
  for (int i = 0; i < fieldCount; ++i) {
    DbfField field = parseDescriptor(block.data() + dbf::kDescriptorStart + i * dbf::kDescriptorSize);
    field.offset = uint16_t(offset);
    offset += field.length;
    if (offset > kMaxRecordLength) return failOpen(area, info, kErrRecordLength);
    table.fields.push_back(std::move(field));
  }
  if (lfnPath) readLongNames(*lfnPath, table.fields, !table.readOnly);
  table.fieldExtent = uint16_t(fieldCount);
  table.recordLength = uint16_t(offset);
  table.lockState = -1;
  table.recNo = 1;
  table.eof = true;
  table.allocateBuffers();
  if (task) task->currentArea = info->area;
  if (profile.versionHasMemo(version, table.header[dbf::kTableFlags], dbtAllowed)) {
    try {
      table.memoOpen = profile.memoFormat->open(area);
    } catch (const os::OsError& e) {
      reportOsError(e);
      return failOpen(area, info, kErrFileOpen, path);
    }
  }
  // A shared table's count is the header's just read, unless the file's
  // length tells otherwise: it then costs no second read.
  if (!table.shared) table.setStoredCount(-1);
  countRecords(table);
  setStaleKeysRemoval(removeStaleKeys);
  setKeyedWrite(writeWithKeys);
  setTagWitness(decodedRecordsInTags);
  if (!openProductionIndex(area, task)) {
    clearOrders(area, table);
    if (table.memoOpen) profile.memoFormat->close(area);
    table.memoOpen = false;
    return failOpen(area, info, 0);
  }
  // A writer killed half-way may have left a tag that no longer matches:
  // the table opens, and the report asks for the index to be rebuilt.
  checkKeyTrust(area, table, {}, true);
  // A read the system refused on the way (the count, the memo file's
  // header, the check's last record) leaves the open unsure of what it
  // found: it fails, and the caller opens again.
  if (os::systemReadFailures() != readFailuresBefore) {
    if (reportsMade() == reportsBefore) reportCode(kErrFileRead);
    clearOrders(area, table);
    if (table.memoOpen) profile.memoFormat->close(area);
    table.memoOpen = false;
    return failOpen(area, info, 0);
  }
  return 1;
}

}  // namespace mxe::driver
