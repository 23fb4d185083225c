#include "nzr_memo_format.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <system_error>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "base/errors.h"
#include "cdx/memo/dbf_file_storage.h"
#include "cdx/memo/fpt_error.h"
#include "cdx/memo/memo_failure_report.h"
#include "cdx/memo/memo_pointer.h"
#include "cdx/memo/memo_text.h"
#include "cdx/memo/os_file_storage.h"
#include "file/dbf_file.h"
#include "file/file_names.h"
#include "navigation/navigation.h"
#include "nzr/memo/dbt_file.h"
#include "nzr/memo/zmt_file.h"
#include "os/endian.h"
#include "os/file.h"
#include "os/ui.h"
#include "records/record_position.h"
#include "records/record_scrambling.h"

namespace mxe::nzr {

// The open memo file of one table: DBT or ZMT.
struct MemoState final : driver::OpenMemoFile {
  MemoState(TASKSTATE* task, driver::DbfFile* f) : OpenMemoFile(f), storage(task, f) {}
  ~MemoState() override {
    // A ZMT file of an exclusive table keeps its changed header until now
    // (the adapter's close has written it already, or failed to).
    if (zmtFile && file()) {
      try {
        zmtFile->writeHeader(false);
      } catch (...) {
        driver::reportCode(driver::kErrFileWrite);
      }
    }
  }
  void writeBack() override {
    if (zmtFile) zmtFile->writeHeader(false);
  }

