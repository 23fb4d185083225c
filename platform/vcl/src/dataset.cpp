/*
 * Implements a dataset whose kind supplies record access (InternalOpen, GetRecord, InternalPost
 * and the like), while this code keeps a window of record buffers that data links view. buffers_
 * holds bufferCount_ + 1 buffers: the first recordCount_ hold fetched records, activeRecord_ marks
 * the one shown, and the slot at recordCount_ is a spare that every fetch reads into before
 * MoveBuffer rotates it into place. Navigation, editing and bookmarks all end by refilling this
 * window through GetNextRecords, GetPriorRecords or Resync, and then tell attached data sources
 * through DataEvent. State changes go through SetState, which clears modified_ and notifies
 * sources, while disableCount_ defers most events until EnableControls.
 */
#include "vcl/dataset.h"

#include <algorithm>

#include "os/code_page.h"
#include "vcl/data_link.h"

namespace vcl {
namespace {

// True for the states in which UpdateRecord accepts a write-back, including the temporary
// calculation, filter and new-value states.
bool isWriteState(TDataSetState state) {
  switch (state) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
      return true;
    default:
      return false;
  }
}

// Calls the handler only when one is assigned, so an unset event does nothing.
void notify(const TDataSetNotifyEvent& event, TDataSet& dataSet) {
  if (event) event(dataSet);
}

}  // namespace

// finished_ is set before FinishWriting, so a second call writes nothing, even after a
// FinishWriting that raised.
void TBlobStream::Finish() {
  if (finished_) return;
  finished_ = true;
  FinishWriting();
}

void TBlobStream::FinishQuietly() noexcept {
  try {
    Finish();
  } catch (...) {
    // A destructor cannot report; callers that need to know call Finish().
  }
}

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

// MarkDestroying runs first, so Destroying() is already true while sources are detached; the loop
// walks a copy, so it stays valid if SetDataSet changes dataSources_.
TDataSet::~TDataSet() {
  MarkDestroying();
  const std::vector<TDataSource*> sources = dataSources_;
  for (TDataSource* source : sources) source->SetDataSet(nullptr);
}

// --- Opening and closing

void TDataSet::SetActive(bool value) {
  // Setting the current value does nothing, so open and close events never fire twice.
  if (Active() == value) return;
  if (value) {
    DoBeforeOpen();
    // If opening raises, the dataset is forced inactive and the half-open cursor is released
    // before the error propagates.
    try {
      OpenCursor();
    } catch (...) {
      state_ = TDataSetState::dsInactive;
      CloseCursor();
      throw;
    }
    if (!internalOpenComplete_) {
      // The kind declined to open (its own error handling took over).
      CloseCursor();
      return;
    }
    SetState(TDataSetState::dsBrowse);
    DoAfterOpen();
    // AfterScroll fires only when the opened dataset has a record to stand on.
    if (!IsEmpty()) DoAfterScroll();
  } else {
    // During destruction no close handlers run, but the buffers and cursor are still released.
    if (!Destroying()) DoBeforeClose();
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    if (!Destroying()) DoAfterClose();
  }
}

void TDataSet::OpenCursor() {
  // defaultFields_ records whether no fields existed before opening; internalOpenComplete_ ends
  // true only if the kind really left a cursor open, and only then is the window sized to the
  // links.
  defaultFields_ = fields_.empty();
  internalOpenComplete_ = false;
  InternalOpen();
  internalOpenComplete_ = IsCursorOpen();
  if (!internalOpenComplete_) return;
  UpdateBufferCount();
  bof_ = true;
}

// Buffers are freed before InternalClose; calcBuffer_ is cleared because it may point into one of
// them.
void TDataSet::CloseCursor() {
  internalOpenComplete_ = false;
  ClearBuffers();
  for (TRecordBuffer& buffer : buffers_) FreeRecordBuffer(buffer);
  buffers_.clear();
  bufferCount_ = 0;
  InternalClose();
  calcBuffer_ = nullptr;
}

