// Editing through the dataset: the record is locked and re-read when an
// edit starts, a new record reaches the engine only when it is posted, a
// post writes the record image and then the changed memos and blobs,
// commits and unlocks, and a delete moves to a neighbour when deleted
// records are hidden. Blob and memo values move through TVnBlobStream,
// which works on the record buffer's blob cache.
#include <algorithm>
#include <cstring>

#include "os/code_page.h"
#include "table/area_restore.h"
#include "table/vantor_table.h"

namespace vantor {

using vcl::TBookmarkFlag;
using vcl::TDataSetState;

namespace {
constexpr uint8_t kFlagSet = 255;
constexpr const char* kNoCurrentRecord = "Cannot perform this operation without a current record";
}

// A blob or memo value of the active record as a memory stream: reading
// fills it from the blob cache (loading the value from the engine first
// when needed); what is written goes back into the cache when the stream
// is finished, and reaches the engine with the next post.
class TVnBlobStream : public vcl::TBlobStream {
 public:
  TVnBlobStream(TVantorTable& table, vcl::TField* field, vcl::TBlobStreamMode mode);
  ~TVnBlobStream() override { FinishQuietly(); }

 protected:
  void FinishWriting() override;

 private:
  void LoadFromEngine(TVantorTable::BlobCacheEntry& entry);

