// The one table interface of the SQL engine: every statement opens, reads,
// positions, filters, seeks and writes rows through TSQLBaseTable, whether
// the rows live in an engine work area or in memory. Beside it the field
// descriptor with the internal field type codes and the index descriptors.
// Field numbers are 0-based indexes into Fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "memory_index.h"
#include "sql_utils.h"

namespace mxesql {

class TTableStore;

// Internal field type codes.
enum : uint8_t {
  ftOther = 0,
  ftCharacter = 1,
  ftInteger = 2,
  ftLargeInt = 3,
  ftCurrency = 4,
  ftFloat = 5,
  ftLogical = 6,
  ftDate = 7,
  ftDateTime = 8,
  ftMemo = 9,
  ftBlob = 10,
  ftPicture = 11,
  ftMemoText = 12,
  ftGuid = 13,
};

struct TFieldInfo {
  std::string FieldName;
  int32_t Offset = 0;  // in RecordBuffer
  int32_t Width = 0;
  int32_t Decimals = 0;
  int32_t Size = 0;  // bytes a text read takes from the buffer
  uint8_t FieldType = ftOther;
  std::string FieldTypeLetter;
  bool Indexed = false;  // part of the key of the first unique engine index
};

class TIndexList;

struct TIndexItem {
  bool Active = false;
  bool Descending = false;
  bool Unique = false;
  bool RYO = false;
  bool HasParentIndex = false;
  int32_t IndexOrder = 0;  // engine order number, or the memory index number
  std::string TagName;
  std::string ForExpression;
  TIndexList* Owner = nullptr;
  bool IsMemory = false;
  std::vector<std::string> KeyFields;

  const std::string& KeyExpression() const { return keyExpression_; }
  // Stores the key upper-cased and cuts it at ';' into KeyFields (a last
  // name of one letter is a field like any other).
  void SetKeyExpression(const std::string& key);

 private:
  std::string keyExpression_;
};

class TIndexList {
 public:
  TIndexItem* Add();
  void Clear() { items_.clear(); }
  // Frees every item that stands for a memory index.
  void RemoveMemoryItems();
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TIndexItem* Items(int32_t i) const { return items_.at(static_cast<size_t>(i)).get(); }
  // The first item whose key equals `key` ignoring case; -1 when none.
  int32_t IndexOfKey(const std::string& key) const;

 private:
  std::vector<std::unique_ptr<TIndexItem>> items_;
};

class TSQLBaseTable : public IndexKeySource {
 public:
  TSQLBaseTable(TTableStore* database, bool readOnly, bool exclusive, const std::string& fileName);
  ~TSQLBaseTable() override;
  TSQLBaseTable(const TSQLBaseTable&) = delete;
  TSQLBaseTable& operator=(const TSQLBaseTable&) = delete;