void TDataSet::InitFieldDefs() {
  InternalInitFieldDefs();
  fieldDefs_.Updated = true;
}

// --- The buffer ring

void TDataSet::ClearBuffers() {
  // currentRecord_ -1 marks the cursor position as unknown, so the next SetCurrentRecord always
  // repositions the kind.
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

// Makes the single record just read into buffers_[0] the whole window, active and under the
// cursor.
void TDataSet::ActivateBuffers() {
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

TRecordBuffer TDataSet::ActiveBuffer() const {
  // Null while no buffers exist, as before opening or after closing.
  return buffers_.empty() ? nullptr : buffers_[size_t(activeRecord_)];
}

// Moves one buffer to index to and shifts those between by one, so no buffer is lost: with
// [A,B,C,D], MoveBuffer(0,3) gives [B,C,D,A] and MoveBuffer(3,0) gives [D,A,B,C].
void TDataSet::MoveBuffer(int from, int to) {
  if (from == to) return;
  TRecordBuffer moved = buffers_[size_t(from)];
  if (from < to) {
    std::move(buffers_.begin() + from + 1, buffers_.begin() + to + 1, buffers_.begin() + from);
  } else {
    std::move_backward(buffers_.begin() + to, buffers_.begin() + from, buffers_.begin() + from + 1);
  }
  buffers_[size_t(to)] = moved;
}

std::vector<TDataLink*> TDataSet::AllDataLinks() const {
  std::vector<TDataLink*> links;
  // Concatenates the links of every attached source, in source order.
  for (TDataSource* source : dataSources_) links.insert(links.end(), source->links_.begin(), source->links_.end());
  return links;
}

void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  // The window is as large as the largest link asks for, and at least one record.
  int count = 1;
  for (TDataLink* link : AllDataLinks()) count = std::max(count, link->bufferCount_);
  SetBufferCount(count);
}

// Resizes the window to count records plus the spare, refills it, and shifts active links by the
// records added in front.
void TDataSet::SetBufferCount(int count) {
  if (count == bufferCount_) return;
  const std::vector<TDataLink*> links = AllDataLinks();
  if (count < bufferCount_ && recordCount_ > 0) {
    // Keep the window that ends with the active record.
    const int drop = std::max(0, activeRecord_ - (count - 1));
    std::rotate(buffers_.begin(), buffers_.begin() + drop, buffers_.end());
    activeRecord_ -= drop;
    currentRecord_ = currentRecord_ < drop ? -1 : currentRecord_ - drop;
    recordCount_ = std::min(recordCount_ - drop, count);
    for (TDataLink* link : links) link->firstRecord_ = std::max(0, link->firstRecord_ - drop);
  }
  // After the rotation the kept records sit at the front, so only buffers past the spare slot are
  // freed.
  while (buffers_.size() > size_t(count) + 1) {
    FreeRecordBuffer(buffers_.back());
    buffers_.pop_back();
  }
  while (buffers_.size() < size_t(count) + 1) buffers_.push_back(AllocRecordBuffer());
  bufferCount_ = count;
  // Later records fill first; only if the end of data leaves room are earlier ones added, and
  // their count moves each active link's first record so it keeps showing the same rows.
  GetNextRecords();
  const int shifted = GetPriorRecords();
  for (TDataLink* link : links) {
    if (link->active_) link->firstRecord_ += shifted;
    link->UpdateRange();
  }
}

// Puts the kind's cursor on the record in buffer index: a stored or inserted record by its buffer,
// a BOF or EOF placeholder by going to the first or last record. The index is cached so repeated
// calls skip the kind.
void TDataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index) return;
  TRecordBuffer buffer = buffers_[size_t(index)];
  switch (GetBookmarkFlag(buffer)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted: InternalSetToRecord(buffer); break;
    case TBookmarkFlag::bfBOF: InternalFirst(); break;
    case TBookmarkFlag::bfEOF: InternalLast(); break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

// Reads the record after the last buffered one into the spare. In a full window MoveBuffer(0,
// recordCount_) drops the oldest record into the spare slot, so an unchanged activeRecord_ then
// names the following record.
bool TDataSet::GetNextRecord() {
  TGetMode mode = TGetMode::gmNext;
  if (recordCount_ > 0) {
    SetCurrentRecord(recordCount_ - 1);
    // While inserting with the active buffer last and flagged bfCurrent, gmCurrent reads the
    // record under the cursor instead of the one after it.
    if (state_ == TDataSetState::dsInsert && currentRecord_ == activeRecord_ &&
        GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent)
      mode = TGetMode::gmCurrent;
  }
  // On any result but grOK the cursor is marked changed and the window stays as it was.
  if (GetRecord(buffers_[size_t(recordCount_)], mode, true) != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else if (recordCount_ < bufferCount_) {
    ++recordCount_;
  } else {
    MoveBuffer(0, recordCount_);
  }
  currentRecord_ = recordCount_ - 1;
  return true;
}

// Reads the record before the first buffered one and rotates it to index 0. With room left,
// activeRecord_ moves up to stay on the same record; when full, the last record becomes the spare
// and the unchanged index names the record before.
bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  if (GetRecord(buffers_[size_t(recordCount_)], TGetMode::gmPrior, true) != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    MoveBuffer(recordCount_, 0);
    if (recordCount_ < bufferCount_) {
      ++recordCount_;
      ++activeRecord_;
    }
  }
  currentRecord_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int count = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++count;
  return count;
}

// --- Moving

void TDataSet::First() {
  // Pending edits are posted or cancelled before the move, and the shown record's bookmark is kept
  // so a failed read can return to it.
  CheckBrowseMode();
  DoBeforeScroll();
  const TBookmark shown = GetBookmark();
  PositionForMove(&TDataSet::InternalFirst);
  try {
    // The first read sets up the window through ActivateBuffers; the rest fill forward, leaving
    // the first record active.
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    ReturnAfterFailedMove(shown);
    throw;
  }
  bof_ = true;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  const TBookmark shown = GetBookmark();
  PositionForMove(&TDataSet::InternalLast);
  try {
    // Filling backward leaves activeRecord_ on the last record, since each earlier record pushes
    // it up.
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    ReturnAfterFailedMove(shown);
    throw;
  }
  eof_ = true;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::PositionForMove(void (TDataSet::*position)()) {
  // The kind positions before the buffers are let go: a positioning that
  // raises leaves the dataset showing what it showed, whether or not the
  // kind could read that record again, and only the cursor is lost.
  try {
    (this->*position)();
  } catch (...) {
    CursorPosChanged();
    throw;
  }
  // The window is emptied only after positioning succeeded.
  ClearBuffers();
}

void TDataSet::ReturnAfterFailedMove(const TBookmark& shown) noexcept {
  // A move that could not be made leaves the dataset where it was: shown
  // empty, it would read as an empty table, and an edit there as an insert.
  try {
    if (!shown.empty()) {
      InternalGotoBookmark(shown.data());
      Resync({TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
      return;
    }
  } catch (...) {
    // The record cannot be read either: the dataset shows none.
  }
  // Reached when there was no bookmark or returning to it failed; the change event's own errors
  // are swallowed because this function must not raise.
  ClearBuffers();
  try {
    DataEvent(TDataEvent::deDataSetChange, 0);
  } catch (...) {
  }
}

// Returns the signed number of records moved, which falls short of distance when an end of data is
// hit; bof_ and eof_ are set again only by the read that fails.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    // scrolled counts how far buffer contents shifted: minus one per forward read into a full
    // window, plus one per backward one. With three full buffers and the third active, MoveBy(2)
    // reads twice and reports -2.
    int scrolled = 0;
    try {
      while (distance > 0) {
        if (activeRecord_ < recordCount_ - 1) {
          ++activeRecord_;
        } else {
          // A read into a window with free slots appends without shifting rows, so only a full
          // window scrolls.
          const int shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (!GetNextRecord()) {
            eof_ = true;
            break;
          }
          scrolled -= shift;
          // In a full window the slide already put the next record at the active index; otherwise
          // the index steps onto it.
          if (activeRecord_ < recordCount_ - 1) ++activeRecord_;
        }
        --distance;
        ++moved;
      }
      while (distance < 0) {
        if (activeRecord_ > 0) {
          --activeRecord_;
        } else {
          const int shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (!GetPriorRecord()) {
            bof_ = true;
            break;
          }
          scrolled += shift;
          if (activeRecord_ > 0) --activeRecord_;
        }
        ++distance;
        --moved;
      }
    } catch (...) {
      DataEvent(TDataEvent::deDataSetScroll, scrolled);
      throw;
    }
    DataEvent(TDataEvent::deDataSetScroll, scrolled);
    DoAfterScroll();
  }
  return moved;
}

// Reads the record under the cursor into the spare and rebuilds the window around it. Without
// rmExact, a vanished record is replaced by the next and then the prior one, and if none can be
// read the dataset shows empty.
void TDataSet::Resync(TResyncMode mode) {
  TRecordBuffer spare = buffers_[size_t(recordCount_)];
  if (mode.contains(TResyncModeItem::rmExact)) {
    CursorPosChanged();
    // rmExact demands that exact record and raises if it cannot be read.
    if (GetRecord(spare, TGetMode::gmCurrent, true) != TGetResult::grOK) DatabaseError("Record not found", this);
  } else if (GetRecord(spare, TGetMode::gmCurrent, false) != TGetResult::grOK &&
             GetRecord(spare, TGetMode::gmNext, false) != TGetResult::grOK &&
             GetRecord(spare, TGetMode::gmPrior, false) != TGetResult::grOK) {
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange, 0);
    return;
  }
  // Records to place before the resynced one: half the window with rmCenter, such as 2 of 5
  // buffers, otherwise as many as stood before the active record.
  int before = mode.contains(TResyncModeItem::rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  try {
    while (before > 0 && GetPriorRecord()) --before;
    // Forward filling follows, and a second backward pass uses any room left near the end of data.
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    // Sources hear of the change even when the refill failed partway.
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  DataEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSet::Refresh() {
  DoBeforeRefresh();
  CheckBrowseMode();
  // The cursor is set on the active record before InternalRefresh, and Resync runs even when the
  // refresh raises so the window reflects the reloaded data.
  UpdateCursorPos();
  try {
    InternalRefresh();
  } catch (...) {
    Resync({});
    throw;
  }
  Resync({});
  DoAfterRefresh();
}

// --- Editing

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
}

// Runs operation, retrying after each EDatabaseError the handler answers with neither daFail nor
// daAbort. action starts as daFail, so a handler that leaves it untouched rethrows, and daAbort
// goes through Abort; other exceptions pass uncaught. The cursor is re-set on the active record
// before every try.
void TDataSet::CheckOperation(void (TDataSet::*operation)(), TDataSetErrorEvent& handler) {
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*operation)();
      return;
    } catch (EDatabaseError& error) {
      if (!handler) throw;
      TDataAction action = TDataAction::daFail;
      handler(*this, error, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) Abort();
    }
  }
}

