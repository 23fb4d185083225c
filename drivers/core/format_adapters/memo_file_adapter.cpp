#include "format_adapters/memo_file_adapter.h"

#include <cstring>
#include <system_error>
#include <utility>

#include "base/driver_context.h"
#include "base/errors.h"
#include "file/dbf_file.h"
#include "file/file_names.h"
#include "file/file_swap.h"
#include "records/record_io.h"
#include "records/record_position.h"

namespace mxe::driver {

OpenMemoFile::~OpenMemoFile() { closeFile(); }

bool OpenMemoFile::closeFile() {
  if (!file_) return true;
  return fioClose(std::exchange(file_, nullptr)) == 0;
}

bool MemoFileAdapter::close(WORKAREA* area) {
  bool closed = true;
  if (TableArea* table = tableOf(area)) {
    if (OpenMemoFile* open = openFile(area)) {
      // A copy or a close that lost part of the memo file must say so.
      closed = reported(false, [&] {
        open->writeBack();
        return true;
      });
      closed = open->closeFile() && closed;
    }
    table->memoFile.reset();
    table->memoOpen = false;
  }
  if (area) area->memoOpen = 0;
  return closed;
}

int MemoFileAdapter::handle(WORKAREA* area) {
  const OpenMemoFile* open = openFile(area);
  return open ? fioHandle(open->file()) : 0;
}

bool MemoFileAdapter::flushCache(WORKAREA* area, bool free) {
  OpenMemoFile* open = openFile(area);
  if (!open) return true;
  const bool headerWritten = reported(false, [&] {
    open->writeBack();
    return true;
  });
  return fioCacheFlush(open->file(), free) && headerWritten;
}

void MemoFileAdapter::recordWritten(WORKAREA* area, int32_t recNo, bool) {
  // Whether or not the write went through, the record holds what the file has.
  if (OpenMemoFile* open = openFile(area)) open->owners().recordWritten(recNo);
}

bool MemoFileAdapter::mayChangeUnderReader(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  const TableArea* table = tableOf(area);
  // Under the file lock, or on a record this area holds or changed, nobody
  // else writes the record.
  if (!table || !table->shared || table->fileLocked() || table->hot || table->appended || !table->record) return false;
  if (field < table->record || field + fieldLength > table->record + table->recordLength) return false;
  if (!table->recordRead || table->memosAsWere.oldImageInBuffer || table->recNo < 1 ||
      table->recNo > table->storedCount() || lockedHere(*table, table->recNo))
    return false;
  // Only a reference the record's read put there names the record's memo:
  // a key build puts other images into the buffer for a while (an old
  // image, the last record at an open's check). A record a walk was served
  // from its run has its as-read copy still in the run.
  const size_t offset = size_t(field - table->record);
  return table->readRun.asReadOwed == table->recNo ||
         std::memcmp(table->asRead + offset, field, fieldLength) == 0;
}

bool MemoFileAdapter::referenceNow(WORKAREA* area, const uint8_t* field, uint16_t fieldLength,
                                   std::vector<uint8_t>& now) {
  TableArea& table = *tableOf(area);
  const std::optional<std::vector<uint8_t>> image = readPlainImage(area, table, table.recNo);
  if (!image) return false;
  const auto at = image->begin() + (field - table.record);
  now.assign(at, at + fieldLength);
  return true;
}

RecordMemoOwners MemoFileAdapter::ownersOfWrite(WORKAREA* area, OpenMemoFile& open, const uint8_t* field) {
  // Another table key reads other references out of the same bytes.
  const uint64_t layout = layoutOf(area) * 2 + (area->passwordSet ? 1 : 0);
  return RecordMemoOwners(area, *tableOf(area), field, open.owners(), extentReader(area), layout);
}

bool MemoFileAdapter::flushToDisk(WORKAREA* area) {
  OpenMemoFile* open = openFile(area);
  if (!open) return true;
  if (!reported(false, [&] {
        open->writeBack();
        return true;
      }))
    return false;
  return fioFlushToDisk(open->file());
}

std::string MemoFileAdapter::fileName(WORKAREA* area) {
  const TableArea* table = tableOf(area);
  return table ? memoPath(area, table->fileName) : std::string();
}

OpenMemoFile* MemoFileAdapter::openFile(WORKAREA* area) {
  TableArea* table = tableOf(area);
  return table ? static_cast<OpenMemoFile*>(table->memoFile.get()) : nullptr;
}

OpenMemoFile* MemoFileAdapter::memoFile(WORKAREA* area, bool quiet) {
  TableArea* table = tableOf(area);
  if (!table || !table->file) return nullptr;
  if (auto* open = static_cast<OpenMemoFile*>(table->memoFile.get())) return open;
  int mode = kOpenShared;
  if (table->file->kind == FileKind::CachedExclusive) {
    mode = kOpenExclusive;
  } else if (table->readOnly) {
    mode = kOpenReadOnly;
  }
  if (quiet) mode |= kOpenQuiet;
  const std::string name = memoPath(area, table->fileName);
  DbfFile* file = fioOpen(taskOf(area), name, mode, area->openMode);
  if (!file) return nullptr;
  std::unique_ptr<OpenMemoFile> open;
  auto readHeader = [&] {
    open = readMemoFile(area, *table, file, name);
    return true;
  };
  if (!quiet) {
    reported(false, readHeader);
  } else {
    // The table opens without its memo file; the first use, which opens it
    // again, says why, a failed read of its header included.
    const ReportsWithheld firstUseTells;
    try {
      readHeader();
    } catch (const std::exception&) {
    }
  }
  if (!open) return nullptr;
  open->owners_ = memoOwnerMapOf(file->identity);
  table->memoFile = std::move(open);
  table->memoOpen = true;
  area->memoOpen = 1;
  return static_cast<OpenMemoFile*>(table->memoFile.get());
}

DbfFile* MemoFileAdapter::openNewMemoFile(WORKAREA* area, const std::string& name) {
  DbfFile* file = fioOpen(taskOf(area), name, kOpenCreate | kOpenQuiet, area->openMode);
  if (!file) reportError(kErrFileCreate, name.c_str());
  return file;
}

bool MemoFileAdapter::closeNewMemoFile(DbfFile* file, const std::string& name, bool created) {
  fioClose(file);
  // A memo file without its header would only be refused later.
  if (!created) fioDeleteFile(name);
  return created;
}

bool onPhantomRecord(WORKAREA* area) {
  TableArea* table = tableOf(area);
  if (!table) return true;
  if (table->recNo <= recordsKnown(*table)) return false;
  // A count whose header could not be read is taken from the file's
  // length: a record it holds has its memos read, which tell for themselves.
  const ReportsWithheld lengthWillDo;
  return table->recNo > countRecords(*table);
}

uint32_t taskMemoBlockSize(WORKAREA* area) {
  const TASKSTATE* task = taskOf(area);
  return task && task->memoBlockSize > 0 ? uint32_t(task->memoBlockSize) : 0;
}

namespace {

std::filesystem::path folderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

ReplacingMemoFile::ReplacingMemoFile(std::filesystem::path target, std::filesystem::path tablePath)
    : target_(throughLinks(target)),
      tablePath_(std::move(tablePath)),
      temporary_(os::createTemporaryFile(folderOf(target_), target_.stem().string() + ".$$$")),
      temporaryPath_(temporary_.path()) {}

ReplacingMemoFile::~ReplacingMemoFile() {
  if (committed_) return;
  std::error_code ignored;
  std::filesystem::remove(temporaryPath_, ignored);
}

void ReplacingMemoFile::replaceTarget() {
  if (replace_) {
    replace_(temporaryPath_, target_);
    committed_ = true;
    return;
  }
  takePermissionsOf(temporaryPath_, target_, tablePath_);
  os::replaceFile(temporaryPath_, target_);
  committed_ = true;
}

bool keepsReplacedMemos(WORKAREA* area) {
  const TableArea* table = tableOf(area);
  return table && (table->fullCommits || table->shared || table->convertingMemos);
}

}  // namespace mxe::driver
