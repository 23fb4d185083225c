/*
 * Implements the handle registry: it owns every connection, finds connections and queries by their
 * counter handles, and forwards each operation to the connection, query, column or parameter list
 * a handle names. beginErrorCapture swaps the engine's error callback for CollectErrorCallback,
 * which queues errors in collected_; raiseAfterStep restores the callback and turns the queue, or
 * else the step's own failure, into one EGeneralError with live passwords and query secrets
 * masked. Column reads go through column, which checks a 1-based number before the 0-based item is
 * used. GetQueryLayout and ReadRow read whole rows, taking stored bytes in place where the column
 * type allows.
 */
#include "registry.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "sql_analyser.h"
#include "convert_error.h"
#include "errors.h"
#include "query.h"
#include "sort_list.h"
#include "sql_utils.h"

namespace mxesql {
namespace {

// Error code given with every failure this file reports itself.
constexpr int32_t kErrSql = 612;
// Both handle counters go back to 1 once they pass this value.
constexpr int32_t kMaxHandle = 2147483638;
// Report level set on the error list while a step captures errors; the level in force before is
// restored at the step's end.
constexpr int32_t kCaptureLevel = 2;

// Parameter type codes of the query's list.
constexpr uint8_t kParamString = 1, kParamInteger = 2, kParamLargeInt = 3, kParamCurrency = 4, kParamFloat = 5;
// Codes handed to AddParam by the setters below; memo and blob share kParamBlob.
constexpr uint8_t kParamBoolean = 6, kParamDateTime = 9, kParamBlob = 11, kParamGuid = 14;

// Ticks of 0001-01-01 counted in days to 1899-12-30.
constexpr int64_t kTicksPerDay = 864000000000LL;
// With these, ticks of 693594 whole days give a day value of 1.0, and half a day more gives 1.5.
constexpr double kDaysTo1899 = 693593;

// Writes exactly `capacity` bytes: the text, padded with blanks or cut; its length in them.
int32_t copyPadded(const std::string& text, char* buffer, int32_t capacity) {
  // Example: "abc" into 5 bytes writes "abc" plus two blanks and returns 3; "abcdef" into 4 writes
  // "abcd" and returns 4. No terminating zero is written.
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity));
  std::memset(buffer, ' ', static_cast<size_t>(capacity));
  std::memcpy(buffer, text.data(), n);
  return static_cast<int32_t>(n);
}

std::string paramName(const std::string& given) {
  // Example: " @id " becomes "@id" here and "id" after the next line.
  std::string name = trimBlanks(given);
  if (name.find('@') != std::string::npos && !name.empty()) name.erase(0, 1);
  return name;
}

}  // namespace

namespace {

// Memory left to the process's end on purpose is no leak to the leak checker
// of the sanitizer build (nor is what it reaches).
void keptToTheEnd(const void* memory) {
#if defined(__SANITIZE_ADDRESS__)
  // The object and all it points to are kept out of the leak report.
  __lsan_ignore_object(memory);
#else
  static_cast<void>(memory);
#endif
}

}  // namespace

// A function-local static, so it is built on first use and destroyed at static destruction.
Registry& Registry::instance() {
  // Freed when the library is unloaded, before the engine binding unloads the engine.
  static Registry registry;
  return registry;
}

Registry::~Registry() {
  // Connections a caller still holds when the library unloads are left as
  // they are, not closed: by now the engine and its drivers may have freed
  // their own state, and closing a table through them would reach it. The
  // system closes the files with the process.
  if (connections_.empty()) return;
  // The connections are moved into a heap vector that is never freed, so connections_ destroys
  // nothing when it dies.
  auto* held = new (std::nothrow) std::vector<std::unique_ptr<TKdbConnection>>();
  if (held == nullptr) {
    // Without room for the vector, each connection is let go of instead, leaving the objects
    // alive.
    for (auto& connection : connections_) static_cast<void>(connection.release());
    return;
  }
  // After the swap connections_ is empty, and its own destructor has nothing to close.
  held->swap(connections_);
  keptToTheEnd(held);
}

// Registered as the engine's callback only between beginErrorCapture and raiseAfterStep; it copies
// the texts, turning null pointers into empty strings.
int32_t CollectErrorCallback(int32_t code, const char* message, const char* detail, int32_t) {
  try {
    Registry::instance().collected_.push_back(
        TKDBErrorStruct{code, message != nullptr ? message : "", detail != nullptr ? detail : ""});
  } catch (...) {
    // An error that cannot be kept is dropped; the raiser goes on.
  }
  // The same value is returned whether the error was kept or dropped.
  return -1;
}

