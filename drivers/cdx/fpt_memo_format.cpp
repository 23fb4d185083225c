/*
 * Implements the FPT memo operations for a table. Each call decodes the record's memo reference,
 * whose pointer form depends on whether the table is of the backlink version, then finds the
 * table's open FptFile and runs the FPT call under reported, whose first argument is the result on
 * failure. A reference that names block 0 means "no memo" and is handled without touching the
 * file. Reads go through readSteadily, and scramblers are chosen per call from the area's password
 * and the record's scrambled mark.
 */
#include "fpt_memo_format.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <new>
#include <span>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "base/errors.h"
#include "dbf_file_storage.h"
#include "file/dbf_file.h"
#include "file/file_names.h"
#include "fpt_file.h"
#include "memo_failure_report.h"
#include "records/record_scrambling.h"

namespace mxe::cdx {

namespace {

using driver::DbfFile;
using driver::TableArea;

// The open FPT file of one table.
struct FptState final : driver::OpenMemoFile {
  FptState(TASKSTATE* task, DbfFile* f) : OpenMemoFile(f), storage(task, f) {}

  // storage is declared before fpt, so it is built first and destroyed last, and it outlives the
  // FptFile that uses it.
  fpt::DbfFileStorage storage;
  std::optional<fpt::FptFile> fpt;
};

// Tables of the backlink version keep memo references as binary block numbers, and all other
// tables keep them as text. Without a table, text is assumed.
bool binaryPointers(WORKAREA* area) {
  const TableArea* table = driver::tableOf(area);
  return table && table->version() == driver::kVersionBacklink;
}

fpt::ConstMemoField constField(WORKAREA* area, const uint8_t* field, uint16_t length) {
  return fpt::ConstMemoField(field, length, binaryPointers(area));
}

using TableKeyScrambler = driver::TableKeyScrambler<fpt::MemoScrambler>;

// Texts are stored scrambled whenever the area has a key (the record they
// belong to is then written scrambled too) ...
const fpt::MemoScrambler* scramblerForWrite(const WORKAREA* area, const TableKeyScrambler& key) {
  return area->passwordSet ? &key : nullptr;
}

// ... and read back through the key only for a record that is stored
// scrambled: a plain record's texts are plain.
const fpt::MemoScrambler* scramblerForRead(WORKAREA* area, const TableKeyScrambler& key) {
  const TableArea* table = driver::tableOf(area);
  // Returns null when there is no password, no table, or when the first byte of the current record
  // does not carry the scrambled mark.
  if (!area->passwordSet || !table || !driver::scrambledMark(table->record[0])) return nullptr;
  return &key;
}

// A round of readSteadily after the first reads the memo from the file again:
// the first one's read of it failed, or the record names another memo now.
void forgetOnRoundsAfterTheFirst(fpt::FptFile& memo, bool& again) {
  // The first call only sets again. Each later call drops the file's cached look before the read,
  // so a stale view is not reused.
  if (again) memo.forgetLook();
  again = true;
}

}  // namespace

// The file callback is invoked only for a well-formed, nonzero block, so a reference to block 0
// never opens the memo file. Any exception from opening or probing the file gives false.
bool fpt::namesAMemo(const std::function<FptFile&()>& file, const ConstMemoField& field) {
  if (!wellFormedReference(field)) return false;
  const uint32_t block = memoBlock(field);
  if (block == 0) return true;
  try {
    return file().holdsMemoAt(block);
  } catch (...) {
    return false;
  }
}

std::string FptMemoFormat::memoPath(WORKAREA*, std::string_view tablePath) { return fpt::memoFileName(tablePath); }

std::unique_ptr<driver::OpenMemoFile> FptMemoFormat::readMemoFile(WORKAREA* area, TableArea& table, DbfFile* file,
                                                                  const std::string& name) {
  auto state = std::make_unique<FptState>(driver::taskOf(area), file);
  // If open throws, the state is discarded and nothing is returned. A returned FptState therefore
  // always holds an emplaced fpt.
  state->fpt.emplace(fpt::FptFile::open(state->storage, table.shared, name));
  return state;
}

fpt::FptFile* FptMemoFormat::fptFile(WORKAREA* area) {
  // Every open memo file of this format comes from readMemoFile, which is what makes the
  // static_cast and the dereference of fpt valid.
  auto* state = static_cast<FptState*>(memoFile(area, false));
  return state ? &*state->fpt : nullptr;
}

driver::MemoExtentReader FptMemoFormat::extentReader(WORKAREA* area) {
  // A record names its memo's first block; how far the memo runs only its
  // header in the memo file says.
  const bool binary = binaryPointers(area);
  // The extent is the half-open range of the first block only: block 7 gives {7, 8}. The result is
  // false for block 0, where no memo exists.
  return [binary](const uint8_t* field, uint16_t length, driver::BlockExtent& extent) {
    const uint32_t block = fpt::memoBlock(fpt::ConstMemoField(field, length, binary));
    extent = {block, block + 1};
    return block != 0;
  };
}

// The layout value is 1 for binary pointers and 0 for text pointers.
uint64_t FptMemoFormat::layoutOf(WORKAREA* area) { return binaryPointers(area) ? 1 : 0; }

bool FptMemoFormat::create(WORKAREA* area, const char* tablePath) {
  // A null table path gives the memo name derived from an empty string.
  const std::string name = fpt::memoFileName(tablePath ? tablePath : "");
  return createMemoFile(area, name, [&](TASKSTATE* task, DbfFile* file) {
    fpt::DbfFileStorage storage(task, file);
    fpt::FptFile::create(storage, driver::taskMemoBlockSize(area), false, name);
  });
}

bool FptMemoFormat::isPicture(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  // Block 0 means no memo, so the answer is false without opening the file.
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0) return false;
  fpt::FptFile* memo = fptFile(area);
  return memo && reported(false, [&] { return memo->isPicture(constField(area, field, fieldLength)); });
}