  cdx::fpt::DbfFileStorage storage;
  std::optional<memo::DbtFile> dbtFile;
  std::optional<memo::ZmtFile> zmtFile;
  // Under full commits the blocks of replaced ZMT texts stay until their
  // record points elsewhere: by record while its write is under way, then
  // (exclusive tables, whose record waits in the cache) until it is on disk.
  std::map<int32_t, std::vector<memo::FreeRun>> keptByRecord;
  std::vector<memo::FreeRun> keptUntilOnDisk;
};

namespace {

using cdx::fpt::ConstMemoField;
using cdx::fpt::FptError;
using cdx::fpt::MemoField;
using driver::DbfFile;
using driver::TableArea;
using memo::DbtFile;
using memo::ZmtField;
using memo::ZmtFile;

namespace zmt = memo::zmt;
using TableKeyScrambler = driver::TableKeyScrambler<cdx::fpt::MemoScrambler>;

constexpr size_t kBitmapFileHeader = 14;

bool dbtOf(const WORKAREA* area) { return area->dbtMemos != 0; }

uint32_t dbtBlock(const uint8_t* field, uint16_t length) {
  return cdx::fpt::memoBlock(ConstMemoField(field, length, false));
}

// A ZMT field: 10 bytes; a shorter field refers to no memo.
ZmtField zmtField(const uint8_t* field, uint16_t length) {
  return length >= zmt::kFieldSize ? memo::readZmtField(field) : ZmtField{};
}

bool hasMemo(WORKAREA* area, const uint8_t* field, uint16_t length) {
  return dbtOf(area) ? dbtBlock(field, length) != 0 : zmtField(field, length).present();
}

// True when the field refers to no memo or to one the DBT or ZMT file
// holds; false for a reference that names none, and where it cannot be read.
bool referenceNamesAMemo(DbtFile* dbtFile, ZmtFile* zmtFile, bool dbt, const uint8_t* field, uint16_t length) {
  try {
    if (dbt) {
      if (!cdx::fpt::wellFormedReference(ConstMemoField(field, length, false))) return false;
      const uint32_t block = dbtBlock(field, length);
      return block == 0 || (dbtFile && dbtFile->inFile(block));
    }
    const ZmtField source = zmtField(field, length);
    return !source.present() || (zmtFile && zmtFile->readStored(source, 1).has_value());
  } catch (...) {
    return false;
  }
}

// ZMT texts are written scrambled while the area has a key, and read back
// through it for a record stored scrambled. DBT memos are never scrambled.
bool readScrambled(WORKAREA* area) {
  const TableArea* table = driver::tableOf(area);
  return area->passwordSet && table && driver::scrambledMark(table->record[0]);
}

std::optional<std::vector<uint8_t>> binaryData(WORKAREA* area, MemoState& state, const uint8_t* field,
                                               uint16_t length, bool raw) {
  if (state.dbtFile) {
    if (raw) {
      // Raw reads serve the memo parts of variable fields, whose blank record
      // refers to no block the file has: as for FPT files, such a block holds nothing.
      if (!state.dbtFile->inFile(dbtBlock(field, length))) return std::nullopt;
      auto text = state.dbtFile->readText(dbtBlock(field, length), cdx::fpt::kMaxMemoText);
      if (!text) return std::nullopt;
      return std::vector<uint8_t>(text->begin(), text->end());
    }
    return state.dbtFile->readBinary(dbtBlock(field, length));
  }
  (void)area;
  return state.zmtFile->readBinary(zmtField(field, length), raw);
}

// Where a write under full commits keeps the replaced text's blocks: a
// writer killed before its record is written leaves the record with its old
// text, one killed after it the new one, never blocks that hold neither.
std::vector<memo::FreeRun>* keptBlocks(WORKAREA* area, MemoState& state) {
  if (!driver::keepsReplacedMemos(area)) return nullptr;
  return &state.keptByRecord[driver::tableOf(area)->recNo];
}

// The old block a DBT write may write over: none while replaced texts are
// kept (a DBT file never reuses space, so nothing is freed later).
uint32_t reusableDbtBlock(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  return driver::keepsReplacedMemos(area) ? 0 : dbtBlock(field, fieldLength);
}

}  // namespace

void NzrMemoFormat::recordWritten(WORKAREA* area, int32_t recNo, bool written) {
  MemoFileAdapter::recordWritten(area, recNo, written);
  TableArea* table = driver::tableOf(area);
  MemoState* state = memoState(area);
  if (!table || !state || !state->zmtFile) return;
  const auto kept = state->keptByRecord.find(recNo);
  if (kept == state->keptByRecord.end()) return;
  std::vector<memo::FreeRun> runs = std::move(kept->second);
  state->keptByRecord.erase(kept);
  // After a failed write the record still points to its old blocks.
  if (!written) return;
  if (!table->shared) {
    state->keptUntilOnDisk.insert(state->keptUntilOnDisk.end(), runs.begin(), runs.end());
    return;
  }
  // A shared table's record is in the file now. Blocks that cannot be
  // freed (the free list's write failed) stay unused until a pack gives
  // them back: the record's write landed whole, and a failure here is no
  // failure of it.
  driver::RecordMemoOwners owners = ownersOfWrite(area, *state, nullptr);
  const driver::ReportsWithheld quiet;
  try {
    state->zmtFile->freeKept(runs, &owners);
  } catch (const std::runtime_error&) {
  }
}

bool NzrMemoFormat::flushToDisk(WORKAREA* area) {
  const bool ok = MemoFileAdapter::flushToDisk(area);
  // The commit has put the table's records on disk: the blocks their old
  // texts held are free now.
  MemoState* state = memoState(area);
  if (state && state->zmtFile && !state->keptUntilOnDisk.empty()) {
    const std::vector<memo::FreeRun> runs = std::move(state->keptUntilOnDisk);
    state->keptUntilOnDisk.clear();
    driver::RecordMemoOwners owners = ownersOfWrite(area, *state, nullptr);
    reported(false, [&] { return state->zmtFile->freeKept(runs, &owners); });
  }
  return ok;
}

driver::MemoExtentReader NzrMemoFormat::extentReader(WORKAREA* area) {
  const MemoState* state = memoState(area);
  if (dbtOf(area) || !state || !state->zmtFile) {
    return [](const uint8_t* field, uint16_t length, driver::BlockExtent& extent) {
      const uint32_t block = dbtBlock(field, length);
      extent = {block, block + 1};
      return block != 0;
    };
  }
  const uint32_t blockSize = state->zmtFile->blockSize();
  return [blockSize](const uint8_t* field, uint16_t length, driver::BlockExtent& extent) {
    const ZmtField memo = zmtField(field, length);
    if (!memo.present()) return false;
    const uint64_t end =
        uint64_t(memo.block) + std::max<uint64_t>(1, (uint64_t(memo.length) + blockSize - 1) / blockSize);
    extent = {memo.block, uint32_t(std::min<uint64_t>(end, UINT32_MAX))};
    return true;
  };
}

uint64_t NzrMemoFormat::layoutOf(WORKAREA* area) {
  const MemoState* state = memoState(area);
  return state && state->zmtFile ? state->zmtFile->blockSize() : 0;
}

std::string NzrMemoFormat::memoPath(WORKAREA* area, std::string_view tablePath) {
  return driver::companionFile(tablePath, dbtOf(area) ? ".DBT" : ".ZMT");
}

std::unique_ptr<driver::OpenMemoFile> NzrMemoFormat::readMemoFile(WORKAREA* area, TableArea& table, DbfFile* file,
                                                                  const std::string& name) {
  auto state = std::make_unique<MemoState>(driver::taskOf(area), file);
  if (dbtOf(area))
    state->dbtFile.emplace(state->storage, table.shared, name);
  else
    state->zmtFile.emplace(state->storage, table.shared, name);
  return state;
}

MemoState* NzrMemoFormat::memoState(WORKAREA* area) { return static_cast<MemoState*>(memoFile(area, false)); }

bool NzrMemoFormat::create(WORKAREA* area, const char* tablePath) {
  const std::string name = memoPath(area, tablePath ? tablePath : "");
  return createMemoFile(area, name, [&](TASKSTATE* task, DbfFile* file) {
    cdx::fpt::DbfFileStorage storage(task, file);
    if (dbtOf(area)) {
      DbtFile::create(storage, driver::upperName(std::filesystem::path(name).stem().string()), name);
    } else {
      ZmtFile::create(storage, driver::taskMemoBlockSize(area), name);
    }
  });
}

bool NzrMemoFormat::isPicture(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  if (!hasMemo(area, field, fieldLength)) return false;
  MemoState* state = memoState(area);
  if (!state) return false;
  return reported(false, [&] {
    if (state->zmtFile) return zmtField(field, fieldLength).type == zmt::kTypePicture;
    const auto header = state->dbtFile->contentHeader(dbtBlock(field, fieldLength));
    return header && header->kind == cdx::fpt::MemoKind::Picture;
  });
}

int NzrMemoFormat::binaryKind(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  if (dbtOf(area) && dbtBlock(field, fieldLength) == 0) return 0;
  if (!dbtOf(area) && zmtField(field, fieldLength).type != zmt::kTypeBinary) return 2;
  MemoState* state = memoState(area);
  if (!state) return 0;
  return reported(0, [&] {
    if (state->zmtFile) return state->zmtFile->binaryKind(zmtField(field, fieldLength));
    return state->dbtFile->contentHeader(dbtBlock(field, fieldLength)) ? 1 : 0;
  });
}

bool NzrMemoFormat::storedAsBinary(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  return !dbtOf(area) && zmtField(field, fieldLength).type == zmt::kTypeBinary &&
         binaryKind(area, field, fieldLength) == 2;
}

bool NzrMemoFormat::namesAMemo(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  auto* state = static_cast<MemoState*>(openFile(area));
  if (!state) return true;
  return referenceNamesAMemo(state->dbtFile ? &*state->dbtFile : nullptr, state->zmtFile ? &*state->zmtFile : nullptr,
                             dbtOf(area), field, fieldLength);
}

int32_t NzrMemoFormat::binaryLength(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  if (!hasMemo(area, field, fieldLength)) return 0;
  MemoState* state = memoState(area);
  if (!state) return 0;
  const uint32_t length = reported(0u, [&] {
    if (state->zmtFile) return state->zmtFile->binaryLength(zmtField(field, fieldLength));
    const auto header = state->dbtFile->contentHeader(dbtBlock(field, fieldLength));
    return header ? header->length : 0u;
  });
  return int32_t(std::min<uint32_t>(length, INT32_MAX));
}

std::optional<std::string> NzrMemoFormat::readText(WORKAREA* area, const uint8_t* field, uint16_t fieldLength,
                                                   int lineWidth) {
  if (!hasMemo(area, field, fieldLength) || driver::onPhantomRecord(area)) return std::nullopt;
  MemoState* state = memoState(area);
  if (!state) return std::nullopt;
  return reported(std::optional<std::string>(), [&]() -> std::optional<std::string> {
    std::string text;
    if (state->dbtFile) {
      // A reference a read of the record took while its write was under
      // way is read again (a DBT file reuses no blocks: no writer to hold off).
      bool again = false;
      auto stored = readSteadily(
          area, field, fieldLength,
          [&](const uint8_t* reference) {
            // A round after the first reads the file again.
            if (std::exchange(again, true)) state->dbtFile->forgetLook();
            return state->dbtFile->readText(dbtBlock(reference, fieldLength), cdx::fpt::kMaxMemoText);
          },
          noWritersToHold);
      if (!stored) return std::nullopt;
      text = stored->empty() ? std::string(" ") : std::move(*stored);
    } else {
      // The record's length is bounded by the file and the longest text there
      // is. A ZMT file reuses the blocks of replaced memos: a reader without
      // the record's lock checks that it read the memo the record names.
      auto stored = readSteadily(
          area, field, fieldLength,
          [&](const uint8_t* reference) {
            return state->zmtFile->readStored(zmtField(reference, fieldLength), cdx::fpt::kMaxMemoText);
          },
          [&](const std::function<void()>& body) { return state->zmtFile->holdWriters(body); });
      if (!stored) return std::nullopt;
      if (readScrambled(area)) TableKeyScrambler(area).unscramble(stored->data(), stored->size());
      text.assign(stored->begin(), stored->end());
    }
    cdx::fpt::cleanMemoText(text);
    return cdx::fpt::wrapMemoText(text, lineWidth);
  });
}

bool NzrMemoFormat::write(WORKAREA* area, uint8_t* field, uint16_t fieldLength, const uint8_t* data,
                          int32_t length) {
  if (length <= 0) {
    if (driver::onPhantomRecord(area) || !hasMemo(area, field, fieldLength)) return true;
    // A DBT file never reuses space: clearing needs no memo file.
    if (dbtOf(area)) {
      cdx::fpt::clearMemoBlock(MemoField{field, fieldLength, false});
      return true;
    }
  }
  if (!dbtOf(area) && fieldLength < zmt::kFieldSize) {
    driver::reportCode(driver::kErrMemoFieldRequired);
    return false;
  }
  MemoState* state = memoState(area);
  if (!state) return false;
  const std::span<const uint8_t> bytes(data, length > 0 ? size_t(length) : 0);
  driver::RecordMemoOwners owners = ownersOfWrite(area, *state, field);
  return reported(false, [&] {
    if (state->dbtFile) {
      const auto block = state->dbtFile->writeText(reusableDbtBlock(area, field, fieldLength), bytes, &owners);
      if (!block) return false;
      if (!cdx::fpt::setMemoBlock(MemoField{field, fieldLength, false}, *block))
        throw FptError(cdx::fpt::kErrMemoWrite, "memo block " + std::to_string(*block) + " does not fit its field");
      return true;
    }
    const TableKeyScrambler key(area);
    return state->zmtFile->write(field, {}, bytes, zmt::kTypeText, area->passwordSet ? &key : nullptr, &owners,
                                 keptBlocks(area, *state));
  });
}

bool NzrMemoFormat::writeBinary(WORKAREA* area, uint8_t* field, uint16_t fieldLength, const uint8_t* header16,
                                const uint8_t* data, int32_t length) {
  if (length <= 0 || !data) return write(area, field, fieldLength, nullptr, 0);
  if (!dbtOf(area) && fieldLength < zmt::kFieldSize) {
    driver::reportCode(driver::kErrMemoFieldRequired);
    return false;
  }
  MemoState* state = memoState(area);
  if (!state) return false;
  cdx::fpt::ContentHeader header{};
  if (header16) std::memcpy(header.data(), header16, header.size());
  const std::span<const uint8_t> bytes(data, size_t(length));
  driver::RecordMemoOwners owners = ownersOfWrite(area, *state, field);
  return reported(false, [&] {
    if (state->dbtFile) {
      const auto block =
          state->dbtFile->writeBinary(reusableDbtBlock(area, field, fieldLength), header16 ? &header : nullptr,
                                      bytes, &owners);
      if (!block) return false;
      if (!cdx::fpt::setMemoBlock(MemoField{field, fieldLength, false}, *block))
        throw FptError(cdx::fpt::kErrMemoWrite, "memo block " + std::to_string(*block) + " does not fit its field");
      return true;
    }
    // Binary data is known as such by its type, with a header or without:
    // a text type would have a copy into a table with a key scramble it.
    const auto parsed = header16 ? cdx::fpt::parseContentHeader(header.data(), header.size()) : std::nullopt;
    const uint16_t type =
        parsed && parsed->kind == cdx::fpt::MemoKind::Picture ? zmt::kTypePicture : zmt::kTypeBinary;
    return state->zmtFile->write(field, header16 ? std::span<const uint8_t>(header) : std::span<const uint8_t>(),
                                 bytes, type, nullptr, &owners, keptBlocks(area, *state));
  });
}

int32_t NzrMemoFormat::readBinary(WORKAREA* area, const uint8_t* field, uint16_t fieldLength, int typed, uint8_t* out,
                                  size_t capacity) {
  if (!hasMemo(area, field, fieldLength)) return -1;
  MemoState* state = memoState(area);
  if (!state) return -1;
  return reported(int32_t(-1), [&] {
    bool again = false;
    const auto read = [&](const uint8_t* reference) {
      // A round after the first reads the file again.
      if (std::exchange(again, true) && state->dbtFile) state->dbtFile->forgetLook();
      return binaryData(area, *state, reference, fieldLength, typed != 0);
    };
    const auto hold = [&](const std::function<void()>& body) {
      return state->zmtFile ? state->zmtFile->holdWriters(body) : noWritersToHold(body);
    };
    const auto bytes = readSteadily(area, field, fieldLength, read, hold);
    if (!bytes) return int32_t(-1);
    if (out) std::memcpy(out, bytes->data(), std::min(bytes->size(), capacity));
    return int32_t(std::min<size_t>(bytes->size(), INT32_MAX));
  });
}

bool NzrMemoFormat::erase(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  // DBT texts are never scrambled: none is replaced by a scrambled copy.
  if (dbtOf(area) || !zmtField(field, fieldLength).present()) return true;
  MemoState* state = memoState(area);
  if (!state || !state->zmtFile) return false;
  return reported(false, [&] {
    state->zmtFile->erase(zmtField(field, fieldLength));
    return true;
  });
}

bool NzrMemoFormat::toClipboard(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  if (!isPicture(area, field, fieldLength)) return false;
  MemoState* state = memoState(area);
  if (!state) return false;
  return reported(false, [&] {
    const auto bytes = binaryData(area, *state, field, fieldLength, false);
    // The clipboard takes the bitmap without its file header.
    if (!bytes || bytes->size() <= kBitmapFileHeader) return false;
    os::ui::putPicture(std::string_view(reinterpret_cast<const char*>(bytes->data()) + kBitmapFileHeader,
                                        bytes->size() - kBitmapFileHeader));
    return true;
  });
}

uint32_t NzrMemoFormat::referenceBlock(WORKAREA* area, const uint8_t* reference, bool binary) {
  if (dbtOf(area)) return MemoFormat::referenceBlock(area, reference, binary);
  const ZmtField field = memo::readZmtField(reference);
  return field.present() ? field.block : 0;
}

void NzrMemoFormat::makeReference(WORKAREA* area, uint32_t block, uint32_t length, uint8_t* reference, bool binary) {
  if (dbtOf(area)) return MemoFormat::makeReference(area, block, length, reference, binary);
  memo::writeZmtField(reference, {zmt::kTypeText, length, block});
}

// ---- pack and zap ------------------------------------------------------------

namespace {

// A new memo file that receives the memos of the records that stay and then
// takes the old file's place in one rename.
class NzrMemoRewrite final : public driver::ReplacingMemoFile {
 public:
  NzrMemoRewrite(std::filesystem::path target, std::filesystem::path tablePath, bool dbt, uint32_t blockSize)
      : ReplacingMemoFile(std::move(target), std::move(tablePath)), dbt_(dbt), newStorage_(takeTemporaryFile()) {
    const std::string name = temporaryPath().string();
    if (dbt_) {
      DbtFile::create(newStorage_, driver::upperName(this->target().stem().string()), name);
      newDbt_.emplace(newStorage_, false, name);
    } else {
      ZmtFile::create(newStorage_, blockSize, name);
      newZmt_.emplace(newStorage_, false, name);
    }
  }

