// The dataset base: one cursor over records, seen through a ring of record
// buffers. The base keeps the states (inactive, browse, edit, insert, set
// key, calculating, filtering ...), moves the ring as the cursor moves
// (First, Last, MoveBy, Resync), runs editing (Edit, Insert, Append, Post,
// Cancel, Delete) with its before/after events, calculates calculated
// fields, and tells its data sources about every change.
//
// A dataset kind fills in the record-buffer interface below: it allocates
// buffers of its own layout, reads the current, next or prior record into a
// buffer (GetRecord), keeps a bookmark and a bookmark flag in each buffer,
// positions its cursor (InternalFirst, InternalLast, InternalSetToRecord,
// InternalGotoBookmark), copies field values in their native forms
// (GetFieldData, SetFieldData) and stores records (InternalPost,
// InternalDelete). A kind must Close() in its own destructor: the base's
// destructor can no longer reach the kind's slots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/component.h"
#include "vcl/enum_set.h"
#include "vcl/exceptions.h"
#include "vcl/field_defs.h"
#include "vcl/fields.h"
#include "vcl/streams.h"
#include "vcl/variant.h"

namespace vcl {

class TDataSource;
class TDataLink;

enum class TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,  // calculated fields are being computed on CalcBuffer()
  dsFilter,      // OnFilterRecord is judging a record
  dsNewValue,
  dsOldValue,
  dsOpening
};

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
// Where a buffer stands: on a record, before the first or after the last
// record, or on a record being inserted.
enum class TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum class TResyncModeItem { rmExact, rmCenter };
using TResyncMode = TEnumSet<TResyncModeItem>;

enum class TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TEnumSet<TLocateOption>;

enum class TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  deFocusControl
};

enum class TDataAction { daFail, daAbort, daRetry };
enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

using TRecordBuffer = uint8_t*;
using TBookmark = std::vector<uint8_t>;

class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

// A blob's bytes while a field reads or writes them. A kind's stream stores
// what was written when it is finished: Finish() reports failures; a kind's
// destructor calls FinishQuietly(), which cannot report them.
class TBlobStream : public TMemoryStream {
 public:
  void Finish();

 protected:
  // Stores the written bytes; called once, by Finish().
  virtual void FinishWriting() {}
  void FinishQuietly() noexcept;

