// SQL statements over the connection: with amServer the statement runs on
// the server (requests 0800-0808, 0820-0823), with any other access method in
// this process through the SQL engine library, which the first local prepare
// loads. Both ways take the same arguments and fill the same results. SQL
// errors come back in iError/sError; transport failures are reported
// through ClientError and fail iError as well, so that a caller whose
// OnError handler takes the report never reads a statement as done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/vn_common.h"
#include "paging/table_paging.h"
#include "sql/sql_formats.h"

namespace vantor {

class TVantorSqlRequests : public TVantorTablePaging {
 public:
  // Returns the statement handle; for a local statement the data folder it
  // used becomes SQLDataPath.
  int32_t vn_sql_Prepare(TAccessMethod AccessMethod, const std::string& sDataBaseName,
                         const std::vector<SqlTableListItem>& TableNames, int16_t Century,
                         const std::string& DateFormat, int16_t Deleted, int32_t MemoBlockSize,
                         const std::vector<SqlParam>& FParams, bool FReadOnly,
                         TVantorTableType FDefaultTableType, const std::string& FDefaultPassword,
                         bool FDefaultTranslate, TVantorCommitLevel FCommitLevel, int32_t& iError,
                         std::string& sError);
  void vn_sql_ExecSQL(TAccessMethod AccessMethod, int32_t WASQL, const std::string& SQL,
                      const std::vector<SqlParam>& Params, int32_t& iError, std::string& sError);
  void vn_sql_OpenSQL(TAccessMethod AccessMethod, int32_t WASQL, const std::string& SQL, int32_t& RowCount,
                      int32_t& FieldCount, int32_t& RecordSize, int32_t& iError, std::string& sError);
  void vn_sql_CloseSQL(TAccessMethod AccessMethod, int32_t WASQL);
  void vn_sql_UnPrepare(TAccessMethod AccessMethod, int32_t WASQL);
  // ReadStream at position 0 holding the structure text; nullptr after a failure.
  vcl::TMemoryStream* vn_sql_GetStructure(TAccessMethod AccessMethod, int32_t WASQL);
  // ReadStream at 0 holding the record buffer of up to FetchCount records
  // from RecNo (never more than remain up to RecordCount).
  vcl::TMemoryStream* vn_sql_GetRecord(TAccessMethod AccessMethod, int32_t WASQL, int32_t RecNo, int32_t FetchCount,
                                 int32_t RecordCount, int32_t RecordSize);
  vcl::TMemoryStream* vn_sql_ReadBlobData(TAccessMethod AccessMethod, int32_t WASQL, int32_t RecNo,
                                    int32_t FieldIndex);
  int32_t vn_sql_RecCount(TAccessMethod AccessMethod, int32_t WASQL);
  void vn_sql_SetSystemCollation(TAccessMethod AccessMethod);
  void vn_sql_SetMachineCollation(TAccessMethod AccessMethod);
  void vn_sql_AddDudenCollation(TAccessMethod AccessMethod);
  void vn_sql_AddOlmarCollation(TAccessMethod AccessMethod);

  // The folder of local statements: DataBaseName when it is a path (holds
  // "/" or "."), else SQLDataPath or the current folder, ending with "/".
  std::string GetSQLDataPath() const;

 private:
  // Runs a statement's request as `reported` does ("VantorConnection." +
  // name); a failure also sets iError to the SQL library's failure code
  // and sError to why.
  template <typename R, typename Body>
  R statementRequest(const char* name, int32_t& iError, std::string& sError, R fallback, Body&& body);
  void collationRequest(TAccessMethod AccessMethod, const char* name, const char* code);
};

// Records the SQL engine is asked for: no more than remain from RecNo up to
// RecordCount, never negative.
int32_t sqlFetchCount(int32_t RecNo, int32_t FetchCount, int32_t RecordCount);

}  // namespace vantor