// Takes the text by value and returns the masked copy; empty secrets are skipped, since they would
// match everywhere.
std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    size_t at = 0;
    while ((at = text.find(secret, at)) != std::string::npos) {
      text.replace(at, secret.size(), "***");
      // The search goes on after the inserted "***", so a secret made of stars is not found again
      // in its own mask. Example: secret "ab" in "xabyab" gives "x***y***".
      at += 3;
    }
  }
  return text;
}

// Must be paired with raiseAfterStep, which puts back what is saved here; Step does both under the
// lock.
void Registry::beginErrorCapture() {
  TErrList& list = TErrList::instance();
  savedCallback_ = list.Callback;
  savedLevel_ = list.ReportLevel;
  list.Callback = CollectErrorCallback;
  list.ReportLevel = kCaptureLevel;
}

void Registry::raiseAfterStep(std::exception_ptr failure) {
  TErrList& list = TErrList::instance();
  list.Callback = savedCallback_;
  list.ReportLevel = savedLevel_;
  // Queued errors win over a failure of the step, which is then dropped; all of them are joined
  // oldest first into one text.
  if (!collected_.empty()) {
    std::string text;
    for (const TKDBErrorStruct& e : collected_)
      text += "Code: " + std::to_string(e.Code) + ". " + e.MessageText + " " + e.Detail;
    // Emptied before the throw, so the next step starts with no errors.
    collected_.clear();
    throw EGeneralError(MaskSecrets(std::move(text), liveSecrets()));
  }
  // Out-of-memory passes through unchanged, any other std::exception becomes an EGeneralError with
  // masked text, and an exception of another kind leaves rethrow_exception as it was thrown.
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      throw EGeneralError(MaskSecrets(e.what(), liveSecrets()));
    }
  }
}

// Gathers what MaskSecrets hides: each connection's non-empty password and the secrets every query
// of an opened database reports.
std::vector<std::string> Registry::liveSecrets() {
  std::vector<std::string> secrets;
  for (const auto& connection : connections_) {
    if (!connection->Password.empty()) secrets.push_back(connection->Password);
    if (!connection->Database) continue;
    for (const auto& query : connection->Database->QueryList)
      if (query)
        for (std::string& s : query->Secrets()) secrets.push_back(std::move(s));
  }
  return secrets;
}

// Look-ups.

TKdbConnection* Registry::FindConnection(int32_t handle) {
  // Handles start at 1, so zero and negative numbers are looked up in no list.
  if (handle <= 0) return nullptr;
  for (const auto& connection : connections_)
    if (connection->Handle == handle) return connection.get();
  return nullptr;
}

// Asks each connection's database in turn; the first one that knows the handle gives the query.
TQuery* Registry::FindQuery(int32_t queryHandle) {
  if (queryHandle <= 0) return nullptr;
  for (const auto& connection : connections_) {
    if (!connection->Database) continue;
    if (TQuery* query = connection->Database->FindQuery(queryHandle)) return query;
  }
  return nullptr;
}

int32_t Registry::ConnectionOfQuery(int32_t queryHandle) {
  TQuery* query = FindQuery(queryHandle);
  return query != nullptr ? query->ConnectionHandle : 0;
}

// Connections.

int32_t Registry::CreateConnection(uint8_t tableType, bool translate, bool deleted, bool century, const char* dateFormat,
                                   int32_t memoBlockSize, int32_t commitLevel) {
  // The new handle is taken before the wrap test, so the value returned is the counter as
  // incremented here.
  const int32_t handle = ++ConnectionCounter;
  if (ConnectionCounter > kMaxHandle) ConnectionCounter = 1;
  connections_.push_back(std::make_unique<TKdbConnection>(handle, tableType, translate, deleted, century, dateFormat,
                                                          memoBlockSize, commitLevel));
  return handle;
}

int32_t Registry::OpenConnection(int32_t handle, const std::string& databaseName, const std::string& tableList,
                                 bool exclusive, bool readOnly, const std::string& password) {
  TKdbConnection* connection = FindConnection(handle);
  if (connection == nullptr) return 0;
  // Gives -1 when Open succeeds and 0 when it fails or the handle names no connection.
  return connection->Open(databaseName, tableList, exclusive, readOnly, password, AnalyserStatementFactory()) ? -1 : 0;
}