  // Asks the database to open the file; stops when the table is already open.
  virtual void OpenTable(const std::string& fileName, int32_t mode);
  virtual void CloseTable();
  virtual uint8_t* GetRecordBuffer() { return RecordBuffer.data(); }
  virtual uint8_t* ClearRecordBuffer();
  virtual void InitRecordLayout(int32_t recordSize);
  virtual void FreeRecordLayout();
  virtual bool GetActive() { return Active; }
  virtual void SetActive(bool value);
  virtual void SetIndexOrder(int32_t order) { IndexOrder = order; }
  virtual std::unique_ptr<TMemoryIndexes> CreateMemoryIndexes() { return nullptr; }
  virtual int32_t GetRecNo() = 0;
  virtual void SetRecNo(int32_t recNo) = 0;
  virtual std::string ExtractTableName(const std::string& fileName) { return fileName; }
  virtual std::string ExtractTablePath(const std::string&) { return {}; }
  virtual std::string GetAlias() { return {}; }
  virtual std::string GetFieldDisplayName(int32_t i) = 0;
  virtual bool GetFieldIsReadOnly(int32_t i) = 0;
  virtual bool GetFieldIsHidden(int32_t i) = 0;
  virtual bool GetFieldIsRequired(int32_t i) = 0;
  virtual std::string GetFieldDefault(int32_t i) = 0;
  virtual double GetFieldNumericAttr(int32_t i) = 0;
  virtual bool GetFieldIsIdentity(int32_t i) = 0;
  virtual bool GetFieldIsIndexed(int32_t i) = 0;
  virtual std::string GetFieldDescription(int32_t i) = 0;
  virtual int32_t GetBlobSize(int32_t i) = 0;
  virtual std::string GetAsString(int32_t i) = 0;
  virtual void SetAsString(int32_t i, const std::string& text) = 0;
  virtual double GetAsDate(int32_t i) = 0;
  virtual void SetAsDate(int32_t i, double value) = 0;
  virtual int32_t GetAsInteger(int32_t i) = 0;
  virtual void SetAsInteger(int32_t i, int32_t value) = 0;
  virtual bool GetAsBoolean(int32_t i) = 0;
  virtual void SetAsBoolean(int32_t i, bool value) = 0;
  virtual std::string GetAsMemoText(int32_t i) = 0;
  virtual void SetAsBlob(int32_t i, const std::string& hexLiteral) = 0;
  virtual void SetAsMemo(int32_t i, const std::string& hexLiteral) = 0;
  // Copies a memo or blob field into `stream` (replacing its content).
  virtual void ReadBlob(int32_t i, std::string& stream) = 0;
  virtual void WriteBlob(int32_t i, const std::string& stream) = 0;
  // Writes bytes that are binary data, never text (a blob or picture value),
  // so that the field reads back as exactly these bytes.
  virtual void WriteBinary(int32_t i, const std::string& bytes) { WriteBlob(i, bytes); }
  virtual double GetAsDateTime(int32_t i) = 0;
  virtual void SetAsDateTime(int32_t i, double value) = 0;
  virtual int64_t GetAsCurrency(int32_t i) = 0;
  virtual void SetAsCurrency(int32_t i, int64_t value) = 0;
  virtual int64_t GetAsLargeInt(int32_t i) = 0;
  virtual void SetAsLargeInt(int32_t i, int64_t value) = 0;
  virtual double GetAsFloat(int32_t i) = 0;
  virtual void SetAsFloat(int32_t i, double value) = 0;
  virtual TGuid GetAsGuid(int32_t i) = 0;
  virtual void SetAsGuid(int32_t i, const TGuid& value) = 0;
  // Empties the field of the current record so that it reads as null where
  // its format can hold a blank; binary numbers become 0.
  virtual void ClearField(int32_t i) = 0;
  // Writes field `sourceField` of `source`'s current record into field `destField`.
  virtual void CopyFieldFrom(TSQLBaseTable* source, int32_t sourceField, int32_t destField) = 0;
  virtual int32_t GetBookmark() = 0;
  virtual void GotoBookmark(int32_t bookmark) = 0;
  virtual void FreeBookmark(int32_t bookmark) = 0;
  virtual bool BookmarkValid(int32_t bookmark) = 0;
  virtual bool IsFieldVisible(int32_t i) = 0;
  virtual bool GetIsNull(int32_t i) = 0;
  virtual std::string GetLastIdentity(int32_t field) = 0;
  virtual void RefreshRecordBuffer() = 0;
  // Finds or builds an index over the ';'-separated fields; `found` reports it.
  // `expectedSeeks` is how many seeks the caller is about to make, so that a
  // table can choose the index those seeks are cheapest through.
  virtual void UseIndexOn(const std::string& fieldList, bool activate, bool& found, int32_t expectedSeeks = 0) = 0;
  // The current record, reached by FindKey and moves after it, is the last
  // of its key in the seek's order: a further Next would leave the key. A
  // table that cannot tell cheaply says false.
  virtual bool LastOfSeekKey() { return false; }
  // Seeks the key made from `source`'s current record on its `fieldNames`.
  virtual bool FindKey(TSQLBaseTable* source, const std::vector<std::string>& fieldNames,
                       const std::vector<std::string>& keyExprs) = 0;
  // FindKey, where the caller has made the key text of `source`'s fields
  // already (IndexKeyText): a memory index seeks that text as it is.
  virtual bool FindKeyText(const std::string&, TSQLBaseTable* source, const std::vector<std::string>& fieldNames,
                           const std::vector<std::string>& keyExprs) {
    return FindKey(source, fieldNames, keyExprs);
  }
  virtual void ClearRange(bool flag) = 0;
  virtual void ApplyRange(TSQLBaseTable* partner, const std::string& ownFields, bool& ok,
                          const std::string& partnerFields) = 0;
  // Hands a WHERE condition in the engine's syntax to the table; `ok` reports
  // whether it is now in force.
  virtual void ApplyWhereFilter(const std::string& exprText, bool noApply, bool& ok) = 0;
  virtual void CancelWhereFilter(bool clearFilterOnly) = 0;
  // RecordCount as the table's filter lets records through now. A table
  // counts only when a join plan asks, not on every activation and filter.
  virtual void RefreshRecordCount() {}
  virtual void First() = 0;
  virtual void Last() = 0;
  virtual void Next() = 0;
  virtual void Prior() = 0;
  virtual bool Bof() = 0;
  virtual bool Eof() = 0;
  virtual void GotoRecNo(int32_t recNo) = 0;
  virtual void AppendRecord() = 0;
  // Locks the current record for a change; raises when another holds it.
  virtual void LockRecord() = 0;
  // Writes the current record and releases it; raises when the write failed.
  virtual void PostRecord() = 0;
  // Deletes the current record and moves to the next one; raises, without
  // moving, when the record cannot be locked.
  virtual void DeleteRecord() = 0;
  // Locks record `recNo` for a change and goes there: its values are read
  // as the lock finds them. Raises when another holds it.
  virtual void LockRecordAt(int32_t recNo) {
    GotoRecNo(recNo);
    LockRecord();
  }
  // True when the current record is deleted while deleted records are
  // hidden: it is no longer among the rows.
  virtual bool HiddenByDeletion() { return false; }
  // Deletes the current record, which LockRecordAt may hold, and releases it.
  virtual void DeleteLockedRecord() { DeleteRecord(); }
  // Holds the whole table for a statement that changes its records as it
  // walks them in their natural order, when no other user holds a lock on it
  // now. Under it nobody else changes a record, so what the walk reads stays
  // true and the changes may reach the file together. False: the table is
  // not held, and the statement locks record by record.
  virtual bool LockTableForChanges() { return false; }
  // Releases the table; raises when the changes it let wait could not be
  // written (the table is released all the same).
  virtual void UnlockTable() {}
  // The records appended from now on land as one: EndAppends(true) keeps
  // them, and raises, having taken them back, when what the table let wait
  // could not be written; EndAppends(false) takes back every one (a
  // statement that failed on its way). A table that cannot take records
  // back keeps them.
  virtual void BeginAppends() {}
  virtual void EndAppends(bool /*keep*/) {}
  virtual int32_t GetMaxMemoWidth() = 0;

