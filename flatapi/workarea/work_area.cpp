/*
 * Opens a table through either the local engine or a server connection, as `accessMethod_`
 * chooses, and keeps what the open told it: the field structure, the record size and a cached
 * record count. `InternalOpen` ensures a connection, opens the table and reads the structure into
 * `fields_`. Every later call goes through `SelectStep`, which selects `homeNumber_` and, on a
 * server, hands it the field names; `Access` then picks the table interface. Operations that may
 * change the record count refetch it. `Close` gives the work area up even when closing fails, and
 * settings that would change the open table are refused while it is open.
 */
#include "workarea/work_area.h"

#include <algorithm>
#include <utility>

#include "access/engine_errors.h"
#include "base/file_paths.h"
#include "base/truth.h"
#include "os/code_page.h"
#include "server_api/server_table_layout.h"
#include "workarea/table_type.h"

namespace flatapi {
namespace {

// Raised by `AttachConnection`, `SetAccessMethod` and `SetTableName` while a work area number is
// held or the table is open.
constexpr char kOpenTableRefused[] = "Cannot perform this operation on an open table";
// Prefix shared by the local and the server structure reads, so both failures read alike.
constexpr char kStructureUnreadable[] = "[InternalOpen] Error reading structure";

// Lets callers pass null names: they become empty strings.
std::string text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

}  // namespace

// The name is used in error messages and in the own connection's name, `Conn_` plus the name; the
// context supplies the error sink and the connection factory.
TMXEInterface::TMXEInterface(std::string name, WorkAreaContext context)
    : name_(std::move(name)), context_(context) {}

TMXEInterface::~TMXEInterface() = default;

// ---- Reaching the table ----

int32_t TMXEInterface::SelectStep() {
  // A number of 0 or less means nothing is open: the failure is reported and 0 returned, which
  // every caller treats as "do nothing".
  if (number_ <= 0) {
    ReportNoWorkArea();
    return 0;
  }
  // The engine's answer is read as an unsigned 16-bit value, so it is never negative; 0 still
  // counts as failure.
  if (accessMethod_ == kLocalAccess) return static_cast<uint16_t>(engineAccess().Select(homeNumber_));
  ServerTableRequests& server = Server();
  const int32_t selected = server.Select(homeNumber_);
  // A server is handed the field names after each successful selection; `fieldNames_` is null
  // under local access and after a close.
  if (selected > 0) server.ServeFieldsOf(fieldNames_);
  return selected;
}

void TMXEInterface::ReportNoWorkArea() {
  context_.errors->report(KR_ERROR_LIBRARY, 0, kNoOpenWorkArea);
}

TableAccess& TMXEInterface::Access() {
  if (accessMethod_ == kLocalAccess) return engineAccess();
  return Server();
}

// Null under server access, so `OrderPosGet` can tell the engine apart from a server.
EngineAccess* TMXEInterface::LocalEngine() {
  return accessMethod_ == kLocalAccess ? &engineAccess() : nullptr;
}

ServerTableRequests& TMXEInterface::Server() {
  // Throws rather than answering null: `ENotAvailable` when no connection factory exists at all,
  // otherwise an error naming this work area.
  if (connection_ == nullptr) {
    if (!*context_.connections) throw ENotAvailable(kNoConnectionClient);
    throw EMXEInterfaceError("The work area " + name_ + " has no server connection");
  }
  return connection_->TableRequests();
}

void TMXEInterface::EnsureConnection(bool required) {
  // Builds an own connection from the stored settings only once, and only when the factory exists.
  // The connection is required only for server access; local access goes on without it.
  if (connection_ != nullptr) return;
  if (!*context_.connections) {
    if (required) throw ENotAvailable(kNoConnectionClient);
    return;  // local access does without one
  }
  ownConnection_ = (*context_.connections)();
  ownConnection_->SetName("Conn_" + name_);
  ownConnection_->SetHost(ownHost_);
  ownConnection_->SetPassword(ownPassword_);
  ownConnection_->SetPort(ownPort_);
  ownConnection_->SetUser(ownUser_);
  ownConnection_->SetServerName(ownServerName_);
  ownConnection_->SetGroupName(ownGroupName_);
  ownConnection_->SetTriggers(false);
  connection_ = ownConnection_.get();
}

void TMXEInterface::AttachConnection(ServerConnection* connection) {
  // Re-attaching the same connection is a no-op; any other change is refused while a work area
  // number is held.
  if (connection == connection_) return;
  // Its number names a work area only on that server: on another it names
  // an unrelated table, or none.
  if (number_ != 0 || open_) throw EMXEInterfaceError(kOpenTableRefused);
  connection_ = connection;
}

void TMXEInterface::ForgetConnection(const ServerConnection* connection) {
  // Only the connection this object uses is cleared. `Close` then skips the server close, since
  // nothing is left to reach.
  if (connection_ == connection) connection_ = nullptr;
}

// ---- Open and close ----

int16_t TMXEInterface::InternalOpen(const char* fileName, const char* alias, int16_t openMode,
                                    int16_t tableType) {
  // The connection is ensured first, so a server open has one. State is reset before opening, so a
  // failed open leaves the object closed with no stale field names.
  EnsureConnection(accessMethod_ != kLocalAccess);
  number_ = homeNumber_ = 0;
  open_ = false;
  fieldNames_.reset();
  const std::string file = text(fileName);
  const std::string aliasText = text(alias);
  int16_t result = 0;
  if (accessMethod_ == kLocalAccess) {
    // Locally, the database name is the file's folder; through a server it is the whole file
    // argument.
    databaseName_ = extractFilePath(file);
    result = engineAccess().UseEx(file.c_str(), aliasText.c_str(), openMode, tableType, 0);
  } else {
    if (!connection_->Active()) connection_->SetActive(true);
    databaseName_ = file;
    result = Server().UseEx(databaseName_.c_str(), aliasText.c_str(), openMode, tableType, 0);
  }
  // The engine answers a failed open with 0 or a negative value: neither
  // names a work area. The engine reports why itself; the server does not.
  if (result <= 0) {
    // Only server failures are reported here; the engine reports its own.
    if (accessMethod_ != kLocalAccess) {
      context_.errors->report(KR_ERROR_LIBRARY, 0, "The server did not open " + aliasText + " in " + file);
    }
    return result;
  }
  number_ = homeNumber_ = result;
  open_ = true;
  try {
    TableAccess& table = Access();
    table.Select(homeNumber_);
    table.SetTurboRead(truthArgument(turboRead_));
    table.SetTranslate(truthArgument(translate_));
    const int32_t fieldCount = static_cast<uint16_t>(table.FieldCount());
    recordSize_ = table.RecSize();
    recordLength_ = recordSize_ + 1;
    // Set at open, so `GetRecord` and `PutRecord` are bounded by the real size even before the
    // caller asks `RecSize`.
    toldRecordSize_ = recordSize_;
    // The count is cached at open. `QueryRecCount` is issued as well, and its answer is not kept.
    recordCount_ = table.RecCount();
    countCached_ = true;
    table.QueryRecCount();
    if (accessMethod_ == kLocalAccess) {
      ReadStructure(fieldCount);
    } else {
      ReadServerStructure(fieldCount);
    }
    // Both table name and alias take the alias text, so `GetTableName` answers the alias, for
    // example `PEOPLE`.
    tableName_ = aliasText;
    alias_ = aliasText;
    // `SetOrder` and `IndexOpen` read this value: type 1 uses index names and makes an opened
    // index the controlling order.
    tableType_ = static_cast<uint8_t>(tableType);
    // Reset at every open, so the first `SetDebug` after it answers false.
    debug_ = false;
    Selected([](TableAccess& t) { return t.GoTop(); });
  } catch (...) {
    // No table stays open behind an object that failed to open it.
    try {
      // Any failure of the close is swallowed, so the original exception is the one rethrown.
      Close();
    } catch (...) {
    }
    throw;
  }
  return result;
}

void TMXEInterface::ReadStructure(int32_t fieldCount) {
  // Engine field numbers are 1-based. Names are uppercased so `FindField` matches any case. Any
  // engine failure becomes the single structure error. For example, an engine offset of 2 for
  // `NAME` is kept as 1.
  fields_.assign(static_cast<size_t>(fieldCount), Field{});
  try {
    EngineAccess& engine = engineAccess();
    for (int32_t i = 0; i < fieldCount; ++i) {
      Field& field = fields_[static_cast<size_t>(i)];
      field.name = os::toUpper(text(engine.FieldName(static_cast<int16_t>(i + 1))));
      const char* name = field.name.c_str();
      field.type = text(engine.FieldType(name));
      field.width = engine.FieldWidth(name);
      field.decimals = engine.FieldDecimals(name);
      // The engine's offset is 1-based; this object keeps the 0-based
      // position in the record image (the deletion mark at 0).
      field.offset = engine.FieldOffset(name) - 1;
    }
  } catch (...) {
    throw EMXEInterfaceError(kStructureUnreadable);
  }
}

void TMXEInterface::ReadServerStructure(int32_t fieldCount) {
  std::vector<vantor::ServerFieldLayout> layout;
  try {
    // The sizes are checked before the structure is even asked for.
    vantor::CheckServerTableSize(fieldCount, recordSize_);
    layout = vantor::ReadServerStructure(Server().GetStructure(), fieldCount, recordSize_);
  } catch (const vantor::EServerTableLayout& e) {
    throw EMXEInterfaceError(std::string(kStructureUnreadable) + ": " + e.what());
  }
  fields_.clear();
  fields_.reserve(layout.size());
  // The names list is built beside `fields_` and handed to the server on every `SelectStep`.
  auto names = std::make_shared<std::vector<std::string>>();
  for (vantor::ServerFieldLayout& field : layout) {
    fields_.push_back(
        Field{os::toUpper(field.name), std::move(field.type), field.width, field.decimals, field.offset});
    names->push_back(fields_.back().name);
  }
  fieldNames_ = std::move(names);
}

void TMXEInterface::Close() {
  // The work area is given up whatever its server answers: a close that
  // failed and kept it would fail again at every later try, and the caller
  // could never be rid of it. The first failure is raised afterwards.
  FirstFailure failure;
  // A freed connection took its server's work areas with it when it logged
  // out: nothing is left to close there.
  const bool reachable = accessMethod_ == kLocalAccess || connection_ != nullptr;
  failure.run([&] {
    // The table is closed only when a number is held, the connection still exists and selection
    // succeeds.
    if (number_ > 0 && reachable && SelectStep() > 0) Access().Close();
  });
  failure.run([&] {
    // Only an own connection is deactivated, and only under server access; an attached connection
    // is left as it is.
    if (accessMethod_ != kLocalAccess && ownConnection_ && ownConnection_->Active()) ownConnection_->SetActive(false);
  });
  // This reset happens whatever failed above, so the object is always closed afterwards.
  number_ = homeNumber_ = 0;
  open_ = false;
  fieldNames_.reset();
  recordCount_ = 0;
  RefetchCount();
  ForgetToldSizes();
  failure.raise();
}

// ---- Structure ----

const TMXEInterface::Field* TMXEInterface::FindField(const char* field) const {
  // A linear search on the uppercased name; the first match wins, and null means unknown.
  const std::string wanted = os::toUpper(text(field));
  auto found = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return f.name == wanted; });
  return found == fields_.end() ? nullptr : &*found;
}