void Registry::CloseConnection(int32_t handle) {
  if (TKdbConnection* connection = FindConnection(handle)) connection->Close();
}

// Erasing the unique_ptr destroys the connection with everything it owns.
void Registry::FreeConnection(int32_t handle) {
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if ((*it)->Handle == handle) {
      connections_.erase(it);
      return;
    }
  }
}

// A connection without a database gives 0 and adds no query.
int32_t Registry::CreateQuery(int32_t handle) {
  TKdbConnection* connection = FindConnection(handle);
  if (connection == nullptr || !connection->Database) return 0;
  TQuery* query = connection->AddQuery();
  // Handles are counted; after the wrap a handle still in use is passed over.
  do {
    // The counter wraps to 1 past kMaxHandle and moves on while the candidate is held by a query
    // of any connection.
    if (++QueryCounter > kMaxHandle) QueryCounter = 1;
  } while (FindQuery(QueryCounter) != nullptr);
  query->Handle = QueryCounter;
  return query->Handle;
}

void Registry::FreeQuery(int32_t queryHandle) {
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr) return;
  // Closed first, then removed from the database that holds it.
  query->Close();
  for (const auto& connection : connections_) {
    if (connection->Database && connection->Database->FindQuery(queryHandle) != nullptr) {
      connection->Database->RemoveQuery(queryHandle);
      return;
    }
  }
}

// Queries.

void Registry::SetQuerySQL(int32_t queryHandle, const char* text) {
  // Replaces all earlier text with this one; a null text leaves it empty.
  if (TQuery* query = FindQuery(queryHandle)) {
    // A query given one text after another keeps the room of the last one.
    query->SQL.resize(1);
    query->SQL.front().assign(text != nullptr ? text : "");
  }
}

void Registry::SetTableList(int32_t queryHandle, const char* text) {
  if (TQuery* query = FindQuery(queryHandle)) query->SetTableList(trimBlanks(text != nullptr ? text : ""));
}

int32_t Registry::OpenQuery(int32_t queryHandle, int32_t& recCount) {
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr) return 0;
  try {
    // Any open result is dropped first, so opening again starts anew.
    query->Close();
    // Set before Open, so comparisons made while opening use this query's setting.
    CaseSensitiveCompare = query->CaseSensitive;
    query->Open();
    // A query that opens without a result set counts 0 records.
    recCount = query->ResultSet ? query->ResultSet->GetRecordCount() : 0;
    // Success gives the query's handle, failure 0.
    return query->Handle;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& failure) {
    // The EKDExpt is built, not thrown; the method then returns 0 and the step goes on.
    EKDExpt report(kErrSql, 1, failure.what());
    return 0;
  }
}

// Success gives the query's handle; a missing query or a failure gives -1.
int32_t Registry::ExecQuery(int32_t queryHandle, int32_t& rows) {
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr) return -1;
  try {
    CaseSensitiveCompare = query->CaseSensitive;
    query->ExecSQL();
    rows = query->RowsAffected;
    return query->Handle;
  } catch (const EKDExpt&) {
    return -1;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& failure) {
    EKDExpt report(kErrSql, 1, failure.what());
    return -1;
  }
}

void Registry::CloseQuery(int32_t queryHandle) {
  if (TQuery* query = FindQuery(queryHandle)) query->Close();
}

void Registry::QueryFirst(int32_t queryHandle) {
  if (TQuery* query = FindQuery(queryHandle)) query->First();
}

void Registry::QueryNext(int32_t queryHandle) {
  if (TQuery* query = FindQuery(queryHandle)) query->Next();
}

void Registry::QueryMoveBy(int32_t queryHandle, int32_t n) {
  if (TQuery* query = FindQuery(queryHandle)) query->MoveBy(n);
}

int32_t Registry::QueryEof(int32_t queryHandle) {
  // A handle that names no query is an empty query: already at its end.
  TQuery* query = FindQuery(queryHandle);
  // -1 stands for true and 0 for false, as in the other yes-or-no results here.
  return query == nullptr || query->Eof() ? -1 : 0;
}

int32_t Registry::GetQueryRecNo(int32_t queryHandle) {
  TQuery* query = FindQuery(queryHandle);
  return query != nullptr ? query->GetRecNo() : 0;
}

