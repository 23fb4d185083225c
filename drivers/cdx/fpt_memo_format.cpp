#include "fpt_memo_format.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "base/errors.h"
#include "dbf_file_storage.h"
#include "file/dbf_file.h"
#include "file/file_names.h"
#include "fpt_file.h"
#include "navigation/navigation.h"
#include "records/record_scrambling.h"

namespace mxe::cdx {

namespace {

using driver::DbfFile;
using driver::TableArea;

// The open FPT file of one table.
struct FptState final : driver::MemoFileState {
  FptState(TASKSTATE* task, DbfFile* f) : file(f), storage(task, f) {}
  ~FptState() override { driver::fioClose(file); }
  FptState(const FptState&) = delete;
  FptState& operator=(const FptState&) = delete;

  DbfFile* file;
  fpt::DbfFileStorage storage;
  std::optional<fpt::FptFile> fpt;
};

// Runs a memo operation; the FPT code's failures become the driver's reports.
template <class Result, class Body>
Result reported(Result failure, Body&& body) {
  try {
    return body();
  } catch (const fpt::FptError& e) {
    driver::reportError(e.number(), e.detail().c_str());
  } catch (const fpt::MemoStorageFailure&) {
    // The file layer has reported it already.
  } catch (const os::OsError& e) {
    driver::reportOsError(e);
  } catch (const std::bad_alloc&) {
    driver::reportCode(driver::kErrMemory);
  }
  return failure;
}

// The table's open memo file, opening it first when needed; null when it
// cannot be opened (reported unless `quiet`).
fpt::FptFile* memoFile(WORKAREA* area, bool quiet) {
  TableArea* table = driver::tableOf(area);
  if (!table || !table->file) return nullptr;
  if (auto* state = static_cast<FptState*>(table->memoFile.get())) return &*state->fpt;
  int mode = driver::kOpenShared;
  if (table->file->kind == driver::FileKind::CachedExclusive) {
    mode = driver::kOpenExclusive;
  } else if (table->readOnly) {
    mode = driver::kOpenReadOnly;
  }
  if (quiet) mode |= driver::kOpenQuiet;
  TASKSTATE* task = driver::taskOf(area);
  const std::string name = fpt::memoFileName(table->fileName);
  DbfFile* file = driver::fioOpen(task, name, mode, area->openMode);
  if (!file) return nullptr;
  auto state = std::make_unique<FptState>(task, file);
  auto readHeader = [&] {
    state->fpt.emplace(fpt::FptFile::open(state->storage, table->shared, name));
    return true;
  };
  bool opened = false;
  if (!quiet) {
    opened = reported(false, readHeader);
  } else {
    try {
      opened = readHeader();
    } catch (const std::exception&) {
      // The table opens without its memo file; the first use says why.
    }
  }
  if (!opened) return nullptr;
  table->memoFile = std::move(state);
  table->memoOpen = true;
  area->memoOpen = 1;
  return &*static_cast<FptState*>(table->memoFile.get())->fpt;
}

FptState* openState(WORKAREA* area) {
  TableArea* table = driver::tableOf(area);
  return table ? static_cast<FptState*>(table->memoFile.get()) : nullptr;
}

bool binaryPointers(WORKAREA* area) {
  const TableArea* table = driver::tableOf(area);
  return table && table->version() == driver::kVersionBacklink;
}

fpt::ConstMemoField constField(WORKAREA* area, const uint8_t* field, uint16_t length) {
  return fpt::ConstMemoField(field, length, binaryPointers(area));
}

// The record being worked on lies past the last one: the blank phantom
// record, which has no memos and whose fields are never stored.
bool onPhantom(WORKAREA* area) {
  TableArea* table = driver::tableOf(area);
  return !table || table->recNo > driver::countRecords(*table);
}

// The work area's table key as the FPT code's scrambler.
class TableKeyScrambler final : public fpt::MemoScrambler {
 public:
  explicit TableKeyScrambler(const WORKAREA* area) : key_(area->tableKey) {}
  void scramble(uint8_t* bytes, size_t count) const override { driver::cryptEncodeBytes(bytes, bytes, key_, count); }
  void unscramble(uint8_t* bytes, size_t count) const override { driver::cryptDecodeBytes(bytes, bytes, key_, count); }

