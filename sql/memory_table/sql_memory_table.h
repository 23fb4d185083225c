// A read-only table over the rows of a finished result set: the rows are
// copied once when the table is made active and read like the rows of any
// other table (a subquery in a FROM list is read through it). Writes, locks
// and deletes do nothing. Record numbers and bookmarks are 0-based row indexes.
// The table either reads a result set that outlives it or owns the one it was
// given, so that it stays readable after the statement that made the rows.
#pragma once

#include <cstring>
#include <memory>

#include "result_set.h"
#include "sql_base_table.h"

namespace mxesql {

class TSQLMemoryTable : public TSQLBaseTable {
 public:
  TSQLMemoryTable(TTableStore* database, const std::string& tableName, TResultSet* resultSet);
  TSQLMemoryTable(TTableStore* database, const std::string& tableName, std::unique_ptr<TResultSet> resultSet);
  ~TSQLMemoryTable() override;

  void CloseTable() override;
  uint8_t* GetRecordBuffer() override;
  void InitRecordLayout(int32_t recordSize) override;
  void SetActive(bool value) override;
  void SetIndexOrder(int32_t) override {}
  std::unique_ptr<TMemoryIndexes> CreateMemoryIndexes() override { return std::make_unique<TMemoryIndexes>(this); }
  int32_t GetRecNo() override { return CurrentRow; }
  void SetRecNo(int32_t recNo) override { CurrentRow = recNo; }
  std::string GetFieldDisplayName(int32_t) override { return {}; }
  bool GetFieldIsReadOnly(int32_t) override { return true; }
  bool GetFieldIsHidden(int32_t) override { return false; }
  bool GetFieldIsRequired(int32_t) override { return false; }
  std::string GetFieldDefault(int32_t) override { return {}; }
  double GetFieldNumericAttr(int32_t) override { return 0; }
  bool GetFieldIsIdentity(int32_t) override { return false; }
  bool GetFieldIsIndexed(int32_t) override { return false; }
  std::string GetFieldDescription(int32_t) override { return {}; }
  int32_t GetBlobSize(int32_t) override { return 0; }
  std::string GetAsString(int32_t i) override;
  void SetAsString(int32_t, const std::string&) override {}
  double GetAsDate(int32_t i) override { return value<double>(i); }
  void SetAsDate(int32_t, double) override {}
  int32_t GetAsInteger(int32_t i) override { return value<int32_t>(i); }
  void SetAsInteger(int32_t, int32_t) override {}
  bool GetAsBoolean(int32_t i) override { return value<int16_t>(i) != 0; }
  void SetAsBoolean(int32_t, bool) override {}
  std::string GetAsMemoText(int32_t) override { return {}; }
  void SetAsBlob(int32_t, const std::string&) override {}
  void SetAsMemo(int32_t, const std::string&) override {}
  void ReadBlob(int32_t, std::string&) override {}
  void WriteBlob(int32_t, const std::string&) override {}
  double GetAsDateTime(int32_t i) override { return value<double>(i); }
  void SetAsDateTime(int32_t, double) override {}
  int64_t GetAsCurrency(int32_t i) override { return value<int64_t>(i); }
  void SetAsCurrency(int32_t, int64_t) override {}
  int64_t GetAsLargeInt(int32_t i) override { return value<int64_t>(i); }
  void SetAsLargeInt(int32_t, int64_t) override {}
  double GetAsFloat(int32_t i) override;
  void SetAsFloat(int32_t, double) override {}
  TGuid GetAsGuid(int32_t i) override;
  void SetAsGuid(int32_t, const TGuid&) override {}
  void ClearField(int32_t) override {}
  void CopyFieldFrom(TSQLBaseTable*, int32_t, int32_t) override {}
  int32_t GetBookmark() override { return CurrentRow; }
  void GotoBookmark(int32_t bookmark) override { CurrentRow = bookmark; }
  void FreeBookmark(int32_t) override {}
  bool BookmarkValid(int32_t) override { return true; }
  bool IsFieldVisible(int32_t) override { return true; }
  bool GetIsNull(int32_t) override { return false; }
  std::string GetLastIdentity(int32_t) override { return {}; }
  void RefreshRecordBuffer() override { RefreshBuffer(); }
  void UseIndexOn(const std::string&, bool, bool&, int32_t) override {}
  bool FindKey(TSQLBaseTable*, const std::vector<std::string>&, const std::vector<std::string>&) override {
    return false;
  }
  void ClearRange(bool) override {}
  void ApplyRange(TSQLBaseTable*, const std::string&, bool&, const std::string&) override {}
  void ApplyWhereFilter(const std::string&, bool, bool& ok) override { ok = false; }
  void CancelWhereFilter(bool) override {}
  void First() override;
  void Last() override;
  void Next() override;
  void Prior() override;
  bool Bof() override { return BofFlag; }
  bool Eof() override;
  void GotoRecNo(int32_t recNo) override { CurrentRow = recNo; }
  void AppendRecord() override;
  void LockRecord() override {}
  void PostRecord() override {}
  void DeleteRecord() override {}
  int32_t GetMaxMemoWidth() override { return 240; }

  TResultSet* ResultSet;
  int32_t CurrentRow = 0;
  bool BofFlag = false;
  bool EofFlag = false;
  std::vector<std::unique_ptr<uint8_t[]>> Rows;

 private:
  std::unique_ptr<TResultSet> ownedResultSet_;
  // The value bytes of field i in the current row; null without a row.
  const uint8_t* valueAt(int32_t i) const;
  template <typename T>
  T value(int32_t i) const {
    T v{};
    if (const uint8_t* p = valueAt(i)) std::memcpy(&v, p, sizeof v);
    return v;
  }
};

}  // namespace mxesql