int32_t Registry::GetQueryRecCount(int32_t queryHandle) {
  TQuery* query = FindQuery(queryHandle);
  return query != nullptr && query->ResultSet ? query->ResultSet->GetRecordCount() : 0;
}

int32_t Registry::GetQueryFieldCount(int32_t queryHandle) {
  TQuery* query = FindQuery(queryHandle);
  return query != nullptr && query->ResultSet ? query->ResultSet->Fields.Count() : 0;
}

namespace {

// Kept out of line: every value of a record run passes the check above it.
[[noreturn, gnu::cold, gnu::noinline]] void raiseInvalidColumn(int32_t col) {
  // Both reports the error with kErrSql and throws, so the step ends in an exception.
  EKDExpt report(kErrSql, 1, ("Invalid column number " + std::to_string(col)).c_str());
  throw EGeneralError("Invalid column number " + std::to_string(col));
}

}  // namespace

TqvField& Registry::column(TQuery& query, int32_t col) {
  // col is 1-based: it must lie in 1..Count() of a query that has a result set.
  if (!query.ResultSet || col < 1 || col > query.ResultSet->Fields.Count()) raiseInvalidColumn(col);
  return *query.ResultSet->Fields.Items(col - 1);
}

int32_t Registry::GetQueryFieldName(int32_t queryHandle, int32_t col, char* buffer, int32_t capacity) {
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr || buffer == nullptr || capacity <= 0) return 0;
  // The name comes from QualifiedName, padded like a string value.
  return copyPadded(column(*query, col).QualifiedName(), buffer, capacity);
}

char Registry::GetQueryFieldType(int32_t queryHandle, int32_t col) {
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr) return 0;
  // Called for its range check only; the type letter is looked up 0-based.
  column(*query, col);
  return query->GetFieldTypeChar(col - 1);
}

int32_t Registry::GetQueryFieldSize(int32_t queryHandle, int32_t col) {
  TQuery* query = FindQuery(queryHandle);
  // The width is SourceTextWidth, not the stored data size.
  return query != nullptr ? column(*query, col).SourceTextWidth : 0;
}

int32_t Registry::GetFieldIsNull(int32_t queryHandle, int32_t col) {
  TQuery* query = FindQuery(queryHandle);
  return query != nullptr && column(*query, col).GetIsNull() ? -1 : 0;
}

int32_t Registry::GetFieldAsString(int32_t queryHandle, int32_t col, char* buffer, int32_t capacity) {
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr || buffer == nullptr || capacity <= 0) return 0;
  return copyPadded(column(*query, col).GetAsString(), buffer, capacity);
}

int32_t Registry::GetFieldAsInteger(int32_t queryHandle, int32_t col) {
  TQuery* query = FindQuery(queryHandle);
  return query != nullptr ? column(*query, col).GetAsInteger() : 0;
}

int64_t Registry::GetFieldAsLargeInt(int32_t queryHandle, int32_t col) {
  TQuery* query = FindQuery(queryHandle);
  return query != nullptr ? column(*query, col).GetAsLargeInt() : 0;
}

int32_t Registry::GetFieldAsBoolean(int32_t queryHandle, int32_t col) {
  TQuery* query = FindQuery(queryHandle);
  return query != nullptr && column(*query, col).GetAsBoolean() ? -1 : 0;
}

double Registry::GetFieldAsFloat(int32_t queryHandle, int32_t col) {
  TQuery* query = FindQuery(queryHandle);
  return query != nullptr ? column(*query, col).GetAsFloat() : 0;
}

int64_t Registry::GetFieldAsCurrency(int32_t queryHandle, int32_t col) {
  TQuery* query = FindQuery(queryHandle);
  return query != nullptr ? column(*query, col).GetAsCurrency() : 0;
}

int64_t Registry::GetFieldAsDateTimeTicks(int32_t queryHandle, int32_t col) {
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr) return 0;
  column(*query, col);
  return query->GetFieldTicks(col - 1);
}

TGuid Registry::GetFieldAsGuid(int32_t queryHandle, int32_t col) {
  TQuery* query = FindQuery(queryHandle);
  return query != nullptr ? column(*query, col).GetAsGuid() : TGuid{};
}

