#include "connection/server_table_requests.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "base/failure.h"
#include "frames/field_reader.h"
#include "frames/wire_fields.h"
#include "os/code_page.h"
#include "vantor_connection.h"

namespace flatapi {
namespace {

std::string text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

// The size is asked again right before a copy, and the server may answer
// more than it did when the caller sized its buffer: that much must never
// reach the buffer.
void refuseBeyondTold(int64_t answered, int64_t told, const std::string& answer, const char* toldBy) {
  if (answered <= told) return;
  throw EMXEInterfaceError("The server now answers " + answer + ", more than the " + std::to_string(told) +
                           " the caller was told by " + toldBy);
}

// A table's record size stays as it was while the table is open: an answer
// of another size is a server gone wrong, and one smaller than told would
// let part of the caller's buffer pass for a whole record.
void refuseOtherRecordSize(int32_t answered, int32_t told) {
  if (answered == told) return;
  throw EMXEInterfaceError("The server now answers a record of " + std::to_string(answered) + " bytes, not the " +
                           std::to_string(told) + " the caller was told by kr_RecSize");
}

// The caller handed no buffer where the request needs one; the engine
// refuses these too, and no request may follow a null pointer.
void refuseMissing(const void* buffer, const std::string& refusal) {
  if (buffer == nullptr) throw EMXEInterfaceError(refusal);
}

// The caller's `buffer` after the cipher `request`, which answers its
// `length` bytes coded (null after a failure, which leaves the buffer as it
// was). Like the engine, nothing is coded without bytes to code.
template <typename Request>
char* codedInPlace(void* buffer, int32_t length, Request&& request) {
  if (buffer == nullptr || length <= 0) return static_cast<char*>(buffer);
  const char* coded = request();
  if (coded == nullptr) return nullptr;
  std::memcpy(buffer, coded, size_t(length));
  return static_cast<char*>(buffer);
}

// Whether the table of `names` has the field `designator` names, resolved
// as the engine resolves it: digits name a field by its position, a name
// compares without regard to case.
bool resolves(const std::vector<std::string>& names, std::string_view designator) {
  if (designator.empty()) return false;
  if (designator.front() >= '0' && designator.front() <= '9') {
    size_t number = 0;
    for (const char c : designator) {
      if (c < '0' || c > '9' || number > names.size()) return false;
      number = number * 10 + size_t(c - '0');
    }
    return number >= 1 && number <= names.size();
  }
  const std::string wanted = os::toUpper(std::string(designator));
  for (const std::string& name : names)
    if (name == wanted) return true;
  return false;
}

// The number the server's engine gave the refusal in the answer just read:
// the eight hexadecimal digits after the "N" that opens it; 0 for none.
int32_t refusalNumber(const vcl::TMemoryStream& answer) {
  const std::vector<uint8_t>& bytes = answer.Bytes();
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  constexpr size_t kDigits = 8;
  const size_t mark = text.find('N');
  if (mark == std::string_view::npos || text.size() < mark + 1 + kDigits) return 0;
  try {
    return vantor::HexFieldToInt(text.substr(mark + 1, kDigits));
  } catch (const vantor::EWireField&) {
    return 0;
  }
}

// The refusal a server put behind a value answer, after the NUL byte that
// ends the value: "N", the engine's number in 8 hex digits, its report.
struct RefusalBehind {
  int32_t number = 0;
  std::string report;
};
std::optional<RefusalBehind> refusalBehind(const vcl::TMemoryStream& answer) {
  const std::vector<uint8_t>& bytes = answer.Bytes();
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const size_t end = text.find('\0');
  constexpr size_t kNumberEnd = 1 + 8;
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view refusal = text.substr(end + 1);
  if (refusal.size() < kNumberEnd || refusal.front() != 'N') return std::nullopt;
  RefusalBehind behind;
  try {
    behind.number = vantor::HexFieldToInt(refusal.substr(1, 8));
  } catch (const vantor::EWireField&) {
    return std::nullopt;
  }
  behind.report = vantor::FieldReader(refusal.substr(kNumberEnd)).errorText();
  return behind;
}

}  // namespace

void ServerTableRequestsOver::checkField(const char* designator) const {
  if (!servedFields_) return;
  std::string_view name = designator != nullptr ? std::string_view(designator) : std::string_view();
  // An alias names another work area, which the server resolves.
  if (name.find("->") != std::string_view::npos) return;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (!resolves(*servedFields_, name)) throw unknownField(std::string(name));
}

void ServerTableRequestsOver::refused(const char* step) const { refused(connection_.LastRefusal(), step); }

void ServerTableRequestsOver::refused(const std::string& report, const char* step) const {
  const std::string text = report.empty() ? "The server refused " + std::string(step) : report;
  const int32_t number = refusalNumber(connection_.ReadStream());
  if (number > 0) throw EEngineRefusal(number, text);
  throw EMXEInterfaceError(text);
}

void ServerTableRequestsOver::raiseRefusalBehindAnswer() const {
  const std::optional<RefusalBehind> refusal = refusalBehind(connection_.ReadStream());
  if (!refusal) return;
  if (refusal->number > 0) throw EEngineRefusal(refusal->number, refusal->report);
  throw EMXEInterfaceError(refusal->report.empty() ? "Refused by the server" : refusal->report);
}

// ---- Records and fields

// The server answers a refused append and blob write with a 0 and no
// report: the caller learns of the refusal, if not its reason.
int32_t ServerTableRequestsOver::Append() {
  const int32_t appended = connection_.vn_Append();
  if (appended == 0) throw EMXEInterfaceError("The server refused Append");
  return appended;
}
int32_t ServerTableRequestsOver::AppendBlank() { return done(connection_.vn_AppendBlank(), "AppendBlank"); }
int16_t ServerTableRequestsOver::AppendFrom(const char* fileName, int16_t sourceType, const char* scope) {
  return unlessRefused(connection_.vn_AppendFrom(fileName, sourceType, scope));
}
int16_t ServerTableRequestsOver::Delete() {
  done(connection_.vn_Delete(), "Delete");
  return 0;
}
int16_t ServerTableRequestsOver::Deleted() { return connection_.vn_Deleted(); }
int16_t ServerTableRequestsOver::Recall() {
  done(connection_.vn_Recall(), "Recall");
  return 0;
}
int16_t ServerTableRequestsOver::Commit() {
  done(connection_.vn_Commit(), "Commit");
  return 0;
}
int32_t ServerTableRequestsOver::CommitLevel(int16_t level) { return connection_.vn_CommitLevel(level); }
int16_t ServerTableRequestsOver::Empty(const char* field) {
  checkField(field);
  return connection_.vn_Empty(field);
}
int32_t ServerTableRequestsOver::GetBlob(const char* field, void* buffer, int32_t capacity) {
  refuseMissing(buffer, "No buffer was given for the blob " + text(field));
  checkField(field);
  const int32_t length = connection_.vn_GetBlobLength(field);
  refuseBeyondTold(length, capacity, "a blob " + text(field) + " of " + std::to_string(length) + " bytes",
                   "kr_GetBlobLength");
  return connection_.vn_GetBlob(field, buffer, length);
}
int32_t ServerTableRequestsOver::GetBlobLength(const char* field) {
  checkField(field);
  return connection_.vn_GetBlobLength(field);
}
const char* ServerTableRequestsOver::GetByte(const char* field) {
  checkField(field);
  return connection_.vn_GetByte(field);
}
int32_t ServerTableRequestsOver::GetDateJulian(const char* field) {
  checkField(field);
  return connection_.vn_GetDateJulian(field);
}
const char* ServerTableRequestsOver::GetDateString(const char* field) {
  checkField(field);
  return connection_.vn_GetDateString(field);
}
double ServerTableRequestsOver::GetDouble(const char* field) {
  checkField(field);
  return connection_.vn_GetDouble(field);
}
// A value the type cannot hold is refused by the server's engine (6200)
// and answered as a 0 with its refusal: refused here as on a local table.
int16_t ServerTableRequestsOver::GetInteger(const char* field) {
  checkField(field);
  const int16_t value = connection_.vn_GetInteger(field);
  if (value == 0 && !connection_.LastRefusal().empty()) refused("GetInteger");
  return value;
}
int16_t ServerTableRequestsOver::GetLogical(const char* field) {
  checkField(field);
  return connection_.vn_GetLogical(field);
}
int32_t ServerTableRequestsOver::GetLong(const char* field) {
  checkField(field);
  const int32_t value = connection_.vn_GetLong(field);
  if (value == 0 && !connection_.LastRefusal().empty()) refused("GetLong");
  return value;
}
std::string ServerTableRequestsOver::GetMemo(const char* field, int16_t lineWidth) {
  checkField(field);
  return text(unlessRefused(connection_.vn_GetMemo(field, uint16_t(lineWidth))));
}
int16_t ServerTableRequestsOver::GetRecord(void* buffer, int32_t capacity) {
  refuseMissing(buffer, "No buffer was given for the record");
  const int32_t size = connection_.vn_RecSize();
  refuseOtherRecordSize(size, capacity);
  connection_.vn_GetRecord(static_cast<uint8_t*>(buffer), size);
  return 0;
}
const char* ServerTableRequestsOver::GetString(const char* field) {
  checkField(field);
  return connection_.vn_GetString(field);
}
const char* ServerTableRequestsOver::GetTrimString(const char* field) {
  checkField(field);
  return connection_.vn_GetTrimString(field);
}
int32_t ServerTableRequestsOver::PutBlob(const char* field, const void* data, int32_t size) {
  // Like the engine, an empty blob needs no data.
  if (size > 0) refuseMissing(data, "No data was given for the blob " + text(field));
  checkField(field);
  const int32_t written = connection_.vn_PutBlob(field, data, size);
  if (written == 0 && size > 0) throw EMXEInterfaceError("The server refused PutBlob");
  return written;
}
int16_t ServerTableRequestsOver::PutRecord(const void* record, int32_t size) {
  refuseMissing(record, "No record was given to write");
  // The request carries as many bytes as the server says a record has:
  // they must be the bytes the caller filled, never the memory behind them.
  refuseOtherRecordSize(connection_.vn_RecSize(), size);
  done(connection_.vn_PutRecord(static_cast<const uint8_t*>(record), size), "PutRecord");
  return 0;
}
int16_t ServerTableRequestsOver::Replace(const char* field, int16_t typeCode, const void* value) {
  // A request without its value bytes would empty the field on the server
  // and report nothing; the engine refuses it for a local table.
  if (value == nullptr) throw badAddress();
  checkField(field);
  done(connection_.vn_Replace(field, typeCode, value), "Replace");
  return 0;
}
int16_t ServerTableRequestsOver::BlobToFile(const char* field, const char* fileName) {
  checkField(field);
  return unlessRefused(connection_.vn_BlobToFile(field, fileName, 0));
}

// ---- Structure

int16_t ServerTableRequestsOver::FieldCount() { return int16_t(connection_.vn_FieldCount()); }
int16_t ServerTableRequestsOver::FieldDecimals(const char* field) { return int16_t(connection_.vn_FieldDecimals(field)); }
const char* ServerTableRequestsOver::FieldName(int16_t number) {
  return unlessRefused(connection_.vn_FieldName(uint16_t(number)));
}
int16_t ServerTableRequestsOver::FieldOffset(const char* field) { return int16_t(connection_.vn_FieldOffset(field)); }
const char* ServerTableRequestsOver::FieldType(const char* field) { return connection_.vn_FieldType(field); }
int16_t ServerTableRequestsOver::FieldWidth(const char* field) { return int16_t(connection_.vn_FieldWidth(field)); }
int32_t ServerTableRequestsOver::RecSize() { return connection_.vn_RecSize(); }
std::string ServerTableRequestsOver::GetStructure() {
  vcl::TMemoryStream* structure = connection_.vn_GetStructure();
  if (structure == nullptr) return {};
  const std::vector<uint8_t>& bytes = structure->Bytes();
  return std::string(bytes.begin(), bytes.end());
}
int32_t ServerTableRequestsOver::GetTableType(const char* databaseName, const char* tableName) {
  return connection_.vn_GetTableType(databaseName, tableName);
}

// ---- Positions

int16_t ServerTableRequestsOver::Bof() { return connection_.vn_Bof(); }
int16_t ServerTableRequestsOver::Eof() { return connection_.vn_Eof(); }
int16_t ServerTableRequestsOver::Found() { return connection_.vn_Found(); }
int16_t ServerTableRequestsOver::Go(int32_t recNo) { return int16_t(connection_.vn_Go(recNo)); }
int16_t ServerTableRequestsOver::GoBottom() {
  connection_.vn_GoBottom();
  return 0;
}
int16_t ServerTableRequestsOver::GoTop() {
  connection_.vn_GoTop();
  return 0;
}
int16_t ServerTableRequestsOver::Skip(int32_t count) {
  connection_.vn_Skip(count);
  return 0;
}
int32_t ServerTableRequestsOver::RecCount() { return connection_.vn_RecCount(); }
int32_t ServerTableRequestsOver::RecNo() { return connection_.vn_RecNo(); }
int32_t ServerTableRequestsOver::Count() { return connection_.vn_Count(); }
int32_t ServerTableRequestsOver::Locate(const char* expression, int16_t direction, int16_t continueSearch) {
  const int32_t found = connection_.vn_Locate(expression, direction, continueSearch);
  if (!connection_.LastMoveRefusal().empty()) refused(connection_.LastMoveRefusal(), "Locate");
  return found;
}
int32_t ServerTableRequestsOver::GetRowNo() { return connection_.vn_GetRowNo(); }
int32_t ServerTableRequestsOver::GoToRow(int32_t row) { return connection_.vn_GoToRow(row); }
int32_t ServerTableRequestsOver::GoSkip(int32_t row, int32_t count) { return connection_.vn_GoSkip(row, count); }

int16_t ServerTableRequestsOver::Select(int16_t area) {
  connection_.vn_Select(area);
  // The request answers the area current before, 0 when none was: only
  // whether the server has this area current now tells success.
  return connection_.CurrentWorkArea() == uint16_t(area) ? area : int16_t{0};
}

// ---- Opening, closing, creating

int16_t ServerTableRequestsOver::UseEx(const char* fileName, const char* alias, int16_t openMode, int16_t tableType,
                                       int16_t commitLevel) {
  return connection_.vn_UseEx(fileName, alias, openMode, tableType, uint32_t(uint16_t(commitLevel)));
}
int16_t ServerTableRequestsOver::Close() {
  connection_.vn_Close();
  return 0;
}
int16_t ServerTableRequestsOver::CopyFile(const char* targetFile) { return connection_.vn_CopyFile(targetFile); }
int16_t ServerTableRequestsOver::CopyFileText(const char* textFile, int16_t fileType) {
  return unlessRefused(connection_.vn_CopyFileText(textFile, fileType));
}
int16_t ServerTableRequestsOver::CopyStructure(const char* fileName, const char* alias) {
  return connection_.vn_CopyStructure(fileName, alias);
}
int16_t ServerTableRequestsOver::CopyStructureExtended(const char* fileName) {
  return connection_.vn_CopyStructureExtended(fileName);
}
int16_t ServerTableRequestsOver::CreateExec() { return connection_.vn_CreateExec(); }
void ServerTableRequestsOver::CreateField(const char* name, const char* type, int16_t length, int16_t decimals) {
  connection_.vn_CreateField(name, type, length, decimals);
}
int16_t ServerTableRequestsOver::CreateFrom(const char* fileName, const char* alias, const char* structureFile,
                                            int16_t tableType) {
  return connection_.vn_CreateFrom(fileName, alias, structureFile, tableType);
}
int16_t ServerTableRequestsOver::CreateNew(const char* fileName, const char* alias, int16_t tableType,
                                           int16_t fieldCount) {
  return connection_.vn_CreateNew(fileName, alias, tableType, fieldCount);
}
int16_t ServerTableRequestsOver::Pack() {
  done(connection_.vn_Pack(), "Pack");
  return 0;
}
int16_t ServerTableRequestsOver::Zap() {
  done(connection_.vn_Zap(), "Zap");
  return 0;
}
int16_t ServerTableRequestsOver::OpenMode() { return connection_.vn_OpenMode(); }
const char* ServerTableRequestsOver::BaseDate() { return connection_.vn_BaseDate(); }
const char* ServerTableRequestsOver::BaseName() { return connection_.vn_BaseName(); }

// ---- Orders and keys

int16_t ServerTableRequestsOver::CloseIndexes() {
  connection_.vn_CloseIndexes();
  return 0;
}
const char* ServerTableRequestsOver::Descend(const char* key) { return connection_.vn_Descend(key); }
int16_t ServerTableRequestsOver::Index(const char* fileName, const char* keyExpression, int16_t options,
                                       int16_t descending, const char* condition) {
  return done(connection_.vn_Index(fileName, keyExpression, options, descending, condition), "Index");
}
int16_t ServerTableRequestsOver::IndexClose() {
  connection_.vn_IndexClose();
  return 0;
}
const char* ServerTableRequestsOver::IndexCondition() { return connection_.vn_IndexCondition(); }
int16_t ServerTableRequestsOver::IndexFlip() { return connection_.vn_IndexFlip(); }
const char* ServerTableRequestsOver::IndexKey() { return connection_.vn_IndexKey(); }
const char* ServerTableRequestsOver::IndexKeyField() { return connection_.vn_IndexKeyField(); }
const char* ServerTableRequestsOver::IndexName(int16_t order) { return connection_.vn_IndexName(order); }
int16_t ServerTableRequestsOver::IndexOpen(const char* fileName) { return connection_.vn_IndexOpen(fileName); }
int16_t ServerTableRequestsOver::IndexTag(const char* fileName, const char* tagName, const char* keyExpression,
                                          int16_t options, int16_t descending, const char* condition) {
  return done(connection_.vn_IndexTag(fileName, tagName, keyExpression, options, descending, condition), "IndexTag");
}
int16_t ServerTableRequestsOver::IndexType() { return connection_.vn_IndexType(); }
int16_t ServerTableRequestsOver::KeyAdd(const char* tagName) { return connection_.vn_KeyAdd(tagName); }
const char* ServerTableRequestsOver::KeyData() { return connection_.vn_KeyData(); }
int16_t ServerTableRequestsOver::KeyDrop(const char* tagName) { return connection_.vn_KeyDrop(tagName); }
int16_t ServerTableRequestsOver::OrderPosSet(double position) {
  connection_.vn_OrderPosSet(position);
  return 0;
}
int32_t ServerTableRequestsOver::OrderRecNo() { return connection_.vn_OrderRecNo(); }
int16_t ServerTableRequestsOver::Reindex() {
  done(connection_.vn_Reindex(), "Reindex");
  return 0;
}
int16_t ServerTableRequestsOver::Seek(const char* key) {
  const int16_t found = connection_.vn_Seek(key);
  // The server answers only "not found" where the engine refuses a seek
  // without a controlling order; asked only then, finds cost no request.
  if (found == 0 && connection_.vn_IndexOrd() == 0) throw noControllingOrder();
  return found;
}
int16_t ServerTableRequestsOver::SeekBin(const void* key, int16_t length) {
  // As the engine finds nothing for them, nor reads a byte: a negative
  // length read as a 16-bit count would send the caller's memory behind the key.
  if (key == nullptr || length < 0) return 0;
  return connection_.vn_SeekBin(static_cast<const char*>(key), uint16_t(length));
}
int16_t ServerTableRequestsOver::SetOrder(int16_t order) { return unlessRefused(connection_.vn_SetOrder(order)); }
int16_t ServerTableRequestsOver::SetScope(const char* low, const char* high) { return connection_.vn_SetScope(low, high); }
const char* ServerTableRequestsOver::GetScope(int16_t which) { return connection_.vn_GetScope(which); }
int16_t ServerTableRequestsOver::TagArea(const char* tagName) { return connection_.vn_TagArea(tagName); }
int16_t ServerTableRequestsOver::TagDelete(const char* tagName) {
  return int16_t(unlessRefused(connection_.vn_TagDelete(tagName)));
}
const char* ServerTableRequestsOver::TagName(int16_t order) { return connection_.vn_TagName(order); }
int16_t ServerTableRequestsOver::RYOKeyAdd(const char* tagName, const char* key) {
  return connection_.vn_RYOKeyAdd(tagName, key);
}
int16_t ServerTableRequestsOver::RYOKeyDrop(const char* tagName) { return connection_.vn_RYOKeyDrop(tagName); }

// ---- Filters, queries and relations

const char* ServerTableRequestsOver::DBFilter() { return connection_.vn_DBFilter(); }
// The request is answered with nothing: the expression is first asked of
// the server's engine, which refuses what it would not filter by.
int16_t ServerTableRequestsOver::SetFilter(const char* expression) {
  if (expression != nullptr && !vantor::TrimField(expression).empty()) {
    constexpr int16_t kLogical = 3;  // the type EvalTest answers for a truth value
    const int16_t type = unlessRefused(connection_.vn_EvalTest(expression));
    if (type == 0) throw EMXEInterfaceError("The server refused the filter " + text(expression));
    if (type != kLogical) throw notLogical();
  }
  connection_.vn_SetFilter(expression);
  return 0;
}
int32_t ServerTableRequestsOver::Query(const char* expression) { return unlessRefused(connection_.vn_Query(expression)); }
int32_t ServerTableRequestsOver::QueryRecCount() { return connection_.vn_QueryRecCount(); }
int32_t ServerTableRequestsOver::QuerySetExact(int32_t exact) { return connection_.vn_QuerySetExact(exact); }
int16_t ServerTableRequestsOver::QueryTest(const char* expression) {
  return unlessRefused(connection_.vn_QueryTest(expression));
}
int16_t ServerTableRequestsOver::GetQueryBit(int32_t recNo) { return unlessRefused(connection_.vn_GetQueryBit(recNo)); }
// Answered with nothing: the record number is first asked of the server's
// engine, which refuses one beyond the table for either call.
void ServerTableRequestsOver::SetQueryBit(int32_t recNo, int16_t value) {
  GetQueryBit(recNo);
  connection_.vn_SetQueryBit(recNo, value);
}
int16_t ServerTableRequestsOver::SetRelation(int16_t childArea, const char* keyExpression) {
  connection_.vn_SetRelation(uint16_t(childArea), keyExpression);
  raiseRefusalBehindAnswer();
  return 0;
}
int16_t ServerTableRequestsOver::RYOFilterActivate(int16_t filter, int16_t operation) {
  return unlessRefused(connection_.vn_RYOFilterActivate(filter, operation));
}
int16_t ServerTableRequestsOver::RYOFilterCopy() { return connection_.vn_RYOFilterCopy(); }
int16_t ServerTableRequestsOver::RYOFilterCreate() { return connection_.vn_RYOFilterCreate(); }
int16_t ServerTableRequestsOver::RYOFilterDestroy(int16_t filter) {
  return unlessRefused(connection_.vn_RYOFilterDestroy(filter));
}
int16_t ServerTableRequestsOver::RYOFilterGetBit(int16_t filter, int32_t recNo) {
  return unlessRefused(connection_.vn_RYOFilterGetBit(filter, recNo));
}
int16_t ServerTableRequestsOver::RYOFilterRestore(const char* fileName) {
  return unlessRefused(connection_.vn_RYOFilterRestore(fileName));
}
int16_t ServerTableRequestsOver::RYOFilterSave(int16_t filter, const char* fileName) {
  return unlessRefused(connection_.vn_RYOFilterSave(filter, fileName));
}
int16_t ServerTableRequestsOver::RYOFilterSetBit(int16_t filter, int32_t recNo, int16_t on) {
  return unlessRefused(connection_.vn_RYOFilterSetBit(filter, recNo, on));
}

// ---- Evaluation

// The engine refuses to evaluate no expression at all; a request would
// carry an empty one, which the server evaluates to nothing and reports to
// nobody.
int16_t ServerTableRequestsOver::EvalLogical(const char* expression) {
  if (expression == nullptr) throw badAddress();
  return unlessRefused(connection_.vn_EvalLogical(expression));
}
double ServerTableRequestsOver::EvalNumeric(const char* expression) {
  if (expression == nullptr) throw badAddress();
  return unlessRefused(connection_.vn_EvalNumeric(expression));
}
const char* ServerTableRequestsOver::EvalString(const char* expression) {
  if (expression == nullptr) throw badAddress();
  return unlessRefused(connection_.vn_EvalString(expression));
}
int16_t ServerTableRequestsOver::EvalTest(const char* expression) {
  if (expression == nullptr) throw badAddress();
  return unlessRefused(connection_.vn_EvalTest(expression));
}

// ---- Locks, encryption and settings

int16_t ServerTableRequestsOver::Flock() { return connection_.vn_Flock(); }
int16_t ServerTableRequestsOver::Rlock(int32_t recNo) { return connection_.vn_Rlock(recNo); }
int16_t ServerTableRequestsOver::Unlock(int32_t recNo) {
  connection_.vn_Unlock(recNo);
  return 0;
}
int16_t ServerTableRequestsOver::Locked(int32_t recNo) { return connection_.vn_Locked(recNo); }
int32_t ServerTableRequestsOver::LockCount() { return connection_.vn_LockCount(); }
void ServerTableRequestsOver::DBRlockList(int32_t* list, int32_t cells) {
  refuseMissing(list, "No buffer was given for the lock list");
  const int32_t locks = connection_.vn_LockCount();
  refuseBeyondTold(locks, cells, std::to_string(locks) + " locks", "kr_LockCount");
  connection_.vn_DBRlockList(reinterpret_cast<char*>(list), locks * int32_t(sizeof(int32_t)));
}
int16_t ServerTableRequestsOver::DbfDecrypt() { return unlessRefused(connection_.vn_DbfDecrypt()); }
int16_t ServerTableRequestsOver::DbfEncrypt() { return unlessRefused(connection_.vn_DbfEncrypt()); }
// The server answers the coded bytes; the caller's buffer takes them, as
// the engine codes it in place.
char* ServerTableRequestsOver::Decrypt(void* buffer, const char* password, int32_t length) {
  return codedInPlace(buffer, length,
                      [&] { return connection_.vn_Decrypt(static_cast<const char*>(buffer), password, length); });
}
char* ServerTableRequestsOver::Encrypt(void* buffer, const char* password, int32_t length) {
  return codedInPlace(buffer, length,
                      [&] { return connection_.vn_Encrypt(static_cast<const char*>(buffer), password, length); });
}
int16_t ServerTableRequestsOver::IsEncrypted(int16_t which) { return connection_.vn_IsEncrypted(which); }
int16_t ServerTableRequestsOver::SetPassword(const char* password) {
  connection_.vn_SetPassword(password);
  return 0;
}
void ServerTableRequestsOver::SetCentury(int16_t on) { connection_.vn_SetCentury(on); }
void ServerTableRequestsOver::SetDateFormat(int16_t code) { connection_.vn_SetDateFormat(uint16_t(code)); }
void ServerTableRequestsOver::SetDeleted(int16_t on) { connection_.vn_SetDeleted(on); }
int16_t ServerTableRequestsOver::SetEpoch(int16_t baseYear) { return int16_t(connection_.vn_SetEpoch(uint16_t(baseYear))); }
void ServerTableRequestsOver::SetExact(int16_t on) { connection_.vn_SetExact(on); }
int16_t ServerTableRequestsOver::SetMemoBlockSize(int16_t size) {
  return int16_t(connection_.vn_SetMemoBlockSize(uint16_t(size)));
}
void ServerTableRequestsOver::SetSoftSeek(int16_t on) { connection_.vn_SetSoftSeek(on); }
void ServerTableRequestsOver::SetTranslate(int16_t on) { connection_.vn_SetTranslate(on); }
void ServerTableRequestsOver::SetTurboRead(int16_t on) { connection_.vn_SetTurboRead(on); }
int32_t ServerTableRequestsOver::SysProp(int16_t item, void* data) { return connection_.vn_SysProp(uint16_t(item), data); }

}  // namespace flatapi