  int32_t FieldCount() const { return static_cast<int32_t>(Fields.size()); }
  const TFieldInfo& FieldInfo(int32_t i) const { return *Fields.at(static_cast<size_t>(i)); }
  uint8_t* FieldBuffer(int32_t i) { return RecordBuffer.data() + FieldInfo(i).Offset; }
  const std::string& GetFieldName(int32_t i) const { return FieldInfo(i).FieldName; }
  int32_t GetFieldOffset(int32_t i) const { return FieldInfo(i).Offset; }
  int32_t GetFieldSize(int32_t i) const { return FieldInfo(i).Size; }
  // 0 and the empty text for an index outside the fields.
  // Asked for every value of every row: kept inline.
  uint8_t GetFieldType(int32_t i) const {
    return i >= 0 && i < FieldCount() ? Fields[static_cast<size_t>(i)]->FieldType : uint8_t{0};
  }
  std::string GetFieldTypeLetter(int32_t i) const;
  // The first field named `name` ignoring case; -1 when none.
  int32_t IndexOfField(const std::string& name) const;
  void RefreshBuffer();
  void AddFieldInfo(std::unique_ptr<TFieldInfo> info);
  // Stored only when it differs and the table is not active.
  void SetCommitLevel(uint8_t value);
  void SetTranslate(bool value) { Translate = value; }
  void SetIndexTagName(const std::string& value) { IndexTagName = value; }
  void SetFilterText(const std::string& value) { FilterText = value; }
  void SetTableType(uint8_t value) { TableType = value; }

  // The field reads that index keys are built from.
  int32_t KeyFieldNumber(const std::string& field) const override { return IndexOfField(field); }
  char KeyFieldType(int32_t field) override;
  std::string KeyAsString(int32_t field) override;
  double KeyAsFloat(int32_t field) override { return GetAsFloat(field); }
  int32_t KeyAsInteger(int32_t field) override { return GetAsInteger(field); }
  int64_t KeyAsLargeInt(int32_t field) override { return GetAsLargeInt(field); }
  int64_t KeyAsCurrency(int32_t field) override { return GetAsCurrency(field); }
  double KeyAsDateTime(int32_t field) override { return GetAsDateTime(field); }
  TGuid KeyAsGuid(int32_t field) override { return GetAsGuid(field); }

  bool Active = false;
  int32_t RecordCount = 0;
  std::unique_ptr<TMemoryIndexes> MemoryIndexes;
  TIndexList IndexList;
  int32_t WorkArea = 0;
  TTableStore* Database;
  std::string TableName;
  std::string TablePath;
  std::string Password;
  std::vector<std::string> ExtraIndexes;
  std::vector<std::unique_ptr<TFieldInfo>> Fields;
  uint8_t CommitLevel = 2;
  bool ReadOnly;
  bool Exclusive;
  bool Translate = false;
  std::vector<uint8_t> RecordBuffer;
  int32_t RecordSize = 0;
  bool QueryFilterActive = false;
  bool BufferLoaded = false;
  // Counts the loads of RecordBuffer, so that values decoded from one image
  // are known to belong to it.
  uint64_t BufferGeneration = 1;
  std::string IndexTagName;
  std::string FilterText;
  int32_t IndexOrder = 0;
  uint8_t TableType = 0;

 protected:
  // Completes construction: names from the file name and the memory-index
  // list (which each implementation must provide).
  void Initialize(const std::string& fileName);
};

}  // namespace mxesql