// Each entry keeps a pointer to its column, so ReadRow need not look the column up again within
// the same step.
void Registry::GetQueryLayout(int32_t queryHandle, std::vector<TColumnLayout>& layout) {
  layout.clear();
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr || !query->ResultSet) return;
  const int32_t count = query->ResultSet->Fields.Count();
  layout.reserve(static_cast<size_t>(count));
  for (int32_t col = 1; col <= count; ++col) {
    TqvField& field = column(*query, col);
    // Letter and width are read once here and used for every row.
    layout.push_back({query->GetFieldTypeChar(col - 1), field.SourceTextWidth, &field});
  }
}

bool Registry::readStoredValue(const uint8_t* stored, const TqvField& field, const TColumnLayout& layout,
                               TRowValue& value) {
  // A text, whole number or float kept in the type the record gives it is
  // taken from the row's bytes in place; a null, a conversion and every other
  // letter go through the column's typed read.
  if (stored == nullptr) return false;
  switch (layout.Letter) {
    case 'C':
    case 'V': {
      if (field.DataType != dtString) return false;
      value.Text.clear();
      if (layout.Size > 0) {
        // The text a typed read gives, ending at its first zero byte.
        std::string_view text = TResultSet::TextIn(stored);
        // find gives npos when there is no zero byte, so min then keeps layout.Size characters.
        text = text.substr(0, std::min(text.find('\0'), static_cast<size_t>(layout.Size)));
        value.Text.assign(text);
      }
      break;
    }
    case 'I': {
      if (field.DataType != dtInteger) return false;
      int32_t number = 0;
      // Copied rather than cast, since the row's bytes need not be aligned for the type.
      std::memcpy(&number, stored, sizeof number);
      value.Number = number;
      break;
    }
    case 'E':
    case 'F':
    case 'N':
      if (field.DataType != dtFloat) return false;
      std::memcpy(&value.Float, stored, sizeof value.Float);
      break;
    default: return false;
  }
  // Cleared only on this path; the typed path sets Null from the column itself.
  value.Null = false;
  return true;
}

bool Registry::ReadRow(TQuery* query, const std::vector<TColumnLayout>& layout, bool withValues, int32_t& recNo,
                       std::vector<TRowValue>& values) {
  if (query == nullptr) {
    // A handle that names nothing has no end: a row numbered 0 without values.
    recNo = 0;
    values.clear();
    return true;
  }
  // Tested before anything is read, so an exhausted cursor leaves recNo and values as they were.
  if (query->Eof()) return false;
  recNo = query->GetRecNo();
  if (withValues) {
    // One value per layout entry; rows are read with the same sizes, so the vector is refilled in
    // place.
    values.resize(layout.size());
    for (size_t c = 0; c < layout.size(); ++c) readValue(*query, static_cast<int32_t>(c) + 1, layout[c], values[c]);
  }
  // The cursor moves on only after its row is read whole.
  query->Next();
  return true;
}

void Registry::readValue(TQuery& query, int32_t col, const TColumnLayout& layout, TRowValue& value) {
  // The query must have a result set, as any query whose layout was taken has; without a column
  // pointer the column is looked up and range-checked.
  TqvField& field = layout.Field != nullptr ? *layout.Field : column(query, col);
  // The query's own rows: their stored values are read without a call.
  if (readStoredValue(query.ResultSet->StoredValue(field), field, layout, value)) return;
  // A null value is still read by the typed getter below, which gives the type's zero value when
  // no data is present.
  value.Null = field.GetIsNull();
  switch (layout.Letter) {
    case 'C':
    case 'V':
      value.Text.clear();
      if (layout.Size > 0) {
        value.Text = field.GetAsString();
        // Text is cut to the column's width; a width of 0 gives an empty text.
        if (value.Text.size() > static_cast<size_t>(layout.Size)) value.Text.resize(static_cast<size_t>(layout.Size));
      }
      break;
    case 'D':
    // Dates and times come as ticks from the query, not from the column.
    case 'T': value.Number = query.GetFieldTicks(col - 1); break;
    case 'E':
    case 'F':
    case 'N': value.Float = field.GetAsFloat(); break;
    case 'G': value.Guid = field.GetAsGuid(); break;
    case 'I': value.Number = field.GetAsInteger(); break;
    case 'L': value.Number = field.GetAsBoolean() ? -1 : 0; break;
    case 'U': value.Number = field.GetAsLargeInt(); break;
    case 'Y': value.Number = field.GetAsCurrency(); break;
    // Any other letter sets only Null and leaves the earlier value in place.
    default: break;
  }
}

int32_t Registry::GetBlobSize(int32_t queryHandle, int32_t col) {
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr) return 0;
  column(*query, col);
  return query->GetBlobSize(col - 1);
}