  bool copy(uint8_t* field, uint16_t fieldLength) override {
    const std::vector<uint8_t> old(field, field + fieldLength);
    return cdx::fpt::reportedMemoStep(false, [&] {
      openSource();
      if (dbt_) return copyDbt(old, field, fieldLength);
      return copyZmt(old, field, fieldLength);
    });
  }

  bool namesAMemo(const uint8_t* field, uint16_t fieldLength) override {
    try {
      openSource();
    } catch (...) {
      return false;
    }
    return referenceNamesAMemo(sourceDbt_ ? &*sourceDbt_ : nullptr, sourceZmt_ ? &*sourceZmt_ : nullptr, dbt_, field,
                               fieldLength);
  }

  bool commit() override {
    return cdx::fpt::reportedMemoStep(false, [&] {
      if (newZmt_) newZmt_->writeHeader(true);
      newStorage_.file().flush();
      sourceDbt_.reset();
      sourceZmt_.reset();
      sourceStorage_.reset();
      newStorage_.file().close();
      replaceTarget();
      return true;
    });
  }

 private:
  void openSource() {
    if (sourceStorage_ || !std::filesystem::exists(target())) return;
    sourceStorage_.emplace(os::File::open(target(), os::Access::ReadOnly, os::Share::Exclusive));
    if (dbt_)
      sourceDbt_.emplace(*sourceStorage_, false, target().string());
    else
      sourceZmt_.emplace(*sourceStorage_, false, target().string());
  }

