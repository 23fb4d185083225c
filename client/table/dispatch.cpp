// The dispatch layer: each eng_ method runs its operation on the core
// engine bound in this process (amLocal) or sends it through the table's
// connection (amServer), decided at each call, and keeps the few table
// fields that follow the engine (record number, row count, order, index
// condition, scope bounds, lock-list flag). Dispatch methods never select a
// work area: the public methods do that first.
//
// The steps that write or maintain the table return whether they were
// done, and leave the engine's reasons for a refusal where
// EngineFailureReport finds them: locally the engine's reports since the
// step began, on a server the refusal in its answer. The moves (go, top,
// bottom, skip, seek, locate) raise when the engine could not make them:
// a walk that ends early because the engine could not read on must not
// look like the end of the table.
#include <filesystem>

#include "engine/engine_reports.h"
#include "engine/mxe_engine.h"
#include "os/file.h"
#include "os/os_error.h"
#include "table/vantor_table.h"

namespace vantor {
namespace {

// The engine answers truth as any non-zero value; callers see -1 or 0.
int16_t truth(int16_t value) { return value != 0 ? -1 : 0; }
// Example: the engine's 1 or any other non-zero value becomes -1, and 0 stays 0. The bool overload
// gives the same -1/0 for flags sent to the engine.
int16_t truth(bool value) { return value ? -1 : 0; }

}  // namespace

// Every server-side call goes through here. A table in server mode without a connection raises a
// table error instead of dereferencing null.
ServerConnection& TVantorTable::connection() {
  if (FVantorConnection == nullptr) RaiseTableError("No VantorConnection specified");
  return *FVantorConnection;
}

std::string TVantorTable::eng_Alias(int16_t area) {
  const char* alias = server() ? connection().vn_Alias(uint16_t(area)) : zr::zr_Alias(area);
  // A null answer from either side becomes an empty string, so callers never build a string from
  // null.
  return alias != nullptr ? std::string(alias) : std::string();
}

// Reads the refusal where the last step left it: the connection's last refusal on a server, the
// engine's collected report text locally. It is meaningful only right after a write or maintenance
// step.
std::string TVantorTable::EngineFailureReport() { return server() ? connection().LastRefusal() : EngineReportText(); }

void TVantorTable::BeginMove() {
  // Only the local engine is counted. A server reports a failed move in its own answer, which
  // CheckMove reads.
  if (!server()) FReportsBeforeMove = EngineReportsSoFar();
}

void TVantorTable::CheckMove(const char* what) {
  // Locally, a move failed if the engine added any report since BeginMove. For that reason
  // BeginMove must run before the engine call, and CheckMove after it.
  const bool failed = server() ? !connection().LastMoveRefusal().empty() : EngineReportsSoFar() != FReportsBeforeMove;
  if (!failed) return;
  // Where the engine stands now is not where the program asked to go.
  FFetchReadCount = -1;
  FReadFailed = true;
  const std::string report = server() ? connection().LastMoveRefusal() : LatestEngineReport().text;
  // The message is the caller's text, followed by a CR and the engine's report when there is one,
  // e.g. "Unable to go to the record\r" plus the report.
  RaiseTableError(report.empty() ? std::string(what) : what + std::string("\r") + report);
}

int32_t TVantorTable::eng_AppendBlank() {
  int32_t appended = 0;
  if (server()) {
    appended = connection().vn_AppendBlank();
  } else {
    // Clears earlier reports so that a refusal found afterwards belongs to this append only.
    ForgetEngineReports();
    appended = zr::zr_AppendBlank();
  }
  // The engine now stands on the new blank record. Record number and row count are refreshed so
  // the table's fields follow it.
  FRecNo = eng_RecNo();
  FRowCount = eng_RecCount();
  return appended;
}

int16_t TVantorTable::eng_AppendFrom(const char* fileName, int16_t sourceType, const char* scope) {
  const int16_t result = server() ? connection().vn_AppendFrom(fileName, sourceType, scope)
                                  : truth(zr::zr_AppendFrom(fileName, sourceType, scope));
  // The appended rows are committed at once, before the record number and count are read back.
  eng_Commit();
  FRecNo = eng_RecNo();
  FRowCount = eng_RecCount();
  return result;
}

const char* TVantorTable::eng_BaseDate() { return server() ? connection().vn_BaseDate() : zr::zr_BaseDate(); }
const char* TVantorTable::eng_BaseName() { return server() ? connection().vn_BaseName() : zr::zr_BaseName(); }

int16_t TVantorTable::eng_BlobToFile(const char* field, const char* fileName) {
  // The server is given FRecNo because the blob must come from the record the table stands on, not
  // wherever the server cursor is.
  return server() ? connection().vn_BlobToFile(field, fileName, FRecNo) : truth(zr::zr_BlobToFile(field, fileName));
}

int16_t TVantorTable::eng_Bof() {
  // With cached updates the table's own record number decides; any number below 1 counts as the
  // beginning.
  if (FCachedUpdates) return truth(FRecNo < 1);
  return server() ? connection().vn_Bof() : truth(zr::zr_Bof());
}

void TVantorTable::eng_Close() { server() ? connection().vn_Close() : void(zr::zr_Close()); }
void TVantorTable::eng_CloseIndexes() { server() ? connection().vn_CloseIndexes() : void(zr::zr_CloseIndexes()); }
int16_t TVantorTable::eng_Commit() {
  if (server()) return connection().vn_Commit();
  // Forgets earlier reports so a failed commit leaves only its own reasons for
  // EngineFailureReport.
  ForgetEngineReports();
  return truth(zr::zr_Commit());
}

int16_t TVantorTable::eng_CopyFile(const char* target) {
  return server() ? connection().vn_CopyFile(target) : truth(zr::zr_CopyFile(target));
}

int16_t TVantorTable::eng_CopyFileText(const char* textFile, int16_t fileType) {
  return server() ? connection().vn_CopyFileText(textFile, fileType) : truth(zr::zr_CopyFileText(textFile, fileType));
}

int16_t TVantorTable::eng_CopyStructure(const char* fileName, const char* alias) {
  return server() ? connection().vn_CopyStructure(fileName, alias) : truth(zr::zr_CopyStructure(fileName, alias));
}

int32_t TVantorTable::eng_Count() { return server() ? connection().vn_Count() : zr::zr_Count(); }
int16_t TVantorTable::eng_CreateExec() { return server() ? connection().vn_CreateExec() : truth(zr::zr_CreateExec()); }

void TVantorTable::eng_CreateField(const char* name, const char* type, int16_t length, int16_t decimals) {
  server() ? connection().vn_CreateField(name, type, length, decimals) : zr::zr_CreateField(name, type, length, decimals);
}

int16_t TVantorTable::eng_CreateFrom(const char* fileName, const char* alias, const char* structureFile,
                                     int16_t tableType) {
  return server() ? connection().vn_CreateFrom(fileName, alias, structureFile, tableType)
                  : truth(zr::zr_CreateFrom(fileName, alias, structureFile, tableType));
}

int16_t TVantorTable::eng_CreateNew(const char* fileName, const char* alias, int16_t tableType, int16_t fieldCount) {
  if (!server()) return zr::zr_CreateNew(fileName, alias, tableType, fieldCount);
  // Only the file name part is sent and is paired with the database name on the server. A local
  // directory in the path is dropped: C:\data\x.dbf is sent as x.dbf.
  const std::string file = std::filesystem::path(fileName).filename().string();
  return connection().vn_CreateNew(FDatabaseName.c_str(), file.c_str(), tableType, fieldCount);
}

int16_t TVantorTable::eng_DbfDecrypt() { return server() ? connection().vn_DbfDecrypt() : truth(zr::zr_DbfDecrypt()); }
int16_t TVantorTable::eng_DbfEncrypt() { return server() ? connection().vn_DbfEncrypt() : truth(zr::zr_DbfEncrypt()); }
const char* TVantorTable::eng_DBFilter() { return server() ? connection().vn_DBFilter() : zr::zr_DBFilter(); }

char* TVantorTable::eng_Decrypt(char* buffer, const char* password, int32_t length) {
  return server() ? connection().vn_Decrypt(buffer, password, length) : zr::zr_Decrypt(buffer, password, length);
}

int16_t TVantorTable::eng_Delete() {
  if (server()) return connection().vn_Delete();
  ForgetEngineReports();
  return truth(zr::zr_Delete());
}

int16_t TVantorTable::eng_Deleted() {
  if (!server()) return truth(zr::zr_Deleted());
  // The server is moved to the table's record first, since its cursor may stand elsewhere.
  connection().vn_Go(FRecNo);
  return connection().vn_Deleted();
}

int16_t TVantorTable::eng_DeleteFile(const char* fileName) {
  // On a server the file is looked up under the database name, not as a local path.
  if (server()) return truth(connection().DeleteFile(FDatabaseName.c_str(), fileName));
  // A companion file may differ in case from the name the table derives for it.
  std::filesystem::path path(fileName);
  // If a file matches the name in another case, that file is the one removed.
  if (auto found = LocalFileInAnyCase(path)) path = *found;
  try {
    os::removeFile(path);  // refused while someone has the file open
    // Returns -1 for removed and 0 for any system error while removing, the same truth values the
    // engine calls give.
    return -1;
  } catch (const os::OsError&) {
    return 0;
  }
}

const char* TVantorTable::eng_Descend(const char* key) {
  return server() ? connection().vn_Descend(key) : zr::zr_Descend(key);
}

int16_t TVantorTable::eng_Empty(const char* field) {
  return server() ? connection().vn_Empty(field) : truth(zr::zr_Empty(field));
}

int16_t TVantorTable::eng_Eof() { return server() ? connection().vn_Eof() : truth(zr::zr_Eof()); }

char* TVantorTable::eng_Encrypt(char* buffer, const char* password, int32_t length) {
  return server() ? connection().vn_Encrypt(buffer, password, length) : zr::zr_Encrypt(buffer, password, length);
}

int16_t TVantorTable::eng_EvalLogical(const char* expression) {
  return server() ? connection().vn_EvalLogical(expression) : truth(zr::zr_EvalLogical(expression));
}

double TVantorTable::eng_EvalNumeric(const char* expression) {
  return server() ? connection().vn_EvalNumeric(expression) : zr::zr_EvalNumeric(expression);
}

const char* TVantorTable::eng_EvalString(const char* expression) {
  return server() ? connection().vn_EvalString(expression) : zr::zr_EvalString(expression);
}

int16_t TVantorTable::eng_EvalTest(const char* expression) {
  return server() ? connection().vn_EvalTest(expression) : zr::zr_EvalTest(expression);
}

int16_t TVantorTable::eng_FieldCount() {
  return server() ? int16_t(connection().vn_FieldCount()) : zr::zr_FieldCount();
}

int16_t TVantorTable::eng_FieldDecimals(const char* field) {
  return server() ? int16_t(connection().vn_FieldDecimals(field)) : zr::zr_FieldDecimals(field);
}

const char* TVantorTable::eng_FieldName(int16_t number) {
  return server() ? connection().vn_FieldName(uint16_t(number)) : zr::zr_FieldName(number);
}

int16_t TVantorTable::eng_FieldNum(const char* field) {
  return server() ? int16_t(connection().vn_FieldNum(field)) : zr::zr_FieldNum(field);
}

int16_t TVantorTable::eng_FieldOffset(const char* field) {
  return server() ? int16_t(connection().vn_FieldOffset(field)) : zr::zr_FieldOffset(field);
}

const char* TVantorTable::eng_FieldType(const char* field) {
  return server() ? connection().vn_FieldType(field) : zr::zr_FieldType(field);
}

int16_t TVantorTable::eng_FieldWidth(const char* field) {
  return server() ? int16_t(connection().vn_FieldWidth(field)) : zr::zr_FieldWidth(field);
}

int16_t TVantorTable::eng_FileExists(const char* fileName) {
  // The server checks the name inside the database, not on this machine.
  if (server()) return truth(connection().FileExists(FDatabaseName.c_str(), fileName));
  // Names are matched as the system's own file systems match them: without regard to case.
  return truth(LocalFileInAnyCase(fileName).has_value());
}

int16_t TVantorTable::eng_FilterAlias(const char* alias, const char* field) {
  return server() ? connection().vn_FilterAlias(alias, field) : truth(zr::zr_FilterAlias(alias, field));
}

const char* TVantorTable::eng_FilterDlg(void* window, const char* expression, const char* caption,
                                        int16_t hasIndexList) {
  return server() ? connection().vn_FilterDlg(window, expression, caption, hasIndexList)
                  : zr::zr_FilterDlg(window, expression, caption, hasIndexList);
}

int16_t TVantorTable::eng_Flock() { return server() ? connection().vn_Flock() : truth(zr::zr_Flock()); }
int16_t TVantorTable::eng_Found() { return server() ? connection().vn_Found() : truth(zr::zr_Found()); }

int32_t TVantorTable::eng_GetBlob(const char* field, void* target, int32_t capacity) {
  // Only the server call receives the capacity. The local engine writes into `target` without it.
  return server() ? connection().vn_GetBlob(field, target, capacity) : zr::zr_GetBlob(field, target);
}

int32_t TVantorTable::eng_GetBlobLength(const char* field) {
  return server() ? connection().vn_GetBlobLength(field) : zr::zr_GetBlobLength(field);
}

const char* TVantorTable::eng_GetByte(const char* field) {
  return server() ? connection().vn_GetByte(field) : zr::zr_GetByte(field);
}

int32_t TVantorTable::eng_GetDateJulian(const char* field) {
  return server() ? connection().vn_GetDateJulian(field) : zr::zr_GetDateJulian(field);
}

const char* TVantorTable::eng_GetDateString(const char* field) {
  return server() ? connection().vn_GetDateString(field) : zr::zr_GetDateString(field);
}

double TVantorTable::eng_GetDouble(const char* field) {
  return server() ? connection().vn_GetDouble(field) : zr::zr_GetDouble(field);
}

int16_t TVantorTable::eng_GetInteger(const char* field) {
  return server() ? connection().vn_GetInteger(field) : zr::zr_GetInteger(field);
}

int16_t TVantorTable::eng_GetLogical(const char* field) {
  return server() ? connection().vn_GetLogical(field) : zr::zr_GetLogical(field);
}

int32_t TVantorTable::eng_GetLong(const char* field) {
  return server() ? connection().vn_GetLong(field) : zr::zr_GetLong(field);
}

const char* TVantorTable::eng_GetMemo(const char* field, int16_t lineWidth) {
  if (!server()) return zr::zr_GetMemo(field, lineWidth);
  // Like eng_Deleted, the server is first brought to the table's record before the memo is read.
  connection().vn_Go(FRecNo);
  return connection().vn_GetMemo(field, uint16_t(lineWidth));
}

int16_t TVantorTable::eng_GetQueryBit(int32_t recNo) {
  return server() ? connection().vn_GetQueryBit(recNo) : truth(zr::zr_GetQueryBit(recNo));
}

void TVantorTable::eng_GetRecord(uint8_t* target) {
  server() ? connection().vn_GetRecord(target, FRecSize) : void(zr::zr_GetRecord(target));
}

const char* TVantorTable::eng_GetScope(int16_t which) {
  return server() ? connection().vn_GetScope(which) : zr::zr_GetScope(which);
}

const char* TVantorTable::eng_GetString(const char* field) {
  return server() ? connection().vn_GetString(field) : zr::zr_GetString(field);
}

const char* TVantorTable::eng_GetTrimString(const char* field) {
  return server() ? connection().vn_GetTrimString(field) : zr::zr_GetTrimString(field);
}

void TVantorTable::eng_Go(int32_t recNo) {
  BeginMove();
  if (server()) {
    // The server's answer becomes the ordinal, and its cursor is marked as standing on this
    // table's record again.
    fFRecOrdinal = connection().vn_Go(recNo);
    FServerCursorAway = false;
  } else {
    zr::zr_Go(recNo);
    // Locally the ordinal equals the record number only when no index is named. With an index it
    // is set to -2.
    fFRecOrdinal = FIndexName.empty() ? recNo : -2;
  }
  // FRecNo is set before CheckMove so that a failed move still leaves the number that was asked
  // for.
  FRecNo = recNo;
  CheckMove("Unable to go to the record");
}

void TVantorTable::eng_GoBottom() {
  BeginMove();
  server() ? connection().vn_GoBottom() : void(zr::zr_GoBottom());
  CheckMove("Unable to go to the last record");
}

void TVantorTable::eng_GoTop() {
  BeginMove();
  server() ? connection().vn_GoTop() : void(zr::zr_GoTop());
  CheckMove("Unable to go to the first record");
  // The first record of an order is seldom record 1: ask the engine.
  FRecNo = eng_RecNo();
}

int16_t TVantorTable::eng_Index(const char* fileName, const char* key, int16_t options, bool descending,
                                const char* condition) {
  // Only the local engine collects reports. Clearing them first makes a refusal to build the index
  // visible on its own.
  if (!server()) ForgetEngineReports();
  // The new order number is kept in FIndexOrd as well as returned.
  FIndexOrd = server() ? connection().vn_Index(fileName, key, options, truth(descending), condition)
                       : zr::zr_Index(fileName, key, options, truth(descending), condition);
  return int16_t(FIndexOrd);
}

void TVantorTable::eng_IndexClose() {
  server() ? connection().vn_IndexClose() : void(zr::zr_IndexClose());
  // With the index closed, the table's order goes back to 0.
  FIndexOrd = 0;
}

const char* TVantorTable::eng_IndexCondition() {
  const char* condition = server() ? connection().vn_IndexCondition() : zr::zr_IndexCondition();
  // The condition is kept as a string, and a null answer is kept as empty.
  FIndexCondition = condition != nullptr ? condition : "";
  return condition;
}

int16_t TVantorTable::eng_IndexFlip() { return server() ? connection().vn_IndexFlip() : truth(zr::zr_IndexFlip()); }
const char* TVantorTable::eng_IndexKey() { return server() ? connection().vn_IndexKey() : zr::zr_IndexKey(); }

const char* TVantorTable::eng_IndexKeyField() {
  return server() ? connection().vn_IndexKeyField() : zr::zr_IndexKeyField();
}

const char* TVantorTable::eng_IndexName(int16_t order) {
  return server() ? connection().vn_IndexName(order) : zr::zr_IndexName(order);
}

int16_t TVantorTable::eng_IndexOpen(const char* fileName) {
  // The order the engine reports after opening becomes the table's order.
  FIndexOrd = server() ? connection().vn_IndexOpen(fileName) : zr::zr_IndexOpen(fileName);
  return int16_t(FIndexOrd);
}

int16_t TVantorTable::eng_IndexOrd() {
  FIndexOrd = server() ? connection().vn_IndexOrd() : zr::zr_IndexOrd();
  return int16_t(FIndexOrd);
}

int16_t TVantorTable::eng_IndexTag(const char* fileName, const char* tagName, const char* key, int16_t options,
                                   bool descending, const char* condition) {
  // As in eng_Index, reports are cleared so a refusal belongs to this tag alone.
  if (!server()) ForgetEngineReports();
  FIndexOrd = server() ? connection().vn_IndexTag(fileName, tagName, key, options, truth(descending), condition)
                       : zr::zr_IndexTag(fileName, tagName, key, options, truth(descending), condition);
  return int16_t(FIndexOrd);
}

int16_t TVantorTable::eng_IndexType() { return server() ? connection().vn_IndexType() : zr::zr_IndexType(); }

int16_t TVantorTable::eng_IsEncrypted(int16_t which) {
  return server() ? connection().vn_IsEncrypted(which) : truth(zr::zr_IsEncrypted(which));
}

int16_t TVantorTable::eng_KeyAdd(const char* tagName) {
  return server() ? connection().vn_KeyAdd(tagName) : truth(zr::zr_KeyAdd(tagName));
}

const char* TVantorTable::eng_KeyData() { return server() ? connection().vn_KeyData() : zr::zr_KeyData(); }

int16_t TVantorTable::eng_KeyDrop(const char* tagName) {
  return server() ? connection().vn_KeyDrop(tagName) : truth(zr::zr_KeyDrop(tagName));
}

int32_t TVantorTable::eng_Locate(const char* expression, int16_t direction, bool continueSearch) {
  // Locate counts as a move: the engine's reports are marked first so a failed search raises and
  // is not taken for "not found".
  BeginMove();
  // The server reads the continue flag as given; the engine wants -1/0.
  const int32_t found = server() ? connection().vn_Locate(expression, direction, int16_t(continueSearch))
                                 : zr::zr_Locate(expression, direction, truth(continueSearch));
  CheckMove("Unable to search the table");
  return found;
}

int16_t TVantorTable::eng_LockCount() {
  return server() ? int16_t(connection().vn_LockCount()) : zr::zr_LockCount();
}

int16_t TVantorTable::eng_Locked(int32_t recNo) {
  return server() ? connection().vn_Locked(recNo) : truth(zr::zr_Locked(recNo));
}

void TVantorTable::eng_MemDealloc(void* block) {
  server() ? connection().vn_MemDealloc(block) : zr::zr_MemDealloc(block);
}

int16_t TVantorTable::eng_OpenMode() { return server() ? connection().vn_OpenMode() : zr::zr_OpenMode(); }
double TVantorTable::eng_OrderPosGet() { return server() ? connection().vn_OrderPosGet() : zr::zr_OrderPosGet(); }

void TVantorTable::eng_OrderPosSet(double position) {
  server() ? connection().vn_OrderPosSet(position) : void(zr::zr_OrderPosSet(position));
}

int32_t TVantorTable::eng_OrderRecNo() { return server() ? connection().vn_OrderRecNo() : zr::zr_OrderRecNo(); }
int16_t TVantorTable::eng_Pack() {
  if (server()) return connection().vn_Pack();
  ForgetEngineReports();
  return truth(zr::zr_Pack());
}

int32_t TVantorTable::eng_PutBlob(const char* field, const void* data, int32_t size) {
  return server() ? connection().vn_PutBlob(field, data, size) : zr::zr_PutBlob(field, data, size);
}

int16_t TVantorTable::eng_PutRecord(const uint8_t* record) {
  if (server()) return connection().vn_PutRecord(record, FRecSize);
  ForgetEngineReports();
  return truth(zr::zr_PutRecord(record));
}

int32_t TVantorTable::eng_Query(const char* expression) {
  // On a server the query and the row count are handled in one call, with FRowCount passed along.
  if (server()) return connection().vn_QueryRowCount(expression, FRowCount);
  const int32_t result = zr::zr_Query(expression);
  // An empty expression lifts the query; there is nothing to test then.
  const bool lifted = expression == nullptr || expression[0] == 0;
  // After a query that selects records, the row count is the query's count. When the query is
  // lifted or its test is not positive, it is the table's full record count.
  FRowCount = !lifted && zr::zr_QueryTest(expression) > 0 ? zr::zr_QueryRecCount() : zr::zr_RecCount();
  return result;
}

int32_t TVantorTable::eng_QueryRecCount() {
  return server() ? connection().vn_QueryRecCount() : zr::zr_QueryRecCount();
}

int16_t TVantorTable::eng_QueryTest(const char* expression) {
  return server() ? connection().vn_QueryTest(expression) : zr::zr_QueryTest(expression);
}

int16_t TVantorTable::eng_Recall() {
  if (server()) return connection().vn_Recall();
  ForgetEngineReports();
  return truth(zr::zr_Recall());
}
int32_t TVantorTable::eng_RecCount() { return server() ? connection().vn_RecCount() : zr::zr_RecCount(); }

int32_t TVantorTable::eng_RecNo() {
  // Every read of the record number also updates FRecNo, so callers such as eng_GoTop and
  // eng_AppendBlank keep the table in step.
  FRecNo = server() ? connection().vn_RecNo() : zr::zr_RecNo();
  return FRecNo;
}

int32_t TVantorTable::eng_RecSize() { return server() ? connection().vn_RecSize() : zr::zr_RecSize(); }
int16_t TVantorTable::eng_Reindex() {
  if (server()) return connection().vn_Reindex();
  ForgetEngineReports();
  return truth(zr::zr_Reindex());
}

int16_t TVantorTable::eng_Replace(const char* field, int16_t typeCode, const void* value) {
  if (server()) return connection().vn_Replace(field, typeCode, value);
  ForgetEngineReports();
  return truth(zr::zr_Replace(field, typeCode, value));
}

int16_t TVantorTable::eng_Rlock(int32_t recNo) {
  const int16_t result = server() ? connection().vn_Rlock(recNo) : truth(zr::zr_Rlock(recNo));
  // Any lock attempt, successful or not, marks the lock list for an update.
  FUpdateLockList = true;
  return result;
}

int16_t TVantorTable::eng_RYOFilterActivate(int16_t filter, int16_t operation) {
  return server() ? connection().vn_RYOFilterActivate(filter, operation)
                  : truth(zr::zr_RYOFilterActivate(filter, operation));
}

int16_t TVantorTable::eng_RYOFilterCopy() {
  return server() ? connection().vn_RYOFilterCopy() : zr::zr_RYOFilterCopy();
}

int16_t TVantorTable::eng_RYOFilterCreate() {
  return server() ? connection().vn_RYOFilterCreate() : zr::zr_RYOFilterCreate();
}

int16_t TVantorTable::eng_RYOFilterDestroy(int16_t filter) {
  return server() ? connection().vn_RYOFilterDestroy(filter) : truth(zr::zr_RYOFilterDestroy(filter));
}

int16_t TVantorTable::eng_RYOFilterGetBit(int16_t filter, int32_t recNo) {
  return server() ? connection().vn_RYOFilterGetBit(filter, recNo) : truth(zr::zr_RYOFilterGetBit(filter, recNo));
}

int16_t TVantorTable::eng_RYOFilterRestore(const char* fileName) {
  return server() ? connection().vn_RYOFilterRestore(fileName) : truth(zr::zr_RYOFilterRestore(fileName));
}

int16_t TVantorTable::eng_RYOFilterSave(int16_t filter, const char* fileName) {
  return server() ? connection().vn_RYOFilterSave(filter, fileName) : truth(zr::zr_RYOFilterSave(filter, fileName));
}

int16_t TVantorTable::eng_RYOFilterSetBit(int16_t filter, int32_t recNo, int16_t on) {
  return server() ? connection().vn_RYOFilterSetBit(filter, recNo, on)
                  : truth(zr::zr_RYOFilterSetBit(filter, recNo, on));
}

int16_t TVantorTable::eng_RYOKeyAdd(const char* tagName, const char* key) {
  return server() ? connection().vn_RYOKeyAdd(tagName, key) : truth(zr::zr_RYOKeyAdd(tagName, key));
}

int16_t TVantorTable::eng_RYOKeyDrop(const char* tagName) {
  return server() ? connection().vn_RYOKeyDrop(tagName) : truth(zr::zr_RYOKeyDrop(tagName));
}

int16_t TVantorTable::eng_Seek(const char* key) {
  BeginMove();
  const int16_t found = server() ? connection().vn_Seek(key) : truth(zr::zr_Seek(key));
  CheckMove("Unable to search the index");
  return found;
}

int16_t TVantorTable::eng_SeekBin(const char* key, int16_t length) {
  BeginMove();
  const int16_t found = server() ? connection().vn_SeekBin(key, uint16_t(length)) : truth(zr::zr_SeekBin(key, length));
  CheckMove("Unable to search the index");
  return found;
}

int32_t TVantorTable::eng_Select(int16_t area) {
  return server() ? connection().vn_Select(area) : zr::zr_Select(area);
}

void TVantorTable::eng_SetFilter(const char* expression) {
  server() ? connection().vn_SetFilter(expression) : void(zr::zr_SetFilter(expression));
}

void TVantorTable::eng_SetGaugeFunc(ZR_GAUGEFUNC function) {
  // Only the local engine takes a gauge function, so in server mode this does nothing.
  if (!server()) zr::zr_SetGaugeFunc(function);
}

void TVantorTable::eng_SetGaugeHook(void* window) {
  server() ? connection().vn_SetGaugeHook(window) : void(zr::zr_SetGaugeHook(window));
}

int16_t TVantorTable::eng_SetOrder(int16_t order) {
  const int16_t result = server() ? connection().vn_SetOrder(order) : zr::zr_SetOrder(order);
  // The requested order is stored even if the engine refuses it.
  FIndexOrd = order;
  return result;
}

void TVantorTable::eng_SetPassword(const char* password) {
  server() ? connection().vn_SetPassword(password) : void(zr::zr_SetPassword(password));
}

void TVantorTable::eng_SetQueryBit(int32_t recNo, bool value) {
  server() ? connection().vn_SetQueryBit(recNo, int16_t(value)) : zr::zr_SetQueryBit(recNo, truth(value));
}

void TVantorTable::eng_SetRelation(int16_t childArea, const char* keyExpression) {
  server() ? connection().vn_SetRelation(uint16_t(childArea), keyExpression)
           : void(zr::zr_SetRelation(childArea, keyExpression));
}

int16_t TVantorTable::eng_SetScope(const char* low, const char* high) {
  // The bounds are stored before the call, with nulls kept as empty strings, whatever the engine
  // answers.
  FScopeBegin = low != nullptr ? low : "";
  FScopeEnd = high != nullptr ? high : "";
  return server() ? connection().vn_SetScope(low, high) : truth(zr::zr_SetScope(low, high));
}

void TVantorTable::eng_SetSoftSeek(bool on) {
  // Both sides get -1/0 here, unlike eng_SetQueryBit, where the server receives 1/0 and only the
  // local engine gets -1/0.
  server() ? connection().vn_SetSoftSeek(truth(on)) : zr::zr_SetSoftSeek(truth(on));
}

void TVantorTable::eng_SetStringType(int16_t type) {
  server() ? connection().vn_SetStringType(uint16_t(type)) : void(zr::zr_SetStringType(type));
}

void TVantorTable::eng_SetTranslate(bool on) {
  server() ? connection().vn_SetTranslate(truth(on)) : zr::zr_SetTranslate(truth(on));
}

void TVantorTable::eng_SetTurboRead(bool on) {
  server() ? connection().vn_SetTurboRead(truth(on)) : zr::zr_SetTurboRead(truth(on));
}

void TVantorTable::eng_Skip(int32_t count) {
  BeginMove();
  // Each skip is checked, so a skip the engine could not make raises and does not end a walk as if
  // at the end of the table.
  server() ? connection().vn_Skip(count) : void(zr::zr_Skip(count));
  CheckMove("Unable to move to another record");
}

int32_t TVantorTable::eng_SysProp(int16_t item, void* data) {
  if (server()) return connection().vn_SysProp(uint16_t(item), data);
  // The local engine is loaded on first use, so a property can be read before any table opens.
  LoadEngineOnce();
  return zr::zr_SysProp(item, data);
}

int16_t TVantorTable::eng_TagArea(const char* tagName) {
  return server() ? connection().vn_TagArea(tagName) : zr::zr_TagArea(tagName);
}

int16_t TVantorTable::eng_TagCount() {
  // The server has no tag-count call, so the count is read as a system property.
  return server() ? int16_t(connection().vn_SysProp(ZR_SYSPROP_ORDER_COUNT, nullptr)) : zr::zr_TagCount();
}

const char* TVantorTable::eng_TagName(int16_t order) {
  return server() ? connection().vn_TagName(order) : zr::zr_TagName(order);
}

void TVantorTable::eng_Unlock(int32_t recNo) {
  server() ? connection().vn_Unlock(recNo) : void(zr::zr_Unlock(recNo));
  // As with eng_Rlock, the lock list is marked for an update after any unlock.
  FUpdateLockList = true;
}

int16_t TVantorTable::eng_UseEx(const char* first, const char* second, int16_t openMode, int16_t tableType,
                                int16_t commitLevel) {
  return server() ? connection().vn_UseEx(first, second, openMode, tableType, uint32_t(commitLevel))
                  : zr::zr_UseEx(first, second, openMode, tableType, commitLevel);
}

const char* TVantorTable::eng_Version() { return server() ? connection().vn_Version() : zr::zr_Version(); }

int16_t TVantorTable::eng_WorkArea(const char* alias) {
  return server() ? int16_t(connection().vn_WorkArea(alias)) : zr::zr_WorkArea(alias);
}

int16_t TVantorTable::eng_Zap() {
  if (server()) return connection().vn_Zap();
  // Clears earlier reports so a refused zap reports only its own reasons.
  ForgetEngineReports();
  return truth(zr::zr_Zap());
}

}  // namespace vantor