// The blob is read into the query's own BlobStream, then copied out.
int32_t Registry::ReadBlob(int32_t queryHandle, int32_t col, void* buffer, int32_t capacity) {
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr) return 0;
  column(*query, col);
  query->ReadBlob(col - 1, query->BlobStream);
  // A negative capacity counts as 0. The count is returned even when buffer is null, though
  // nothing is then copied.
  const size_t n = std::min(query->BlobStream.size(), static_cast<size_t>(std::max(capacity, 0)));
  if (buffer != nullptr && n > 0) std::memcpy(buffer, query->BlobStream.data(), n);
  return static_cast<int32_t>(n);
}

// Parameters.

TKdbParam* Registry::replaceParam(TQuery& query, const std::string& name, uint8_t type) {
  // Removed and added anew, so a setter of another type also changes the parameter's type.
  if (TKdbParam* old = query.Params.FindParam(name)) query.Params.RemoveParam(old);
  return query.Params.AddParam(type, name, 1);
}

void Registry::SetParamNull(int32_t queryHandle, const std::string& name) {
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr) return;
  const std::string bare = paramName(name);
  TKdbParam* param = query->Params.FindParam(bare);
  // An existing parameter keeps its type; only a missing one is added, as a string.
  if (param == nullptr) param = query->Params.AddParam(kParamString, bare, 1);
  param->Clear();
}

void Registry::SetParamString(int32_t queryHandle, const std::string& name, const std::string& value) {
  // The value is kept as given: statements read parameters as values, never
  // as text of their own, so no quote needs doubling.
  if (TQuery* query = FindQuery(queryHandle)) replaceParam(*query, paramName(name), kParamString)->SetAsString(value);
}

void Registry::SetParamInteger(int32_t queryHandle, const std::string& name, int32_t value) {
  if (TQuery* query = FindQuery(queryHandle)) replaceParam(*query, paramName(name), kParamInteger)->SetAsInteger(value);
}

void Registry::SetParamLargeInt(int32_t queryHandle, const std::string& name, int64_t value) {
  if (TQuery* query = FindQuery(queryHandle)) replaceParam(*query, paramName(name), kParamLargeInt)->SetAsLargeInt(value);
}

void Registry::SetParamCurrency(int32_t queryHandle, const std::string& name, int64_t value) {
  if (TQuery* query = FindQuery(queryHandle)) replaceParam(*query, paramName(name), kParamCurrency)->SetAsCurrency(value);
}

void Registry::SetParamFloat(int32_t queryHandle, const std::string& name, double value) {
  if (TQuery* query = FindQuery(queryHandle)) replaceParam(*query, paramName(name), kParamFloat)->SetAsFloat(value);
}

void Registry::SetParamBoolean(int32_t queryHandle, const std::string& name, bool value) {
  if (TQuery* query = FindQuery(queryHandle)) replaceParam(*query, paramName(name), kParamBoolean)->SetAsBoolean(value);
}

void Registry::SetParamDateTime(int32_t queryHandle, const std::string& name, int64_t ticks) {
  TQuery* query = FindQuery(queryHandle);
  if (query == nullptr) return;
  // Every date has its value, those up to 30 December 1899 (day 0 and
  // before) included.
  const double days = static_cast<double>(ticks) / static_cast<double>(kTicksPerDay) - kDaysTo1899;
  // Example: ticks of 693594 days give 1.0; zero ticks give -693593.
  replaceParam(*query, paramName(name), kParamDateTime)->SetAsDateTime(days);
}

void Registry::SetParamMemo(int32_t queryHandle, const std::string& name, const std::string& value) {
  // Memos are stored as blob parameters, as SetParamBlob does.
  if (TQuery* query = FindQuery(queryHandle)) replaceParam(*query, paramName(name), kParamBlob)->SetAsBlob(value);
}

void Registry::SetParamBlob(int32_t queryHandle, const std::string& name, const std::string& bytes) {
  if (TQuery* query = FindQuery(queryHandle)) replaceParam(*query, paramName(name), kParamBlob)->SetAsBlob(bytes);
}

void Registry::SetParamGuid(int32_t queryHandle, const std::string& name, const TGuid& value) {
  if (TQuery* query = FindQuery(queryHandle)) replaceParam(*query, paramName(name), kParamGuid)->SetAsGuid(value);
}

}  // namespace mxesql