  // The memo goes over as it is stored: text, picture or BLOB.
  bool copyDbt(const std::vector<uint8_t>& old, uint8_t* field, uint16_t fieldLength) {
    const uint32_t block = dbtBlock(old.data(), fieldLength);
    const MemoField target{field, fieldLength, false};
    cdx::fpt::clearMemoBlock(target);
    if (block == 0 || !sourceDbt_) return true;
    std::optional<uint32_t> written;
    if (const auto header = sourceDbt_->contentHeader(block)) {
      const auto data = sourceDbt_->readBinary(block);
      if (!data) return true;
      const auto content = cdx::fpt::makeContentHeader(header->kind, uint32_t(data->size()));
      written = newDbt_->writeBinary(0, &content, *data);
    } else {
      const auto text = sourceDbt_->readText(block, SIZE_MAX);
      if (!text) return true;
      written = newDbt_->writeText(0, {reinterpret_cast<const uint8_t*>(text->data()), text->size()});
    }
    return written && cdx::fpt::setMemoBlock(target, *written);
  }

  // The stored bytes go over as they are (a scrambled text stays scrambled
  // with the same key, as its record does).
  bool copyZmt(const std::vector<uint8_t>& old, uint8_t* field, uint16_t fieldLength) {
    const ZmtField source = zmtField(old.data(), fieldLength);
    std::memset(field, 0, std::min<size_t>(fieldLength, zmt::kFieldSize));
    if (!source.present() || !sourceZmt_) {
      std::memset(field, ' ', fieldLength);
      return true;
    }
    const auto bytes = sourceZmt_->readStored(source, SIZE_MAX);
    if (!bytes || bytes->empty()) {
      std::memset(field, ' ', fieldLength);
      return true;
    }
    return newZmt_->write(field, {}, *bytes, source.type, nullptr);
  }

  bool dbt_;
  cdx::fpt::OsFileStorage newStorage_;
  std::optional<DbtFile> newDbt_;
  std::optional<ZmtFile> newZmt_;
  std::optional<cdx::fpt::OsFileStorage> sourceStorage_;
  std::optional<DbtFile> sourceDbt_;
  std::optional<ZmtFile> sourceZmt_;
};

}  // namespace

std::unique_ptr<driver::MemoRewrite> NzrMemoFormat::rewrite(WORKAREA* area) {
  const TableArea* table = driver::tableOf(area);
  if (!table) return nullptr;
  close(area);
  const uint32_t blockSize = driver::taskMemoBlockSize(area);
  return reported(std::unique_ptr<driver::MemoRewrite>(), [&]() -> std::unique_ptr<driver::MemoRewrite> {
    return std::make_unique<NzrMemoRewrite>(memoPath(area, table->fileName), table->fileName, dbtOf(area), blockSize);
  });
}

}  // namespace mxe::nzr
