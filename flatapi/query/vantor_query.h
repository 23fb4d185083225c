// TVantorQuery: an SQL query that is a dataset. It prepares and opens a
// statement through a connection's SQL steps, which run in the SQL engine
// libmxesql7.so in this process (local access) or on the database server
// (server access); it reads the result's structure, keeps one cache entry per
// result row and fetches rows in blocks as the cursor reaches them, and runs
// statements that return no rows. Edits change only the row cache.
//
// A local query finds its folder and engine settings as the program's other
// data-access components do: a database component whose alias is its
// DatabaseName, and the first environment component. The SQL engine is
// loaded quietly from the folder of this library; a missing engine is a
// failure of the call, never a message or the end of the program.
// Every answer is checked against the record size before a byte of it is read.
//
// A query registers with the connection it is given as one of the datasets
// that use it, so that the connection closes it and lets go of it when the
// connection is freed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/vn_common.h"
#include "params/params.h"
#include "query/query_error.h"
#include "query/result_layout.h"
#include "query/table_list.h"
#include "server_api/connection_user.h"
#include "vantor_connection.h"
#include "vcl/dataset.h"
#include "vcl/string_list.h"

namespace vantor {
class TVantorDatabaseBase;
}

namespace flatapi {

class TVantorQuery : public vcl::TDataSet, public vantor::TVantorConnectionUser {
 public:
  using TAccessMethod = vantor::vncommon::TAccessMethod;
  using TVantorCommitLevel = vantor::vncommon::TVantorCommitLevel;

  static constexpr char kVersion[] = "7.0.14.0";

  explicit TVantorQuery(vcl::TComponent* owner = nullptr);
  ~TVantorQuery() override;

  // --- What the connection asks of the datasets that use it.
  bool Active() const noexcept override { return vcl::TDataSet::Active(); }
  void Open() override { vcl::TDataSet::Open(); }
  void Close() override { vcl::TDataSet::Close(); }
  bool IsTable() const override { return false; }
  // Leaves the connection that is being freed, also while open.
  void UnlinkConnection() override;

  // --- Properties
  TAccessMethod AccessMethod() const noexcept { return accessMethod_; }
  // Refused on an active query ("Cannot change data access method while table is open").
  void SetAccessMethod(TAccessMethod method);
  const std::string& DatabaseName() const noexcept { return databaseName_; }
  // Also the connection's database name and, locally, its SQL data folder.
  void SetDatabaseName(const std::string& name);
  // The connection of server access (not owned); null for none. The query
  // leaves the dataset list of the one it had and joins that of the new one.
  // Refused while a statement is open or prepared ("Cannot perform this
  // operation on an open table").
  vantor::TVantorConnection* VantorConnection() const noexcept { return connection_; }
  void SetVantorConnection(vantor::TVantorConnection* connection);
  int32_t FetchCount() const noexcept { return fetchCount_; }
  // A count below 1 is kept as 1.
  void SetFetchCount(int32_t count);
  uint8_t TableType() const noexcept { return tableType_; }
  void SetTableType(uint8_t tableType) noexcept { tableType_ = tableType; }
  TVantorTableList& TableList() noexcept { return tableList_; }
  TParams& Params() noexcept { return params_; }
  vcl::TStringList& SQL() noexcept { return sql_; }
  // The statement: the lines of SQL joined by CR LF.
  std::string SQLText() const { return joinLines(sql_); }
  std::string Version() const;
  // Copies the database name into the connection's, as after loading a form.
  void Loaded() override;

  TVantorCommitLevel CommitLevel = TVantorCommitLevel::clNormal;
  std::string DateFormat = "m/d/yyyy";
  bool SetDeleted = true;
  std::string Password;
  bool OEMTranslate = false;
  bool ReadOnly = false;

  // --- Statements
  // Runs a statement that returns no rows; prepares it for this call when
  // it is not prepared. Throws EVantorQueryError with the engine's text.
  void ExecSQL();
  int32_t OpenHandle() const noexcept { return openHandle_; }
  int32_t RecordSize() const noexcept { return recordSize_; }
  // The text of the last failure of a step (after a successful ExecSQL the
  // engine's count of changed rows).
  const std::string& LastErrorText() const noexcept { return lastError_; }

  // --- The result's structure, from 1.
  int32_t ResultFieldCount() const noexcept { return int32_t(columns_.size()); }
  const ResultColumn& Column(int32_t field) const { return columns_.at(size_t(field - 1)); }

  // --- The dataset
  bool GetFieldData(vcl::TField* field, void* buffer) override;
  void SetFieldData(vcl::TField* field, const void* buffer) override;
  // Reads the blob of a memo, blob or picture column of the current row.
  std::unique_ptr<vcl::TBlobStream> CreateBlobStream(vcl::TField* field, vcl::TBlobStreamMode mode) override;
  bool Locate(std::string_view keyFields, const vcl::Variant& keyValues, vcl::TLocateOptions options) override;
  void SetRecNo(int row) override;
  int CompareBookmarks(const vcl::TBookmark& first, const vcl::TBookmark& second) override;
  bool BookmarkValid(const vcl::TBookmark& bookmark) override;