  vcl::TBlobStreamMode FMode;
  vcl::TField* FField;
  TVantorTable& FDataSet;
};

TVnBlobStream::TVnBlobStream(TVantorTable& table, vcl::TField* field, vcl::TBlobStreamMode mode)
    : FMode(mode), FField(field), FDataSet(table) {
  TVantorTable::BlobCacheEntry* entry = FDataSet.BlobCacheEntryOf(field);
  if (entry == nullptr) return;
  const TDataSetState state = FDataSet.State();
  const bool calculating = state == TDataSetState::dsCalcFields;
  // A value written and not yet posted is the field's value until the post
  // or cancel: read from the engine over it, it would show, and then post,
  // the stored text instead of the one just written.
  const bool pending = entry->modified == kFlagSet;
  if (((mode != vcl::TBlobStreamMode::bmWrite && !field->IsNull()) || calculating) && !pending) {
    if (state == TDataSetState::dsOldValue || entry->loaded != kFlagSet || calculating || FDataSet.FSpeedMode)
      LoadFromEngine(*entry);
  }
  if (mode != vcl::TBlobStreamMode::bmWrite && entry->size > 0) {
    WriteBuffer(entry->data, entry->size);
    SetPosition(0);
  }
}

void TVnBlobStream::LoadFromEngine(TVantorTable::BlobCacheEntry& entry) {
  TVantorTable& t = FDataSet;
  t.eng_Select(t.iWA);
  const int32_t saved = t.RecNo();
  TVantorTable::AreaRestore restore(t);
  t.eng_Go(t.State() == TDataSetState::dsFilter ? t.recordNumberOf(t.LFilterRecordBuffer) : saved);
  const char* name = FField->FieldName().c_str();
  const bool ntx = t.FTableType == TVantorTableType::ttZRNTX;
  int32_t size = ntx ? 0 : std::max(0, t.eng_GetBlobLength(name));
  delete[] entry.data;
  entry.data = nullptr;
  if (FField->DataType() == vcl::TFieldType::ftMemo && size < 0xFFFF) {
    const char* text = t.eng_GetMemo(name, 0);
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (ntx) size = int32_t(length);
    entry.data = new uint8_t[size_t(size) + 1]();
    std::memcpy(entry.data, text != nullptr ? text : "", std::min(length, size_t(size)));
    // The engine hands every memo text over, an empty one too.
    if (text != nullptr) t.eng_MemDealloc(const_cast<char*>(text));
  } else if (size > 0) {
    entry.data = new uint8_t[size_t(size) + 1]();
    const int32_t read = t.eng_GetBlob(name, entry.data, size);
    size = std::clamp(read, 0, size);
  }
  entry.size = size;
  entry.loaded = kFlagSet;
  t.eng_Go(saved);
}

void TVnBlobStream::FinishWriting() {
  if (FMode == vcl::TBlobStreamMode::bmRead) return;
  TVantorTable::BlobCacheEntry* entry = FDataSet.BlobCacheEntryOf(FField);
  if (entry == nullptr) return;
  FDataSet.keepBlobChange(FField, *entry, Memory(), int32_t(Size()));
}

std::unique_ptr<vcl::TBlobStream> TVantorTable::CreateBlobStream(vcl::TField* field, vcl::TBlobStreamMode mode) {
  if (field == nullptr || !field->IsBlob()) RaiseTableError("Not a blob field");
  // A write outside an edit would change a buffer no post ever stores.
  if (mode != vcl::TBlobStreamMode::bmRead && State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert)
    RaiseTableError("Data set must be in Edit or Insert mode to update");
  return std::make_unique<TVnBlobStream>(*this, field, mode);
}

// --- Edit, insert and cancel

void TVantorTable::DoBeforeEdit() {
  vcl::TDataSet::DoBeforeEdit();
  if (iWA <= 0) return;
  eng_Select(iWA);
  FRecNo = FSpeedMode ? eng_RecNo() : recordNumberOf(ActiveBuffer());
  // An edit changes the record the dataset stands on. A buffer that shows
  // none (a key typed for a search, or what a move that raised left) has
  // no record whose lock, values and post the edit could take.
  if (FRecNo < 1 || (!FSpeedMode && GetBookmarkFlag(ActiveBuffer()) != TBookmarkFlag::bfCurrent))
    RaiseTableError(kNoCurrentRecord);
  if (eng_Rlock(FRecNo) == 0 && FErrorFunc == -1)
    RaiseTableError("Record Lock Failure. May be locked by another user or task.");
  if (!server() && eng_Alias(iWA).empty()) return;
  // Start from the record as stored now: another user may have changed it.
  eng_Go(FRecNo);
  // The end of the table read as a record (EOFAction eaEOF) is no record:
  // a post there would store nothing and report it done.
  if (eng_Eof() != 0) {
    eng_Unlock(FRecNo);
    RaiseTableError(kNoCurrentRecord);
  }
  eng_GetRecord(LMXERecordBuffer.data());
  ReadEngineRecord(ActiveBuffer());
}

void TVantorTable::DoBeforeInsert() {
  // A dataset that shows no record because its records could not be read
  // is no empty table: an edit there must not turn into the insert of a
  // record that holds only what was typed. Whether the table is empty is
  // asked afresh (the read may have failed on an empty table).
  if (FReadFailed && IsEmpty() && iWA > 0) {
    eng_Select(iWA);
    BeginMove();
    eng_GoTop();
    CheckMove("The records of the table could not be read");
    if (eng_Eof() == 0) RaiseTableError("The records of the table could not be read");
    FReadFailed = false;
  }
  vcl::TDataSet::DoBeforeInsert();
  if (iWA <= 0) return;
  eng_Select(iWA);
  FOldRec = ActiveBuffer() != nullptr ? recordNumberOf(ActiveBuffer()) : 0;
}

void TVantorTable::DoAfterInsert() {
  if (State() != TDataSetState::dsInsert) return;
  eng_Select(iWA);
  setRecordInfo(ActiveBuffer(), -1, TBookmarkFlag::bfEOF);
  vcl::TDataSet::DoAfterInsert();
}

void TVantorTable::DoAfterCancel() {
  eng_Select(iWA);
  if (FOldRec > 0) {
    setRecordInfo(ActiveBuffer(), FOldRec, TBookmarkFlag::bfCurrent);
    FOldRec = 0;
    Resync({});
  }
  vcl::TDataSet::DoAfterCancel();
}

void TVantorTable::Cancel() {
  vcl::TDataSet::Cancel();
  if (iWA <= 0) return;
  eng_Select(iWA);
  eng_Unlock(0);
}

// --- Post, add and delete

void TVantorTable::InternalPost() {
  if (iWA <= 0) return;
  eng_Select(iWA);
  // A step the engine refuses ends the post with its report: the dataset
  // stays in its edit or insert state with the user's values, and the
  // record lock stays until the post is made or cancelled.
  //
  // The fields and the changed memos reach the engine as one change with
  // one commit: a memo that does not fit (a full disk) or a key the index
  // refuses fails that commit before anything is stored.
  if (State() == TDataSetState::dsInsert && !FAppending) {
    StoreNewRecord(ActiveBuffer(), true);
  } else {
    WriteEngineRecord(ActiveBuffer());
    if (HasBlobFields() && HasModifiedBlobs(ActiveBuffer())) WriteModifiedBlobs(ActiveBuffer());
    CheckEngineStep(eng_Commit() != 0, "Unable to commit the record");
  }
  eng_Unlock(0);
  if (!FSpeedMode) {
    const TBookmarkFlag flag = eng_Eof() != 0 ? TBookmarkFlag::bfEOF : TBookmarkFlag::bfCurrent;
    const int32_t recNo = eng_RecNo();
    setRecordInfo(ActiveBuffer(), recNo, flag);
    FRecNo = recNo;
  }
  FOldRec = 0;
  FAppending = false;
}

void TVantorTable::InternalAddRecord(vcl::TRecordBuffer buffer, bool) {
  if (FReadOnly && FErrorFunc == -1) RaiseTableError("Cannot modify a read-only data set");
  if (iWA <= 0) return;
  eng_Select(iWA);
  StoreNewRecord(buffer, false);
  const int32_t recNo = eng_RecNo();
  setRecordInfo(ActiveBuffer(), recNo, eng_Eof() != 0 ? TBookmarkFlag::bfEOF : TBookmarkFlag::bfCurrent);
  FRecNo = recNo;
}

void TVantorTable::StoreNewRecord(vcl::TRecordBuffer buffer, bool withBlobs) {
  // Convert before appending: a value that does not fit its field must
  // not leave a blank record behind.
  std::vector<uint8_t> scratch(size_t(FRecSize), ' ');
  BuildEngineImage(buffer, scratch);
  FCountNeedsRefresh = true;
  const int32_t appended = eng_AppendBlank();
  if (appended <= 0) RaiseEngineFailure("Unable to append a record");
  // No deletion mark: the new record's image is not read yet.
  if (!FImageBeforeWrite.empty()) FImageBeforeWrite[0] = 0;
  try {
    WriteEngineRecord(buffer);
    if (withBlobs && HasBlobFields() && HasModifiedBlobs(buffer)) WriteModifiedBlobs(buffer);
    CheckEngineStep(eng_Commit() != 0, "Unable to commit the record");
  } catch (...) {
    TakeBackNewRecord(appended, buffer);
    throw;
  }
}

void TVantorTable::TakeBackNewRecord(int32_t recNo, vcl::TRecordBuffer buffer) noexcept {
  try {
    // The record as appended (WriteEngineRecord read it before it wrote),
    // and as this post wrote it.
    const std::vector<uint8_t> blank = FImageBeforeWrite;
    const bool blankRead = !blank.empty() && (blank[0] == ' ' || blank[0] == '*');
    const std::vector<uint8_t> written = LMXERecordBuffer;
    eng_Select(iWA);
    // The engine gives up a new record whose first commit failed, and may
    // have taken it back already; a record at that number that holds
    // neither the blank nor what this post wrote is another user's.
    if (eng_RecNo() != recNo || eng_Eof() != 0) {
      eng_Go(recNo);
      if (eng_Eof() != 0 || eng_RecNo() != recNo || eng_Deleted() != 0) return;
      eng_GetRecord(LMXERecordBuffer.data());
      if ((!blankRead || LMXERecordBuffer != blank) && LMXERecordBuffer != written) return;
    }
    // The post's memos and blobs go first, so that the write that takes
    // the record back neither stores them nor fails for them once more.
    for (int i = 0; i < FieldCount(); ++i) {
      vcl::TField* field = Fields(i);
      if (!field->IsBlob() || field->FieldNo() < 1) continue;
      const int index = LFieldOffsets[size_t(field->FieldNo() - 1)].BlobIndex;
      if (blobEntries(buffer)[index].modified != kFlagSet) continue;
      if (field->DataType() == vcl::TFieldType::ftMemo) eng_Replace(field->FieldName().c_str(), 3072, "");
      else eng_PutBlob(field->FieldName().c_str(), "", 0);
    }
    if (blankRead) {
      std::vector<uint8_t> takenBack = blank;
      takenBack[0] = '*';
      eng_PutRecord(takenBack.data());
    } else {
      eng_Delete();
    }
    eng_Commit();
  } catch (...) {
    // Quiet: the post's own failure is what the program hears.
  }
  // The engine stands wherever the take-back left it.
  CursorPosChanged();
}

void TVantorTable::InternalDelete() {
  if (FReadOnly && FErrorFunc == -1) RaiseTableError("Cannot modify a read-only data set");
  if (!FSpeedMode && IsEmpty() && FErrorFunc == -1) RaiseTableError("Cannot perform this operation on an empty table");
  if (!SyncEngineCursor()) return;
  if (DeletedRecordsHidden()) {
    // The record leaves the view: stand on the one that followed it.
    const int32_t deleted = eng_RecNo();
    eng_Skip(1);
    const int32_t next = eng_Eof() != 0 ? -1 : eng_RecNo();
    eng_Go(deleted);
    DeleteEngineRecord();
    if (next == -1) eng_GoBottom();
    else eng_Go(next);
  } else {
    DeleteEngineRecord();
  }
  if (!FSpeedMode)
    setRecordInfo(ActiveBuffer(), eng_RecNo(), eng_Eof() != 0 ? TBookmarkFlag::bfEOF : TBookmarkFlag::bfCurrent);
  FCountNeedsRefresh = true;
  Resync({});
}

bool TVantorTable::DeletedRecordsHidden() {
  const char* condition = eng_IndexCondition();
  return os::toUpper(condition != nullptr ? condition : "").find("DELETED()") != std::string::npos ||
         eng_SysProp(ZR_SYSPROP_DELETED, nullptr) != 0;
}

void TVantorTable::DeleteEngineRecord() {
  const int32_t target = eng_RecNo();
  CheckEngineStep(eng_Delete() != 0, "Unable to delete the record");
  // An engine may take a delete it could not make (the record locked by
  // another process) for done: committed and read again, the record's mark
  // tells.
  const std::string report = EngineFailureReport();
  CheckEngineStep(eng_Commit() != 0, "Unable to delete the record");
  eng_Go(target);
  if (eng_Deleted() == 0)
    RaiseTableError(report.empty() ? "Unable to delete the record" : "Unable to delete the record\r" + report);
}

void TVantorTable::Delete() {
  CheckBrowseMode();
  DoBeforeDelete();
  DoBeforeScroll();
  InternalDelete();
  DoAfterDelete();
  DoAfterScroll();
}

}  // namespace vantor