 private:
  bool finished_ = false;
};

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // --- Opening and closing
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const noexcept { return state_ != TDataSetState::dsInactive && state_ != TDataSetState::dsOpening; }
  virtual void SetActive(bool value);
  TDataSetState State() const noexcept { return state_; }

  // --- Moving
  void First();
  void Last();
  virtual void Next() { MoveBy(1); }
  virtual void Prior() { MoveBy(-1); }
  // Moves by up to `distance` records; the number moved.
  virtual int MoveBy(int distance);
  virtual bool Bof() { return bof_; }
  virtual bool Eof() { return eof_; }
  bool IsEmpty() const noexcept { return activeRecord_ >= recordCount_; }
  int RecordCount() { return GetRecordCount(); }
  int RecNo() { return GetRecNo(); }
  virtual void SetRecNo(int) {}
  // Re-reads the buffers around the cursor.
  virtual void Resync(TResyncMode mode);
  void Refresh();

  // --- Editing
  void Edit();
  void Insert();
  void Append();
  void Post();
  virtual void Cancel();
  virtual void Delete();
  // Posts or cancels an edit in progress, after asking the data links.
  void CheckBrowseMode();
  // Has the data links put their pending values into the fields.
  void UpdateRecord();
  bool Modified() const noexcept { return modified_; }
  bool CanModify() { return GetCanModify(); }

  // Puts the kind's cursor on the active record, and forgets where it is.
  void UpdateCursorPos();
  void CursorPosChanged() noexcept { currentRecord_ = -1; }

  // --- Bookmarks
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark) { return !bookmark.empty(); }
  // <0, 0 or >0 in cursor order; the base cannot tell and answers 0.
  virtual int CompareBookmarks(const TBookmark& first, const TBookmark& second);

  // --- Fields
  TFieldDefs& FieldDefs() noexcept { return fieldDefs_; }
  int FieldCount() const noexcept { return int(fields_.size()); }
  TField* Fields(int index) const { return fields_.at(size_t(index)).get(); }
  TField* FindField(std::string_view name) const;
  // Throws EDatabaseError "Field 'NAME' not found".
  TField& FieldByName(std::string_view name) const;
  // The fields named in a ';'-separated list, in its order.
  std::vector<TField*> GetFieldList(std::string_view fieldNames) const;
  // Adds a persistent field (before opening); the dataset owns it.
  TField* AddField(std::unique_ptr<TField> field);
  // True while the fields were made from the field definitions at the open.
  bool DefaultFields() const noexcept { return defaultFields_; }
  // Has the kind describe its fields (FieldDefs) without opening.
  void InitFieldDefs();

  // Native field values of the active record (see fields.h).
  virtual bool GetFieldData(TField* field, void* buffer);
  virtual void SetFieldData(TField* field, const void* buffer);
  virtual std::unique_ptr<TBlobStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

  // --- Filtering and searching
  bool Filtered() const noexcept { return filtered_; }
  virtual void SetFiltered(bool value) { filtered_ = value; }
  const std::string& Filter() const noexcept { return filterText_; }
  virtual void SetFilterText(std::string text) { filterText_ = std::move(text); }
  virtual bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
  virtual Variant Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields);

  // --- Data sources and controls
  void DisableControls() noexcept { ++disableCount_; }
  void EnableControls();
  bool ControlsDisabled() const noexcept { return disableCount_ > 0; }
  // The data source this dataset follows as a detail (none by default).
  virtual TDataSource* GetDataSource() { return nullptr; }
  // True when `source` leads back to this dataset through master links.
  bool IsLinkedTo(TDataSource* source);
  // The record buffers the data links show.
  TRecordBuffer ActiveBuffer() const;
  int ActiveRecord() const noexcept { return activeRecord_; }
  int BufferCount() const noexcept { return bufferCount_; }
  int BufferedRecordCount() const noexcept { return recordCount_; }

  bool AutoCalcFields = true;

  // --- Events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;
  TFilterRecordEvent OnFilterRecord;

 protected:
  // --- The record-buffer interface of a dataset kind
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual int GetRecordSize() { return 0; }
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalGotoBookmark(const void* bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalPost() {}
  virtual void InternalDelete() {}
  virtual void InternalAddRecord(TRecordBuffer, bool) {}
  virtual void InternalCancel() {}
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalRefresh() {}
  virtual bool GetCanModify() { return true; }
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual bool IsSequenced() { return true; }
  virtual void ClearCalcFields(TRecordBuffer) {}
  virtual void ClearBuffers();
  virtual void UpdateIndexDefs() {}

  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoOnCalcFields();
  virtual void DoOnNewRecord();

  // Tells the data sources (and through them the links) of an event.
  virtual void DataEvent(TDataEvent event, intptr_t info);

  // --- Helpers for kinds
  void SetState(TDataSetState state);
  // Switches the state for a moment (calculating, filtering); returns the
  // state to give back to RestoreState.
  TDataSetState SetTempState(TDataSetState state) noexcept;
  void RestoreState(TDataSetState state) noexcept { state_ = state; }
  void CheckActive() const;
  void CheckInactive() const;
  void SetModified(bool value) noexcept { modified_ = value; }
  // Calculates the calculated fields of `buffer` (in the calculating state).
  void GetCalcFields(TRecordBuffer buffer);
  int CalcFieldsSize() const noexcept { return calcFieldsSize_; }
  // The buffer calculated fields are being computed on.
  TRecordBuffer CalcBuffer() const noexcept { return calcBuffer_; }
  // A spare buffer that no data link shows.
  TRecordBuffer TempBuffer() const { return buffers_.at(size_t(recordCount_)); }
  // Makes a field per field definition (the default fields).
  void CreateFields();
  // Gives data fields their field numbers and calculated fields their slots.
  void BindFields(bool binding);
  void DestroyFields();
  bool HasBlobFields() const;

  int BookmarkSize = 0;

 private:
  friend class TDataSource;
  friend class TDataLink;
  friend class TFieldDefs;
  friend class TIndexDefs;

  void OpenCursor();
  void CloseCursor();
  void SetBufferCount(int count);
  void UpdateBufferCount();
  void MoveBuffer(int from, int to);
  void ActivateBuffers();
  void SetCurrentRecord(int index);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  // Runs InternalFirst or InternalLast for First or Last, then clears the buffers.
  void PositionForMove(void (TDataSet::*position)());
  // After First or Last raised with the buffers cleared: back to the record
  // shown before (`shown`, its bookmark) where it can still be read.
  void ReturnAfterFailedMove(const TBookmark& shown) noexcept;
  void InitRecord(TRecordBuffer buffer);
  void BeginInsertAppend();
  void EndInsertAppend();
  void CalculateFields(TRecordBuffer buffer);
  void UpdateCalcFields();
  void CheckOperation(void (TDataSet::*operation)(), TDataSetErrorEvent& handler);
  std::vector<TDataLink*> AllDataLinks() const;

  TDataSetState state_ = TDataSetState::dsInactive;
  TFieldDefs fieldDefs_{this};
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<TDataSource*> dataSources_;
  std::vector<TRecordBuffer> buffers_;
  int bufferCount_ = 0;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool defaultFields_ = false;
  bool internalOpenComplete_ = false;
  bool filtered_ = false;
  std::string filterText_;
  int calcFieldsSize_ = 0;
  TRecordBuffer calcBuffer_ = nullptr;
  int disableCount_ = 0;
  bool pendingStateEvent_ = false;
  bool pendingChangeEvent_ = false;
};

}  // namespace vcl