int32_t TMXEInterface::FieldCount() {
  if (SelectStep() <= 0) return 0;
  return static_cast<int16_t>(fields_.size());
}

int32_t TMXEInterface::FieldNum(const char* field) {
  if (SelectStep() <= 0) return 0;
  const Field* found = FindField(field);
  // The 1-based position in `fields_`, for example `age` is at index 1 and answers 2; unknown
  // answers 0.
  return found == nullptr ? 0 : static_cast<int32_t>(found - fields_.data()) + 1;
}

int32_t TMXEInterface::FieldWidth(const char* field) {
  if (SelectStep() <= 0) return 0;
  const Field* found = FindField(field);
  return found == nullptr ? 0 : static_cast<int16_t>(found->width);
}

int32_t TMXEInterface::FieldDecimals(const char* field) {
  if (SelectStep() <= 0) return 0;
  const Field* found = FindField(field);
  return found == nullptr ? 0 : static_cast<int16_t>(found->decimals);
}

int32_t TMXEInterface::FieldOffset(const char* field) {
  if (SelectStep() <= 0) return 0;
  const Field* found = FindField(field);
  return found == nullptr ? 0 : static_cast<int16_t>(found->offset);
}

const char* TMXEInterface::FieldType(const char* field) {
  if (SelectStep() <= 0) return nullptr;
  const Field* found = FindField(field);
  return found == nullptr ? nullptr : found->type.c_str();
}