void TDataSet::UpdateRecord() {
  if (!isWriteState(state_)) DatabaseError("Dataset not in edit or insert mode", this);
  // deUpdateRecord is delivered even with controls disabled, so links can write pending edits into
  // the fields.
  DataEvent(TDataEvent::deUpdateRecord, 0);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  // Leaves any edit: an unmodified edit or insert is cancelled rather than posted, and dsSetKey
  // goes through Post.
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      UpdateRecord();
      if (modified_) Post();
      else Cancel();
      break;
    case TDataSetState::dsSetKey: Post(); break;
    default: break;
  }
}

void TDataSet::Edit() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  // Editing an empty dataset becomes an insert.
  if (recordCount_ == 0) return Insert();
  CheckBrowseMode();
  if (!GetCanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  DoBeforeEdit();
  // The edit may be retried through OnEditError; calculated fields are recomputed for the active
  // buffer before the state changes.
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange, 0);
  DoAfterEdit();
}

// New records start with calculated fields cleared and the bfInserted flag.
void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  if (!GetCanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  DoBeforeInsert();
}

// modified_ is cleared after OnNewRecord, so values it assigns do not count as user changes. If
// OnNewRecord raises, the insert is dropped: the state returns to browse and the window is
// rebuilt.
void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(TDataSetState::dsBrowse);
    Resync({});
    throw;
  }
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterInsert();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  const TBookmark current = GetBookmark();
  // The spare moves into the active slot, pushing the active and later records down: [A,B,C,spare]
  // with active 1 becomes [A,spare,B,C]. In a full window the last record falls into the spare
  // slot.
  MoveBuffer(recordCount_, activeRecord_);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  // The new buffer carries the bookmark of the record it was inserted before; in an empty dataset
  // it is flagged bfBOF instead.
  if (recordCount_ == 0) SetBookmarkFlag(buffer, TBookmarkFlag::bfBOF);
  else SetBookmarkData(buffer, current.empty() ? nullptr : current.data());
  if (recordCount_ < bufferCount_) ++recordCount_;
  InternalInsert();
  EndInsertAppend();
}

