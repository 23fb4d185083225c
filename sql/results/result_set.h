// The rows a SELECT produces, kept in memory: fixed-size row blocks of the
// source tables' bookmarks followed, per column, by a 16-bit null flag and
// the value; a text's value is the address of the text, which the result set
// keeps apart, whole and as long as it is. Rows are appended, filled through
// the columns, reordered by a sort list and deleted while a statement runs; a
// cursor (RecNo, 1-based) then reads them. Reordering moves row pointers,
// never row contents; rows and texts are carved from large blocks, and a
// dropped row's bytes serve the next appended row, so a row costs no
// allocation of its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "result_field.h"
#include "row_arena.h"

namespace mxesql {

class TqvSortList;
struct TTableItem;

class TResultSet {
 public:
  // `sourceTables`: the tables whose positions each row remembers (not owned).
  explicit TResultSet(std::vector<TSQLBaseTable*> sourceTables);
  virtual ~TResultSet();
  TResultSet(const TResultSet&) = delete;
  TResultSet& operator=(const TResultSet&) = delete;

  virtual bool GetFieldData(int32_t column, void* buffer) = 0;
  // The current row's stored bytes of a column's value (one of Fields),
  // read in place; null when the value is null or no row is current.
  virtual const uint8_t* StoredValue(const TqvField& field) = 0;
  // Marks the current row's value of a column (one of Fields) present and
  // returns its bytes (the column's DataSize) to be written in place; null
  // without a row.
  virtual uint8_t* ValueToWrite(const TqvField& field) = 0;
  virtual void SetFieldData(int32_t column, const void* buffer) = 0;
  // Writes the text of a string column's value in the current row: cut to
  // the column's TextLimit, else whole; the column's width grows to it.
  // Nothing without a current row.
  virtual void StoreText(TqvField& field, std::string_view text) = 0;
  // The text of a string column's stored value (see StoredValue), and where
  // the result set keeps it (TextArena's form; null for the empty text),
  // which stays there while the rows are not cleared.
  static std::string_view TextIn(const uint8_t* value) { return TextArena::Text(KeptTextIn(value)); }
  static const uint8_t* KeptTextIn(const uint8_t* value) {
    const uint8_t* kept;
    std::memcpy(&kept, value, sizeof kept);
    return kept;
  }
  virtual bool GetIsNull(int32_t column) = 0;
  virtual int32_t GetRecordCount() const = 0;
  virtual void SetNull(int32_t column) = 0;
  // Rows in the order of the sort list's source numbers (1-based rows).
  virtual void SortRows(TqvSortList& sortList) = 0;
  virtual void ClearRows() = 0;
  // The current row, or null when RecNo is not within 1 .. count.
  virtual uint8_t* GetActiveRow() = 0;
  // Appends a zero-filled row, makes it current and returns the count.
  virtual int32_t AppendRow() = 0;
  virtual void DeleteRow() = 0;
  virtual void Clear();
  virtual void SetRowRecNo(int32_t recNo) = 0;
  virtual int32_t GetRowRecNo() = 0;
  virtual void FreeRowBookmark() = 0;
  virtual void GotoRowSources() = 0;
  virtual void SaveRowSources() = 0;
  virtual void ClearRowSources() = 0;

  int32_t GetRecNo() const { return RecNo; }
  // Raises 523 outside 1 .. count; nothing when n is the current row.
  void SetRecNo(int32_t n);
  TqvField* FindField(const std::string& name) const { return Fields.FindField(name); }
  // Adds a column (see the column's fields for the arguments' meaning).
  TqvField* AddField(const std::string& name, const std::string& searchName, bool isInternal, int16_t castSize,
                     int16_t castType, bool isHidden, int32_t sourceFieldIndex, TSQLBaseTable* sourceTable,
                     const TTableItem* tableItem, int32_t size, uint8_t dataType);

  TqvFields Fields;
  int32_t RecNo = -1;
  int32_t RowSize = 0;
  int32_t BookmarkSize = 0;
  TSQLBaseTable* BookmarkTable = nullptr;
  std::vector<TSQLBaseTable*> SourceTables;
  TSQLBaseTable* MainTable = nullptr;  // the statement's first table
  bool HasSourceRecords = true;        // rows carry record positions of the tables
};

class TMemResultSet final : public TResultSet {
 public:
  using TResultSet::TResultSet;
  ~TMemResultSet() override;

  bool GetFieldData(int32_t column, void* buffer) override;
  const uint8_t* StoredValue(const TqvField& field) override {
    const uint8_t* row = GetActiveRow();
    if (row == nullptr) return nullptr;
    int16_t flag = 0;
    std::memcpy(&flag, row + field.RowOffset, sizeof flag);
    return flag == 0 ? nullptr : row + field.RowOffset + 2;
  }
  // Inline: a scan writes every value of every row it produces here.
  uint8_t* ValueToWrite(const TqvField& field) override {
    uint8_t* row = GetActiveRow();
    if (row == nullptr) return nullptr;
    const int16_t present = -1;
    std::memcpy(row + field.RowOffset, &present, sizeof present);
    return row + field.RowOffset + 2;
  }
  void SetFieldData(int32_t column, const void* buffer) override;
  void StoreText(TqvField& field, std::string_view text) override;
  bool GetIsNull(int32_t column) override;
  int32_t GetRecordCount() const override { return static_cast<int32_t>(Rows.size()); }
  void SetNull(int32_t column) override;
  void SortRows(TqvSortList& sortList) override;
  void ClearRows() override;
  uint8_t* GetActiveRow() override {
    if (RecNo < 1 || RecNo > GetRecordCount()) return nullptr;
    return Rows[static_cast<size_t>(RecNo - 1)];
  }
  int32_t AppendRow() override;
  void DeleteRow() override;
  void Clear() override;
  void SetRowRecNo(int32_t recNo) override;
  int32_t GetRowRecNo() override;
  void FreeRowBookmark() override;
  void GotoRowSources() override;
  void SaveRowSources() override;
  void ClearRowSources() override;

  // Row n (1-based) without moving the cursor; null outside the rows.
  const uint8_t* RowAt(int32_t n) const;
  // Whether every value a 64-bit integer column holds lies within 32 bits,
  // as SettleLayout found it.
  bool LargeIntsFitInteger(const TqvField& field) const { return !field.HoldsWideValues; }
  // Decides what the rows as they stand tell of each column's layout (a
  // 64-bit column whose values all fit 32 bits): once, when the result is
  // complete, so that a reader of its rows pays for no scan of them.
  void SettleLayout();
  // Appends a copy of row n (1-based) of `from`, whose columns are laid out
  // as these are, and makes it current; its texts are kept here too.
  void AppendCopyOf(const TMemResultSet& from, int32_t n);
  // Keeps the listed rows (1-based, each at most once) in the listed order
  // and drops the others, in one pass however many go; no row is current.
  void KeepRows(const std::vector<int32_t>& rows);

  std::vector<uint8_t*> Rows;

 private:
  RowArena arena_;  // the rows and their texts
  // Where the texts of the row appended last begin, while no text of
  // another row came after them: a row dropped as soon as it was made (a
  // row that joins a group, one TOP passes over) gives its texts back.
  RowArena::Mark lastRowTexts_;
  bool textsOfLastRowOnly_ = false;
};

}  // namespace mxesql