// ---- Record count ----

int32_t TMXEInterface::RecCount() {
  // A cached count is answered without asking. The count is zeroed first, so a query that throws
  // leaves 0, with the cache still unset.
  if (countCached_) return recordCount_;
  recordCount_ = 0;
  recordCount_ = Selected([](TableAccess& t) { return t.RecCount(); });
  countCached_ = true;
  return recordCount_;
}

int32_t TMXEInterface::Append() {
  if (SelectStep() <= 0) return 0;
  return CountAppended(Access().Append());
}

int32_t TMXEInterface::AppendBlank() {
  if (SelectStep() <= 0) return 0;
  return CountAppended(Access().AppendBlank());
}

int32_t TMXEInterface::CountAppended(int32_t result) {
  // Locally the count is asked again later; a server's answer is taken as the new count.
  if (accessMethod_ == kLocalAccess) {
    RefetchCount();
  } else {
    recordCount_ = result;  // the server answers the new record count
    countCached_ = true;
  }
  return result;
}

int16_t TMXEInterface::AppendFrom(const char* fileName, int16_t sourceType, const char* scope) {
  if (SelectStep() <= 0) return 0;
  const int16_t result = Access().AppendFrom(fileName, sourceType, scope);
  RefetchCount();
  return result;
}

void TMXEInterface::Pack() {
  if (SelectStep() <= 0) return;
  Access().Pack();
  RefetchCount();
}