int FptMemoFormat::binaryKind(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0) return 0;
  fpt::FptFile* memo = fptFile(area);
  return memo ? reported(0, [&] { return memo->binaryKind(constField(area, field, fieldLength)); }) : 0;
}

bool FptMemoFormat::storedAsBinary(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0) return false;
  fpt::FptFile* memo = fptFile(area);
  return memo && reported(false, [&] { return memo->storedAsBinary(constField(area, field, fieldLength)); });
}

int32_t FptMemoFormat::binaryLength(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0) return 0;
  fpt::FptFile* memo = fptFile(area);
  if (!memo) return 0;
  const uint32_t length = reported(0u, [&] { return memo->binaryLength(constField(area, field, fieldLength)); });
  // The length is clamped to fit the int32 return: 0x80000000 becomes 2147483647.
  return int32_t(std::min<uint32_t>(length, INT32_MAX));
}

bool FptMemoFormat::namesAMemo(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  auto* state = static_cast<FptState*>(openFile(area));
  // When openFile gives no state, the reference is taken as naming a memo. Otherwise the lambda
  // hands over the already open FPT file.
  return !state || fpt::namesAMemo([&]() -> fpt::FptFile& { return *state->fpt; }, constField(area, field, fieldLength));
}

std::optional<std::string> FptMemoFormat::readText(WORKAREA* area, const uint8_t* field, uint16_t fieldLength,
                                                   int lineWidth) {
  // A reference to block 0, or a read on the phantom record, gives no text.
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0 || driver::onPhantomRecord(area)) return std::nullopt;
  fpt::FptFile* memo = fptFile(area);
  if (!memo) return std::nullopt;
  // The key scrambler is built once per call and shared by every round of readSteadily.
  const TableKeyScrambler key(area);
  bool again = false;
  return reported(std::optional<std::string>(), [&] {
    return readSteadily(
        area, field, fieldLength,
        [&](const uint8_t* reference) {
          forgetOnRoundsAfterTheFirst(*memo, again);
          // The reference is the one readSteadily passes for this round, not the original field,
          // because the record may name another memo by then.
          return memo->readText(constField(area, reference, fieldLength), lineWidth, scramblerForRead(area, key));
        },
        noWritersToHold);
  });
}