 private:
  const uint8_t* key_;
};

// Texts are stored scrambled whenever the area has a key (the record they
// belong to is then written scrambled too) ...
const fpt::MemoScrambler* scramblerForWrite(const WORKAREA* area, const TableKeyScrambler& key) {
  return area->passwordSet ? &key : nullptr;
}

// ... and read back through the key only for a record that is stored
// scrambled: a plain record's texts are plain.
const fpt::MemoScrambler* scramblerForRead(WORKAREA* area, const TableKeyScrambler& key) {
  const TableArea* table = driver::tableOf(area);
  if (!area->passwordSet || !table || !driver::scrambledMark(table->record[0])) return nullptr;
  return &key;
}

}  // namespace

bool FptMemoFormat::open(WORKAREA* area) { return memoFile(area, true) != nullptr; }

void FptMemoFormat::close(WORKAREA* area) {
  if (TableArea* table = driver::tableOf(area)) {
    table->memoFile.reset();
    table->memoOpen = false;
  }
  if (area) area->memoOpen = 0;
}

bool FptMemoFormat::create(WORKAREA* area, const char* tablePath) {
  TASKSTATE* task = driver::taskOf(area);
  const std::string name = fpt::memoFileName(tablePath ? tablePath : "");
  DbfFile* file = driver::fioOpen(task, name, driver::kOpenCreate | driver::kOpenQuiet, area->openMode);
  if (!file) {
    driver::reportError(driver::kErrFileCreate, name.c_str());
    return false;
  }
  const uint32_t blockSize = task && task->memoBlockSize > 0 ? uint32_t(task->memoBlockSize) : 0;
  const bool created = reported(false, [&] {
    fpt::DbfFileStorage storage(task, file);
    fpt::FptFile::create(storage, blockSize, false, name);
    return true;
  });
  driver::fioClose(file);
  // A memo file without its header would only be refused later.
  if (!created) driver::fioDeleteFile(name);
  return created;
}

bool FptMemoFormat::isPicture(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0) return false;
  fpt::FptFile* memo = memoFile(area, false);
  return memo && reported(false, [&] { return memo->isPicture(constField(area, field, fieldLength)); });
}

int FptMemoFormat::binaryKind(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0) return 0;
  fpt::FptFile* memo = memoFile(area, false);
  return memo ? reported(0, [&] { return memo->binaryKind(constField(area, field, fieldLength)); }) : 0;
}

int32_t FptMemoFormat::binaryLength(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0) return 0;
  fpt::FptFile* memo = memoFile(area, false);
  if (!memo) return 0;
  const uint32_t length = reported(0u, [&] { return memo->binaryLength(constField(area, field, fieldLength)); });
  return int32_t(std::min<uint32_t>(length, INT32_MAX));
}

std::optional<std::string> FptMemoFormat::readText(WORKAREA* area, const uint8_t* field, uint16_t fieldLength,
                                                   int lineWidth) {
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0 || onPhantom(area)) return std::nullopt;
  fpt::FptFile* memo = memoFile(area, false);
  if (!memo) return std::nullopt;
  const TableKeyScrambler key(area);
  return reported(std::optional<std::string>(), [&] {
    return memo->readText(constField(area, field, fieldLength), lineWidth, scramblerForRead(area, key));
  });
}

bool FptMemoFormat::write(WORKAREA* area, uint8_t* field, uint16_t fieldLength, const uint8_t* data,
                          int32_t length) {
  const fpt::MemoField target{field, fieldLength, binaryPointers(area)};
  if (length <= 0) {
    // Clearing needs no memo file: the old blocks simply stay unused.
    if (!onPhantom(area) && fpt::memoBlock(target) != 0) fpt::clearMemoBlock(target);
    return true;
  }
  fpt::FptFile* memo = memoFile(area, false);
  if (!memo) return false;
  const TableKeyScrambler key(area);
  return reported(false, [&] {
    return memo->write(target, std::span(data, size_t(length)), false, scramblerForWrite(area, key)) !=
           fpt::WriteResult::Failed;
  });
}

bool FptMemoFormat::writeBinary(WORKAREA* area, uint8_t* field, uint16_t fieldLength, const uint8_t* header16,
                                const uint8_t* data, int32_t length) {
  const fpt::MemoField target{field, fieldLength, binaryPointers(area)};
  if (length <= 0 || !data) {
    if (!onPhantom(area) && fpt::memoBlock(target) != 0) fpt::clearMemoBlock(target);
    return true;
  }
  fpt::FptFile* memo = memoFile(area, false);
  if (!memo) return false;
  fpt::ContentHeader header{};
  if (header16) std::memcpy(header.data(), header16, header.size());
  return reported(false, [&] {
    return memo->writeBinary(target, header16 ? &header : nullptr, std::span(data, size_t(length))) !=
           fpt::WriteResult::Failed;
  });
}

int32_t FptMemoFormat::readBinary(WORKAREA* area, const uint8_t* field, uint16_t fieldLength, int typed,
                                  uint8_t* out, size_t capacity) {
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0) return -1;
  fpt::FptFile* memo = memoFile(area, false);
  if (!memo) return -1;
  return reported(int32_t(-1), [&] {
    const auto bytes = memo->readBinary(constField(area, field, fieldLength), typed != 0);
    if (!bytes) return int32_t(-1);
    if (out && !bytes->empty()) std::memcpy(out, bytes->data(), std::min(bytes->size(), capacity));
    return int32_t(std::min<size_t>(bytes->size(), INT32_MAX));
  });
}

bool FptMemoFormat::toClipboard(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0) return false;
  fpt::FptFile* memo = memoFile(area, false);
  return memo && reported(false, [&] { return memo->toClipboard(constField(area, field, fieldLength)); });
}

int FptMemoFormat::handle(WORKAREA* area) {
  const FptState* state = openState(area);
  return state ? driver::fioHandle(state->file) : 0;
}

void FptMemoFormat::flushCache(WORKAREA* area, bool free) {
  if (FptState* state = openState(area)) driver::fioCacheFlush(state->file, free);
}

bool FptMemoFormat::flushToDisk(WORKAREA* area) {
  const FptState* state = openState(area);
  return !state || driver::fioFlushToDisk(state->file);
}

}  // namespace mxe::cdx
