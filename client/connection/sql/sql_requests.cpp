/*
 * Each statement call takes one of two paths by access method. On amServer it writes a fixed-field
 * request body, sends it under a four-character code and parses the answer's hex fields. With any
 * other access method it calls the SQL engine library with the same values and a 255-byte error
 * buffer. Every request body runs inside reported or statementRequest, so a thrown failure is
 * reported and the call returns its fallback; statementRequest also fills iError and sError in
 * that case. Structure, record and blob blocks come back in FReadStream, rewound to position 0.
 */
#include "sql/sql_requests.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "frames/field_reader.h"
#include "frames/wire_fields.h"
#include "loaders/sql_library.h"

namespace vantor {
namespace {

// The engine is told the buffer holds 255 bytes while it holds 256, so the last byte stays NUL.
constexpr int32_t kErrorBufferSize = 255;
constexpr auto kOnServer = TAccessMethod::amServer;
// The SQL engine library's own code of a statement that failed.
constexpr int32_t kStatementFailed = 1;

// The SQL engine's error buffer, read up to its first NUL.
struct ErrorBuffer {
  char text[kErrorBufferSize + 1] = {};
  // strnlen stops at 255 characters, so the text stays bounded even when the library writes no
  // NUL.
  std::string str() const { return std::string(text, strnlen(text, kErrorBufferSize)); }
};

// The engine's boolean arguments take -1 for true and 0 for false.
int32_t wordBool(bool value) { return value ? -1 : 0; }

// The parameter records, or the text of the report when their memory
// cannot be had.
bool paramRecords(const std::vector<SqlParam>& params, std::string& records, std::string& failure) {
  try {
    records = WriteParamRecords(params);
    return true;
  } catch (const std::bad_alloc&) {
    size_t size = 0;
    for (const SqlParam& p : params) size += p.Data.size();
    failure = "Allocating memory of " + std::to_string(size) + " size";
    return false;
  }
}

}  // namespace

template <typename R, typename Body>
R TVantorSqlRequests::statementRequest(const char* name, int32_t& iError, std::string& sError, R fallback,
                                       Body&& body) {
  // This count, taken before the body runs, tells whether the failure went through the client's
  // failure path. When ClientFailures has moved, sError carries the last client failure; otherwise
  // it carries just the request name.
  const uint32_t failuresBefore = ClientFailures();
  return reported(name, fallback, [&] {
    try {
      return body();
    } catch (...) {
      // A statement whose request failed did not run: a caller that checks
      // the code must not take it for done, and an OnError handler that
      // takes the report lets the call return normally.
      iError = kStatementFailed;
      sError = ClientFailures() != failuresBefore ? "No answer from the server: " + LastClientFailure()
                                                  : std::string(name);
      // Rethrowing lets reported make the report and return the fallback, with iError and sError
      // already set.
      throw;
    }
  });
}

int32_t sqlFetchCount(int32_t RecNo, int32_t FetchCount, int32_t RecordCount) {
  // The arithmetic runs in 64 bits so RecordCount - RecNo cannot overflow. With RecNo 95,
  // FetchCount 10 and RecordCount 100, only 5 remain, so the count becomes 100 - 95 + 1 = 6,
  // counting RecNo itself. A RecNo past RecordCount + 1 gives a negative count, which clamps to 0.
  int64_t count = FetchCount;
  if (int64_t(RecordCount) - RecNo < count) count = int64_t(RecordCount) - RecNo + 1;
  return int32_t(std::clamp<int64_t>(count, 0, INT32_MAX));
}

std::string TVantorSqlRequests::GetSQLDataPath() const {
  // A name holding "/" or "." is returned unchanged, without a trailing "/" added.
  if (FDataBaseName.find_first_of("/.") != std::string::npos) return FDataBaseName;
  std::string folder = FSQLDataPath.empty() ? std::filesystem::current_path().string() : FSQLDataPath;
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

int32_t TVantorSqlRequests::vn_sql_Prepare(TAccessMethod AccessMethod, const std::string& sDataBaseName,
                                          const std::vector<SqlTableListItem>& TableNames, int16_t Century,
                                          const std::string& DateFormat, int16_t Deleted, int32_t MemoBlockSize,
                                          const std::vector<SqlParam>& FParams, bool FReadOnly,
                                          TVantorTableType FDefaultTableType,
                                          const std::string& FDefaultPassword, bool FDefaultTranslate,
                                          TVantorCommitLevel FCommitLevel, int32_t& iError, std::string& sError) {
  iError = 0;
  std::string params, failure;
  // A memory failure for the parameters is reported here, outside statementRequest, so iError
  // stays 0 and sError keeps its old text.
  if (!paramRecords(FParams, params, failure)) {
    ClientError("VantorConnection.sql_Prepare", failure);
    return 0;
  }
  return statementRequest("sql_Prepare", iError, sError, int32_t(0), [&] {
    const std::string tableList = WriteTableList(TableNames);
    if (AccessMethod == kOnServer) {
      FWriteStream.Clear();
      // The body is, in order: the database name padded to 255, century, date format padded to 10,
      // deleted, read-only, memo block size, default table type, password padded to 255, translate
      // and commit level, then the table list and the parameter records.
      writeBytes(FWriteStream, PadRight(sDataBaseName, 255) + BoolToYN(Century != 0) + PadRight(DateFormat, 10) +
                         BoolToYN(Deleted != 0) + BoolToYN(FReadOnly) + H8(MemoBlockSize) +
                         H1(int(FDefaultTableType)) + PadRight(FDefaultPassword, 255) + BoolToYN(FDefaultTranslate) +
                         H1(int(FCommitLevel)) + tableList + params);
      vcl::TMemoryStream* answer = ClientStreamSendReceive("0800");
      // The stream is cleared again after the answer so the next request does not start with this
      // body.
      FWriteStream.Clear();
      // A missing answer is thrown so that statementRequest marks the statement as failed.
      if (answer == nullptr) throw EWireField("No answer");
      FieldReader r(answer->Bytes());
      // The answer holds the H8 handle, then the H8 SQL error code, then the error text.
      const int32_t handle = r.hex(8);
      iError = r.hex(8);
      sError = r.errorText();
      return handle;
    }
    LoadSQLLibraryOnce();
    const std::string folder = GetSQLDataPath();
    // Storing the folder makes later GetSQLDataPath calls return it, as long as DataBaseName holds
    // no "/" or ".".
    FSQLDataPath = folder;
    int32_t handle = 0;
    ErrorBuffer error;
    iError = sql::dll_sql_Prepare(&handle, int32_t(FDefaultTableType), FDefaultPassword.c_str(),
                                  wordBool(FDefaultTranslate), folder.c_str(), tableList.c_str(),
                                  wordBool(Deleted != 0), wordBool(Century != 0), MemoBlockSize,
                                  DateFormat.c_str(), params.data(), int32_t(params.size()),
                                  wordBool(FReadOnly), int32_t(FCommitLevel), error.text, kErrorBufferSize);
    sError = error.str();
    return handle;
  });
}

void TVantorSqlRequests::vn_sql_ExecSQL(TAccessMethod AccessMethod, int32_t WASQL, const std::string& SQL,
                                        const std::vector<SqlParam>& Params, int32_t& iError,
                                        std::string& sError) {
  iError = 0;
  std::string params, failure;
  if (!paramRecords(Params, params, failure)) {
    ClientError("VantorConnection.sql_ExecSQL", failure);
    return;
  }
  statementRequest("sql_ExecSQL", iError, sError, 0, [&] {
    if (AccessMethod == kOnServer) {
      // The server gets the trimmed statement with its length in front, so the parameter records
      // that follow can be told apart from the text. The local engine gets SQL untrimmed as a C
      // string.
      const std::string_view statement = TrimField(SQL);
      FWriteStream.Clear();
      writeBytes(FWriteStream, H8(WASQL) + H8(int64_t(statement.size())) + std::string(statement) + params);
      vcl::TMemoryStream* answer = ClientStreamSendReceive("0803");
      FWriteStream.Clear();
      if (answer == nullptr) throw EWireField("No answer");
      FieldReader r(answer->Bytes());
      iError = r.hex(8);
      sError = r.errorText();
      return 0;
    }
    ErrorBuffer out;
    iError = sql::dll_sql_ExecSQL(WASQL, SQL.c_str(), params.data(), int32_t(params.size()), out.text,
                                  kErrorBufferSize);
    sError = out.str();
    return 0;
  });
}

void TVantorSqlRequests::vn_sql_OpenSQL(TAccessMethod AccessMethod, int32_t WASQL, const std::string& SQL,
                                        int32_t& RowCount, int32_t& FieldCount, int32_t& RecordSize,
                                        int32_t& iError, std::string& sError) {
  RowCount = FieldCount = RecordSize = iError = 0;
  statementRequest("sql_OpenSQL", iError, sError, 0, [&] {
    if (AccessMethod == kOnServer) {
      // No parameters go with an open. The answer holds row count, field count, record size and
      // error code as H8 fields, then the error text.
      FieldReader r(xmit("0802", H8(WASQL) + std::string(TrimField(SQL))));
      RowCount = r.hex(8);
      FieldCount = r.hex(8);
      RecordSize = r.hex(8);
      iError = r.hex(8);
      sError = r.errorText();
      return 0;
    }
    ErrorBuffer error;
    iError = sql::dll_sql_OpenSQL(WASQL, SQL.c_str(), &RowCount, &FieldCount, &RecordSize, error.text,
                                  kErrorBufferSize);
    sError = error.str();
    return 0;
  });
}

void TVantorSqlRequests::vn_sql_CloseSQL(TAccessMethod AccessMethod, int32_t WASQL) {
  // Close and unprepare run under reported only, so a failure here leaves the caller no error
  // code. The local call passes no error buffer, so the engine's text is dropped.
  reported("VantorConnection.sql_CloseSQL", "sql_CloseSQL", 0, [&] {
    if (AccessMethod == kOnServer)
      xmit("0804", H8(WASQL));
    else
      sql::dll_sql_CloseSQL(WASQL, nullptr, 0);
    return 0;
  });
}

void TVantorSqlRequests::vn_sql_UnPrepare(TAccessMethod AccessMethod, int32_t WASQL) {
  reported("VantorConnection.sql_UnPrepare", "sql_UnPrepare", 0, [&] {
    if (AccessMethod == kOnServer)
      xmit("0801", H8(WASQL));
    else
      sql::dll_sql_UnPrepareSQL(WASQL, nullptr, 0);
    return 0;
  });
}

vcl::TMemoryStream* TVantorSqlRequests::vn_sql_GetStructure(TAccessMethod AccessMethod, int32_t WASQL) {
  return reported("VantorConnection.sql_GetStructure", "sql_GetStructure", static_cast<vcl::TMemoryStream*>(nullptr), [&] {
    if (AccessMethod == kOnServer) {
      ClientStreamReceive("0806", H8(WASQL));
    } else {
      FReadStream.Clear();
      ErrorBuffer error;
      int32_t length = 0;
      // The first call, with no buffer, only asks for the length. When it fails or reports 0
      // bytes, the stream stays empty.
      if (sql::dll_sql_GetStructure(WASQL, nullptr, &length, error.text, kErrorBufferSize) == 0 && length > 0) {
        FReadStream.SetSize(length);
        sql::dll_sql_GetStructure(WASQL, FReadStream.Memory(), &length, error.text, kErrorBufferSize);
      }
    }
    // Both paths rewind FReadStream, so the caller reads from its start.
    FReadStream.SetPosition(0);
    return &FReadStream;
  });
}

vcl::TMemoryStream* TVantorSqlRequests::vn_sql_GetRecord(TAccessMethod AccessMethod, int32_t WASQL, int32_t RecNo,
                                                   int32_t FetchCount, int32_t RecordCount, int32_t RecordSize) {
  return reported("VantorConnection.sql_GetRecord", "sql_GetRecord", static_cast<vcl::TMemoryStream*>(nullptr), [&] {
    const int32_t count = sqlFetchCount(RecNo, FetchCount, RecordCount);
    // Each record gets 8 bytes beyond its size, plus 8 for the block: 6 records of 100 bytes make
    // 6 × 108 + 8 = 656. A negative RecordSize counts as 0.
    const int64_t bufferSize = int64_t(count) * (int64_t(std::max(RecordSize, 0)) + 8) + 8;
    // A block this large throws, keeping it within the H8 field and the library's 32-bit sizes;
    // reported then returns nullptr.
    if (bufferSize > INT32_MAX) throw EWireField("Record block too large");
    if (AccessMethod == kOnServer) {
      ClientStreamReceive("0807", H8(WASQL) + H8(RecNo) + H8(count) + H8(bufferSize));
    } else {
      // The library writes as many bytes as its rows take: ask it first, so
      // the buffer holds them even when the caller's record size is short.
      ErrorBuffer error;
      int32_t fetched = 0, bytes = 0;
      sql::dll_sql_GetRecord(WASQL, nullptr, RecNo, count, &fetched, &bytes, error.text, kErrorBufferSize);
      FReadStream.Clear();
      // The stream takes the larger of the computed size and the byte count the library reported.
      FReadStream.SetSize(std::max<int64_t>(bufferSize, bytes));
      sql::dll_sql_GetRecord(WASQL, FReadStream.Memory(), RecNo, count, &fetched, &bytes, error.text,
                             kErrorBufferSize);
    }
    FReadStream.SetPosition(0);
    return &FReadStream;
  });
}

vcl::TMemoryStream* TVantorSqlRequests::vn_sql_ReadBlobData(TAccessMethod AccessMethod, int32_t WASQL, int32_t RecNo,
                                                      int32_t FieldIndex) {
  return reported("VantorConnection.sql_ReadBlobData", "sql_ReadBlobData", static_cast<vcl::TMemoryStream*>(nullptr), [&] {
    if (AccessMethod == kOnServer) {
      ClientStreamReceive("0808", H8(WASQL) + H8(RecNo) + H8(FieldIndex));
    } else {
      FReadStream.Clear();
      ErrorBuffer error;
      int32_t length = 0;
      if (sql::dll_sql_ReadBlobData(WASQL, nullptr, RecNo, FieldIndex, &length, error.text, kErrorBufferSize) == 0 &&
          length > 0) {
        FReadStream.SetSize(length);
        sql::dll_sql_ReadBlobData(WASQL, FReadStream.Memory(), RecNo, FieldIndex, &length, error.text,
                                  kErrorBufferSize);
      }
    }
    FReadStream.SetPosition(0);
    return &FReadStream;
  });
}

int32_t TVantorSqlRequests::vn_sql_RecCount(TAccessMethod AccessMethod, int32_t WASQL) {
  return reported("VantorConnection.sql_RecCount", "sql_RecCount", int32_t(0), [&] {
    // The server answers the record count as hex text, which is trimmed before it is converted.
    if (AccessMethod == kOnServer) return HexFieldToInt(TrimField(xmit("0805", H8(WASQL))));
    ErrorBuffer error;
    int32_t count = 0;
    sql::dll_sql_RecCount(WASQL, &count, error.text, kErrorBufferSize);
    return count;
  });
}

void TVantorSqlRequests::collationRequest(TAccessMethod AccessMethod, const char* name, const char* code) {
  // Collations are sent only to the server; with a local access method the call does nothing and
  // reports nothing.
  if (AccessMethod != kOnServer) return;
  reportedVoid(name, [&] { xmit(code, ""); });
}

// Each collation request sends only its code, 0820 to 0823, with an empty body.
void TVantorSqlRequests::vn_sql_SetSystemCollation(TAccessMethod m) { collationRequest(m, "sql_SetSystemCollation", "0820"); }
void TVantorSqlRequests::vn_sql_SetMachineCollation(TAccessMethod m) { collationRequest(m, "sql_SetMachineCollation", "0821"); }
void TVantorSqlRequests::vn_sql_AddDudenCollation(TAccessMethod m) { collationRequest(m, "sql_AddDudenCollation", "0822"); }
void TVantorSqlRequests::vn_sql_AddOlmarCollation(TAccessMethod m) { collationRequest(m, "sql_AddOlmarCollation", "0823"); }

}  // namespace vantor