int32_t TMXEInterface::Query(const char* expression) {
  if (SelectStep() <= 0) return 0;
  const int32_t result = Access().Query(expression);
  RefetchCount();
  return result;
}

void TMXEInterface::Recall() {
  if (SelectStep() <= 0) return;
  Access().Recall();
  RefetchCount();
}

void TMXEInterface::Zap() {
  // A zap refused leaves the records, and the count, as they were.
  if (SelectStep() > 0) Access().Zap();
  // The kept count is 0 at once, before it is refetched, even when the selection failed.
  recordCount_ = 0;
  RefetchCount();
}

int16_t TMXEInterface::CreateNew(const char* fileName, const char* alias, int16_t tableType, int16_t fieldCount) {
  int16_t result = 0;
  if (accessMethod_ == kLocalAccess) {
    result = engineAccess().CreateNew(fileName, alias, tableType, fieldCount);
  } else {
    // The server takes the folder and the file name apart; it names the alias itself.
    const std::string file = text(fileName);
    // A server receives the folder and the file name separately.
    result = Server().CreateNew(extractFilePath(file).c_str(), extractFileName(file).c_str(), tableType, fieldCount);
  }
  // The work area number is taken from the result even when it is 0; `open_` is left as it was.
  number_ = homeNumber_ = result;
  recordCount_ = 0;
  RefetchCount();
  return result;
}

// ---- Composite operations ----

int32_t TMXEInterface::Edit() {
  const int32_t selected = SelectStep();
  // A failed selection's answer is passed through unchanged; otherwise the current record is
  // locked.
  if (selected < 1) return selected;
  TableAccess& table = Access();
  return table.Rlock(table.RecNo());
}

void TMXEInterface::Post() {
  // Commit first, then release the locks, so the written record is stored before other users may
  // lock it.
  Selected([](TableAccess& t) { return t.Commit(); });
  Selected([](TableAccess& t) { return t.Unlock(0); });
}

void TMXEInterface::Replace(const char* field, int16_t typeCode, const void* value) {
  Selected([&](TableAccess& t) { return t.Replace(field, typeCode, value); });
}

void TMXEInterface::SetTranslate(bool on) {
  // Unchanged values are skipped. The stored setting is also applied at every open.
  if (on == translate_) return;
  translate_ = on;
  Selected([&](TableAccess& t) { t.SetTranslate(truthArgument(on)); });
}

void TMXEInterface::SetTurboRead(bool on) {
  if (on == turboRead_) return;
  turboRead_ = on;
  Selected([&](TableAccess& t) { t.SetTurboRead(truthArgument(on)); });
}

// ---- Settings of the object ----

void TMXEInterface::SetAccessMethod(uint8_t method) {
  // Only 0 (local) and 1 (server) are accepted.
  if (method != kLocalAccess && method != kServerAccess) {
    throw EMXEInterfaceError("Invalid access method " + std::to_string(method) + " (0 local, 1 server)");
  }
  // Runs before the equality test, so choosing server access ensures a connection even when server
  // is already chosen.
  EnsureConnection(method == kServerAccess);
  if (method == accessMethod_) return;
  if (open_) throw EMXEInterfaceError(kOpenTableRefused);
  accessMethod_ = method;
  // Switching to local access loads the engine.
  if (method == kLocalAccess) loadEngine(*context_.errors);
}

void TMXEInterface::SetTableName(const std::string& name) {
  // The same name is accepted even while the table is open; any other name is refused.
  if (name == tableName_) return;
  if (number_ != 0 || open_) throw EMXEInterfaceError(kOpenTableRefused);
  tableName_ = name;
}

// Not checked; `GetTableType` appends the table name directly, so the name needs a trailing
// separator.
void TMXEInterface::SetDatabaseName(const std::string& name) { databaseName_ = name; }

// Clamped to at least 1, for example 0 becomes 1.
void TMXEInterface::SetFetchCount(int32_t count) { fetchCount_ = std::max(count, 1); }

// Answers the previous value.
bool TMXEInterface::SetDebug(bool on) { return std::exchange(debug_, on); }

int32_t TMXEInterface::GetTableType() {
  if (accessMethod_ == kLocalAccess) {
    // The path is the plain concatenation of database name and table name.
    tableType_ = recognizeTableType(databaseName_ + tableName_);
  } else {
    tableType_ = static_cast<uint8_t>(Server().GetTableType(databaseName_.c_str(), tableName_.c_str()));
  }
  // The high bit is masked off the kept type before answering.
  return tableType_ & 0x7F;
}

}  // namespace flatapi