// The window becomes the new record alone at index 0, flagged bfEOF. GetPriorRecords then sets the
// cursor on it, which through SetCurrentRecord means InternalLast, and fills earlier records in
// front while activeRecord_ follows the new one.
void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Post() {
  // UpdateRecord raises outside write states; write states other than edit and insert pass it and
  // return at the next check.
  UpdateRecord();
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  DoBeforePost();
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  SetState(TDataSetState::dsBrowse);
  // The record is stored: a post that raised now would be tried again and
  // store it twice. When it cannot be read back, the dataset goes on
  // showing it as posted, and its next move reads afresh.
  try {
    Resync({});
  } catch (...) {
    CursorPosChanged();
    DataEvent(TDataEvent::deDataSetChange, 0);
  }
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  DoBeforeCancel();
  // Cancelling an insert removes the shown record, so it counts as a scroll.
  const bool scrolls = state_ == TDataSetState::dsInsert;
  if (scrolls) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  Resync({});
  DoAfterCancel();
  if (scrolls) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting an unsaved insert or key entry just cancels it.
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) return Cancel();
  if (recordCount_ == 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  // Failures may be retried through OnDeleteError; Resync then falls back from the current record
  // to the next, then the prior one.
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

// --- Bookmarks

TBookmark TDataSet::GetBookmark() {
  TRecordBuffer buffer = ActiveBuffer();
  // The bookmark is empty whenever the active buffer holds no stored record: closed, inserting,
  // empty, no bookmark size, or a placeholder flag.
  if (!Active() || state_ == TDataSetState::dsInsert || IsEmpty() || BookmarkSize <= 0 ||
      GetBookmarkFlag(buffer) != TBookmarkFlag::bfCurrent)
    return {};
  TBookmark bookmark(static_cast<size_t>(BookmarkSize));
  GetBookmarkData(buffer, bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  // An empty bookmark is ignored; otherwise the target is shown centred, and Resync raises if it
  // cannot be read.
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync({TResyncModeItem::rmExact, TResyncModeItem::rmCenter});
  DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) { return 0; }

// --- Fields

TField* TDataSet::FindField(std::string_view name) const {
  // Matches names case-insensitively and returns the first field that matches.
  for (const auto& field : fields_) {
    if (os::equalsIgnoringCase(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseError("Field '" + std::string(name) + "' not found", this);
  return *field;
}

std::vector<TField*> TDataSet::GetFieldList(std::string_view fieldNames) const {
  std::vector<TField*> list;
  // Splits on ';' and skips empty names, so "A;;B;" yields A and B; an unknown name raises through
  // FieldByName.
  size_t start = 0;
  while (start <= fieldNames.size()) {
    size_t end = fieldNames.find(';', start);
    if (end == std::string_view::npos) end = fieldNames.size();
    const std::string_view name = fieldNames.substr(start, end - start);
    if (!name.empty()) list.push_back(&FieldByName(name));
    start = end + 1;
  }
  return list;
}

TField* TDataSet::AddField(std::unique_ptr<TField> field) {
  // Fields may be added only while closed; index_ is the field's position in fields_.
  CheckInactive();
  field->dataSet_ = this;
  field->index_ = FieldCount();
  fields_.push_back(std::move(field));
  return fields_.back().get();
}

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    std::unique_ptr<TField> field = fieldDefs_[i].CreateField();
    // Definitions that produce no field are skipped without leaving a gap in the indexes.
    if (!field) continue;
    field->dataSet_ = this;
    field->index_ = FieldCount();
    fields_.push_back(std::move(field));
  }
}

void TDataSet::BindFields(bool binding) {
  // Unbinding zeroes fieldNo_. Binding gives calculated fields fieldNo_ -1 and consecutive offsets
  // of DataSize() + 1 bytes each, so sizes 4 and 8 give offsets 0 and 5 and calcFieldsSize_ 14.
  // Other fields take FieldNo from the definition of the same name, and a missing one raises.
  calcFieldsSize_ = 0;
  for (const auto& field : fields_) {
    if (!binding) {
      field->fieldNo_ = 0;
      continue;
    }
    if (field->Calculated()) {
      field->fieldNo_ = -1;
      field->offset_ = calcFieldsSize_;
      calcFieldsSize_ += field->DataSize() + 1;
    } else {
      const TFieldDef* def = fieldDefs_.Find(field->FieldName());
      if (def == nullptr) DatabaseError("Field '" + field->FieldName() + "' not found", this);
      field->fieldNo_ = def->FieldNo;
    }
  }
}

void TDataSet::DestroyFields() { fields_.clear(); }

bool TDataSet::HasBlobFields() const {
  return std::any_of(fields_.begin(), fields_.end(), [](const auto& field) { return field->IsBlob(); });
}

bool TDataSet::GetFieldData(TField*, void*) { return false; }
void TDataSet::SetFieldData(TField*, const void*) {}

std::unique_ptr<TBlobStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
  return std::make_unique<TBlobStream>();
}

bool TDataSet::Locate(std::string_view, const Variant&, TLocateOptions) { return false; }

Variant TDataSet::Lookup(std::string_view, const Variant&, std::string_view) { return {}; }

// --- Calculated fields

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calcFieldsSize_ <= 0) return;
  // The temporary dsCalcFields state lets OnCalcFields write fields and is restored even if the
  // handler raises.
  const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  try {
    CalculateFields(buffer);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  // calcBuffer_ names the buffer being calculated while the handler runs.
  calcBuffer_ = buffer;
  ClearCalcFields(buffer);
  DoOnCalcFields();
}

void TDataSet::UpdateCalcFields() {
  // Skipped while entering key values, with AutoCalcFields off, or when no calculated fields
  // exist.
  if (state_ != TDataSetState::dsSetKey && AutoCalcFields && calcFieldsSize_ > 0) GetCalcFields(ActiveBuffer());
}

// --- States and events

void TDataSet::SetState(TDataSetState state) {
  // Each real state change clears modified_ and tells the sources.
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState state) noexcept {
  // Switches state without clearing modified_ or notifying; callers pass the returned state to
  // RestoreState.
  const TDataSetState saved = state_;
  state_ = state;
  return saved;
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  // For deFieldChange, info carries the changed field: a non-calculated change marks the record
  // modified and recalculates before sources hear of it, and the field's own Change runs last.
  TField* changed = event == TDataEvent::deFieldChange ? reinterpret_cast<TField*>(info) : nullptr;
  if (changed != nullptr) {
    if (!changed->Calculated()) modified_ = true;
    UpdateCalcFields();
  }
  const bool alwaysDelivered = event == TDataEvent::deUpdateRecord || event == TDataEvent::deCheckBrowseMode;
  // While controls are disabled only deUpdateRecord and deCheckBrowseMode get through; state
  // events are remembered apart, and all others collapse into one pending deDataSetChange.
  if (disableCount_ > 0 && !alwaysDelivered) {
    if (event == TDataEvent::deUpdateState) pendingStateEvent_ = true;
    else pendingChangeEvent_ = true;
  } else {
    // Delivery walks a copy, so the loop stays valid if dataSources_ changes meanwhile.
    const std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources) source->DataEvent(event, info);
  }
  if (changed != nullptr) changed->Change();
}