bool FptMemoFormat::write(WORKAREA* area, uint8_t* field, uint16_t fieldLength, const uint8_t* data,
                          int32_t length) {
  const fpt::MemoField target{field, fieldLength, binaryPointers(area)};
  // A length of zero or below clears the field, but only on a real record whose field already
  // names a block.
  if (length <= 0) {
    // Clearing needs no memo file: the old blocks simply stay unused.
    if (!driver::onPhantomRecord(area) && fpt::memoBlock(target) != 0) fpt::clearMemoBlock(target);
    return true;
  }
  fpt::FptFile* memo = fptFile(area);
  if (!memo) return false;
  const TableKeyScrambler key(area);
  // The owners are gathered before the write, so the FPT write can tell which blocks belong to
  // this record.
  driver::RecordMemoOwners owners = ownersOfWrite(area, *openFile(area), field);
  return reported(false, [&] {
    // Any write result other than Failed counts as success.
    return memo->write(target, std::span(data, size_t(length)), false, scramblerForWrite(area, key),
                       driver::keepsReplacedMemos(area), &owners) != fpt::WriteResult::Failed;
  });
}

bool FptMemoFormat::writeBinary(WORKAREA* area, uint8_t* field, uint16_t fieldLength, const uint8_t* header16,
                                const uint8_t* data, int32_t length) {
  const fpt::MemoField target{field, fieldLength, binaryPointers(area)};
  // A null data pointer clears the field just as a zero length does.
  if (length <= 0 || !data) {
    if (!driver::onPhantomRecord(area) && fpt::memoBlock(target) != 0) fpt::clearMemoBlock(target);
    return true;
  }
  fpt::FptFile* memo = fptFile(area);
  if (!memo) return false;
  fpt::ContentHeader header{};
  // A ContentHeader is filled only when header16 is given. Otherwise writeBinary gets nullptr and
  // writes no content header.
  if (header16) std::memcpy(header.data(), header16, header.size());
  driver::RecordMemoOwners owners = ownersOfWrite(area, *openFile(area), field);
  return reported(false, [&] {
    return memo->writeBinary(target, header16 ? &header : nullptr, std::span(data, size_t(length)),
                             driver::keepsReplacedMemos(area), &owners) != fpt::WriteResult::Failed;
  });
}

int32_t FptMemoFormat::readBinary(WORKAREA* area, const uint8_t* field, uint16_t fieldLength, int typed,
                                  uint8_t* out, size_t capacity) {
  // -1 means no memo, no memo file, or a failed read.
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0) return -1;
  fpt::FptFile* memo = fptFile(area);
  if (!memo) return -1;
  bool again = false;
  return reported(int32_t(-1), [&] {
    const auto bytes = readSteadily(
        area, field, fieldLength,
        [&](const uint8_t* reference) {
          forgetOnRoundsAfterTheFirst(*memo, again);
          return memo->readBinary(constField(area, reference, fieldLength), typed != 0);
        },
        noWritersToHold);
    if (!bytes) return int32_t(-1);
    // At most capacity bytes are copied, and with a null out nothing is copied. The full size is
    // still returned, so a result above capacity tells the caller that out holds only the first
    // part.
    if (out && !bytes->empty()) std::memcpy(out, bytes->data(), std::min(bytes->size(), capacity));
    return int32_t(std::min<size_t>(bytes->size(), INT32_MAX));
  });
}

bool FptMemoFormat::erase(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  const uint32_t block = fpt::memoBlock(constField(area, field, fieldLength));
  // A field without a memo is already erased, so the result is true.
  if (block == 0) return true;
  fpt::FptFile* memo = fptFile(area);
  return memo && reported(false, [&] {
    // Only the memo data starting at the field's block is erased; the field itself is left
    // unchanged.
    memo->eraseData(block);
    return true;
  });
}

bool FptMemoFormat::toClipboard(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) {
  // Block 0 gives false without opening the memo file.
  if (fpt::memoBlock(constField(area, field, fieldLength)) == 0) return false;
  fpt::FptFile* memo = fptFile(area);
  return memo && reported(false, [&] { return memo->toClipboard(constField(area, field, fieldLength)); });
}

}  // namespace mxe::cdx