 protected:
  vcl::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(vcl::TRecordBuffer& buffer) override;
  vcl::TGetResult GetRecord(vcl::TRecordBuffer buffer, vcl::TGetMode mode, bool doCheck) override;
  int GetRecordSize() override { return recordSize_; }
  void InternalInitRecord(vcl::TRecordBuffer buffer) override;
  void GetBookmarkData(vcl::TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(vcl::TRecordBuffer buffer, const void* data) override;
  vcl::TBookmarkFlag GetBookmarkFlag(vcl::TRecordBuffer buffer) override;
  void SetBookmarkFlag(vcl::TRecordBuffer buffer, vcl::TBookmarkFlag flag) override;
  void InternalFirst() override { currentRow_ = -1; }
  void InternalLast() override { currentRow_ = int64_t(rowCount_) + 1; }
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(vcl::TRecordBuffer buffer) override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() override { return open_; }
  void InternalPost() override;
  void InternalDelete() override;
  bool GetCanModify() override { return !ReadOnly; }
  int GetRecordCount() override;
  int GetRecNo() override;
  void ClearCalcFields(vcl::TRecordBuffer buffer) override;

 private:
  // One cached row: the record as the engine delivers it and its number there.
  struct Row {
    int32_t serverRecNo = 0;
    std::vector<uint8_t> record;
  };

  // Keeps `text` as the last error and raises it.
  [[noreturn]] void Fail(const std::string& text);
  // Leaves the dataset list of the connection and forgets it.
  void leaveConnection() noexcept;
  // The connection the steps go through: the one assigned, or (local access
  // only) the query's own.
  vantor::TVantorSqlRequests& Connection();
  void CheckConnection();
  void LoadSqlEngine();
  // The folder of a local statement: the DatabaseName when it is a path,
  // else the folder of `database` (the component of that alias), else the
  // current folder.
  std::string ResolveDataPath(const vantor::TVantorDatabaseBase* database) const;
  // Century, deleted records and memo block size of the program's first
  // environment component, when it has one.
  void TakeEnvironmentSettings();
  std::vector<vantor::SqlParam> ParamsForConnection() const;
  // Prepares the statement; returns its handle (raises when there is none).
  int32_t Prepare();
  void PrepareAndOpen();
  void ReleaseStatement(int32_t& handle) noexcept;

  // The row, fetched with the rows after it when it is not cached yet.
  const Row& FetchRow(int32_t row);
  void StoreRows(vcl::TMemoryStream& block, int32_t firstRow, int32_t asked);
  // Fetches every row not cached yet (before the cache is edited).
  void FetchAll();
  bool Accepted(vcl::TRecordBuffer buffer);
  // Walks the rows from the first through the filter until `lastRow` or
  // until `enough` are accepted; the number accepted, and in `reached` the
  // row it stopped at.
  int32_t CountAccepted(int32_t lastRow, int32_t enough, int32_t& reached);
  // Trailer of a buffer: bookmark (row), row number, bookmark flag.
  uint8_t* Trailer(vcl::TRecordBuffer buffer) const { return buffer + recordSize_; }
  int32_t RowOf(vcl::TRecordBuffer buffer) const;
  vcl::TRecordBuffer CurrentBuffer() const;
  int32_t ActiveRow();

  static constexpr int32_t kTrailerSize = 12;

  TAccessMethod accessMethod_ = TAccessMethod::amLocal;
  std::string databaseName_;
  vantor::TVantorConnection* connection_ = nullptr;
  std::unique_ptr<vantor::TVantorConnection> internalConnection_;
  int32_t fetchCount_ = 100;
  uint8_t tableType_ = 2;
  TVantorTableList tableList_;
  TParams params_;
  vcl::TStringList sql_;
  std::string dataPath_;
  bool century_ = false;
  int32_t memoBlockSize_ = 64;

  int32_t openHandle_ = 0;
  int32_t execHandle_ = 0;
  int32_t rowCount_ = 0;
  int32_t fieldCount_ = 0;
  int32_t recordSize_ = 0;
  std::string lastError_;
  bool open_ = false;
  bool opening_ = false;
  std::vector<ResultColumn> columns_;
  // Rows fetched so far, by row number (a row not here is not fetched yet).
  std::map<int32_t, Row> rows_;
  // Wider than a row number: past the last of 2^31 - 1 rows is 2^31.
  int64_t currentRow_ = -1;
  vcl::TRecordBuffer filterBuffer_ = nullptr;
};

}  // namespace flatapi