void TDataSet::EnableControls() {
  // Only the call that brings disableCount_ to zero sends the deferred events, state first; extra
  // calls at zero do nothing, and the flags are cleared before delivery.
  if (disableCount_ == 0 || --disableCount_ > 0) return;
  const bool state = pendingStateEvent_;
  const bool change = pendingChangeEvent_;
  pendingStateEvent_ = pendingChangeEvent_ = false;
  if (state) DataEvent(TDataEvent::deUpdateState, 0);
  if (change) DataEvent(TDataEvent::deDataSetChange, 0);
}

bool TDataSet::IsLinkedTo(TDataSource* source) {
  // Follows the chain of master sources upward; true on reaching this dataset, false at a source
  // with no dataset.
  while (source != nullptr) {
    TDataSet* dataSet = source->DataSet();
    if (dataSet == nullptr) break;
    if (dataSet == this) return true;
    source = dataSet->GetDataSource();
  }
  return false;
}

void TDataSet::DoBeforeOpen() { notify(BeforeOpen, *this); }
void TDataSet::DoAfterOpen() { notify(AfterOpen, *this); }
void TDataSet::DoBeforeClose() { notify(BeforeClose, *this); }
void TDataSet::DoAfterClose() { notify(AfterClose, *this); }
void TDataSet::DoBeforeInsert() { notify(BeforeInsert, *this); }
void TDataSet::DoAfterInsert() { notify(AfterInsert, *this); }
void TDataSet::DoBeforeEdit() { notify(BeforeEdit, *this); }
void TDataSet::DoAfterEdit() { notify(AfterEdit, *this); }
void TDataSet::DoBeforePost() { notify(BeforePost, *this); }
void TDataSet::DoAfterPost() { notify(AfterPost, *this); }
void TDataSet::DoBeforeCancel() { notify(BeforeCancel, *this); }
void TDataSet::DoAfterCancel() { notify(AfterCancel, *this); }
void TDataSet::DoBeforeDelete() { notify(BeforeDelete, *this); }
void TDataSet::DoAfterDelete() { notify(AfterDelete, *this); }
void TDataSet::DoBeforeScroll() { notify(BeforeScroll, *this); }
void TDataSet::DoAfterScroll() { notify(AfterScroll, *this); }
void TDataSet::DoBeforeRefresh() { notify(BeforeRefresh, *this); }
void TDataSet::DoAfterRefresh() { notify(AfterRefresh, *this); }
void TDataSet::DoOnCalcFields() { notify(OnCalcFields, *this); }
void TDataSet::DoOnNewRecord() { notify(OnNewRecord, *this); }

}  // namespace vcl
