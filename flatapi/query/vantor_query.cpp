// The query's properties, the statement steps (prepare, open, execute,
// close) and the structure of the result.
#include "query/vantor_query.h"

#include <filesystem>
#include <utility>

#include "base/text.h"
#include "loaders/sql_library.h"
#include "os/code_page.h"
#include "table/component_search.h"
#include "table/environment_link.h"
#include "vcl/date_time.h"

namespace flatapi {
namespace {

using TAccessMethod = vantor::vncommon::TAccessMethod;

constexpr char kMissingDatabaseName[] = "Missing DatabaseName property";
constexpr char kNoConnection[] = "No VantorConnection specified";
constexpr char kNotConnected[] = "Not connected";

// Whether a database name is a folder itself rather than a name to look up
// (by the rule the connection applies to it too).
bool isPath(const std::string& name) { return name.find_first_of("/.") != std::string::npos; }

// The program's database component whose alias is `name` (letter case
// aside), or null.
const vantor::TVantorDatabaseBase* databaseNamed(const std::string& name) {
  const std::string wanted = os::toUpper(name);
  vantor::TVantorSearchObject search;
  for (auto* database = search.SearchFirst<vantor::TVantorDatabaseBase>(); database != nullptr;
       database = search.SearchNext<vantor::TVantorDatabaseBase>()) {
    if (os::toUpper(database->DataPathAlias()) == wanted) return database;
  }
  return nullptr;
}

}  // namespace

TVantorQuery::TVantorQuery(vcl::TComponent* owner) : vcl::TDataSet(owner) {}

TVantorQuery::~TVantorQuery() {
  MarkDestroying();
  try {
    Close();
  } catch (...) {
    // A statement that cannot be released now is released with its connection.
  }
  leaveConnection();
}

// ---- Properties

void TVantorQuery::SetAccessMethod(TAccessMethod method) {
  if (method == accessMethod_) return;
  if (Active()) throw EVantorQueryError("Cannot change data access method while table is open");
  accessMethod_ = method;
}

void TVantorQuery::SetDatabaseName(const std::string& name) {
  if (name == databaseName_) return;
  databaseName_ = name;
  vantor::TVantorSqlRequests* connection = connection_ != nullptr ? connection_ : internalConnection_.get();
  if (connection == nullptr) return;
  connection->SetDataBaseName(name);
  if (accessMethod_ == TAccessMethod::amLocal) {
    dataPath_ = ResolveDataPath(nullptr);
    connection->SetSQLDataPath(dataPath_);
  }
}

void TVantorQuery::Loaded() {
  vcl::TDataSet::Loaded();
  vantor::TVantorSqlRequests* connection = connection_ != nullptr ? connection_ : internalConnection_.get();
  if (connection != nullptr) connection->SetDataBaseName(databaseName_);
}

void TVantorQuery::SetVantorConnection(vantor::TVantorConnection* connection) {
  if (connection == connection_) return;
  // The statement handles belong to the server that gave them: on another
  // one they name another caller's statement, and this one is never released.
  if (Active() || openHandle_ > 0 || execHandle_ > 0) Fail("Cannot perform this operation on an open table");
  leaveConnection();
  connection_ = connection;
  if (connection_ != nullptr) connection_->AddDataSetToList(this);
}

void TVantorQuery::leaveConnection() noexcept {
  if (connection_ != nullptr) connection_->RemoveDataSetFromList(this);
  connection_ = nullptr;
}

void TVantorQuery::UnlinkConnection() {
  // The connection is going: it has closed the query already where it could.
  leaveConnection();
}

void TVantorQuery::SetFetchCount(int32_t count) { fetchCount_ = count < 1 ? 1 : count; }

std::string TVantorQuery::Version() const {
  std::string engine = kVersion;
  if (accessMethod_ == TAccessMethod::amServer) {
    engine = connection_ != nullptr && connection_->Active() ? connection_->Version() : "<Server MXE>";
  }
  return engine + ", VantorQuery " + kVersion + ", " + vcl::DateToStr(vcl::EncodeDate(2010, 5, 16));
}

// ---- Reaching the SQL engine

void TVantorQuery::Fail(const std::string& text) {
  lastError_ = text;
  throw EVantorQueryError(text);
}

vantor::TVantorSqlRequests& TVantorQuery::Connection() {
  if (connection_ != nullptr) return *connection_;
  if (accessMethod_ == TAccessMethod::amServer) Fail(kNoConnection);
  if (!internalConnection_) {
    internalConnection_ = std::make_unique<vantor::TVantorConnection>();
    internalConnection_->SetTriggers(false);
    internalConnection_->SetDataBaseName(databaseName_);
  }
  return *internalConnection_;
}

void TVantorQuery::CheckConnection() {
  vantor::TVantorSqlRequests& connection = Connection();
  if (accessMethod_ == TAccessMethod::amServer && !connection.Active()) Fail(kNotConnected);
}

void TVantorQuery::LoadSqlEngine() {
  // Quietly, from beside this library: a missing engine fails this call; it
  // must not show a message or end the caller's program.
  if (!vantor::LoadSQLLibrary(vantor::besideThisModule(vantor::kSqlLibrary))) {
    Fail(std::string(vantor::kSqlLibrary) + " cannot be loaded: " + vantor::SQLLibraryLoadError());
  }
}

std::string TVantorQuery::ResolveDataPath(const vantor::TVantorDatabaseBase* database) const {
  if (!databaseName_.empty() && isPath(databaseName_)) return databaseName_;
  std::string folder = database != nullptr ? database->DataPath() : std::string();
  if (folder.empty()) folder = std::filesystem::current_path().string();
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

void TVantorQuery::TakeEnvironmentSettings() {
  vantor::TVantorSearchObject search;
  if (const auto* environment = search.SearchFirst<vantor::TVantorEnvBase>()) {
    const vantor::TVantorTableSettings settings = environment->TableSettings();
    century_ = settings.Century;
    SetDeleted = settings.Deleted;
    memoBlockSize_ = settings.MemoBlockSize;
  }
}

std::vector<vantor::SqlParam> TVantorQuery::ParamsForConnection() const {
  std::vector<vantor::SqlParam> params;
  for (int i = 0; i < params_.Count(); ++i) {
    const TParam& param = params_[i];
    params.push_back({param.Name, uint8_t(param.DataType), uint8_t(param.ParamType), param.NativeData()});
  }
  return params;
}

int32_t TVantorQuery::Prepare() {
  if (accessMethod_ == TAccessMethod::amServer && databaseName_.empty()) Fail(kMissingDatabaseName);
  vantor::TVantorSqlRequests& connection = Connection();
  if (accessMethod_ == TAccessMethod::amLocal) {
    LoadSqlEngine();
    // Looked up for this statement only: the component may be gone by the next.
    dataPath_ = ResolveDataPath(databaseNamed(databaseName_));
    // A connection shared with others may name another database by now.
    connection.SetDataBaseName(databaseName_);
    connection.SetSQLDataPath(dataPath_);
  }
  TakeEnvironmentSettings();
  int32_t error = 0;
  std::string errorText;
  int32_t handle = connection.vn_sql_Prepare(
      accessMethod_, databaseName_, tableList_.ForConnection(), century_ ? -1 : 0, DateFormat, SetDeleted ? -1 : 0,
      memoBlockSize_, ParamsForConnection(), ReadOnly, vantor::vncommon::TVantorTableType(tableType_), Password,
      OEMTranslate, CommitLevel, error, errorText);
  lastError_ = errorText;
  // An error with a handle is a failure too: the engine may already have
  // freed what the handle named.
  if (handle <= 0 || error > 0) {
    ReleaseStatement(handle);
    Fail(errorText.empty() ? "Unable to prepare SQL statement" : errorText);
  }
  return handle;
}

void TVantorQuery::PrepareAndOpen() {
  openHandle_ = Prepare();
  int32_t error = 0;
  std::string errorText;
  Connection().vn_sql_OpenSQL(accessMethod_, openHandle_, SQLText(), rowCount_, fieldCount_, recordSize_, error,
                              errorText);
  lastError_ = errorText;
  if (error > 0) {
    Fail(errorText.empty() ? "Unable to execute SQL statement:\r\r" + SQLText() : errorText);
  }
  if (rowCount_ < 0 || fieldCount_ < 0 || recordSize_ < 0) {
    Fail("The SQL engine answered a negative row count, field count or record size");
  }
  // Every row travels in an answer with its record number and the block's
  // count: a record size no answer can carry is damage, refused before it
  // sizes the record buffers.
  constexpr int64_t kRowOverhead = 16;
  if (accessMethod_ == TAccessMethod::amServer && recordSize_ + kRowOverhead > Connection().MaxFrameSize()) {
    Fail("The SQL engine answered a record size of " + std::to_string(recordSize_) +
         " bytes, more than one answer can carry");
  }
}

void TVantorQuery::ReleaseStatement(int32_t& handle) noexcept {
  if (handle <= 0) return;
  const int32_t released = handle;
  handle = 0;
  try {
    vantor::TVantorSqlRequests& connection = Connection();
    connection.vn_sql_CloseSQL(accessMethod_, released);
    connection.vn_sql_UnPrepare(accessMethod_, released);
  } catch (...) {
    // The statement ends with its connection at the latest.
  }
}

// ---- Opening and closing

void TVantorQuery::InternalOpen() {
  rowCount_ = fieldCount_ = recordSize_ = 0;
  openHandle_ = 0;
  rows_.clear();
  if (accessMethod_ == TAccessMethod::amServer && databaseName_.empty()) Fail(kMissingDatabaseName);
  if (trimBlanks(SQLText()).empty()) Fail("No SQL statement available");
  CheckConnection();
  opening_ = true;
  try {
    InternalInitFieldDefs();
  } catch (...) {
    opening_ = false;
    throw;
  }
  opening_ = false;
  if (openHandle_ == 0) return;
  if (DefaultFields()) CreateFields();
  BindFields(true);
  BookmarkSize = 4;
  currentRow_ = -1;
  open_ = true;
}

void TVantorQuery::InternalClose() {
  ReleaseStatement(openHandle_);
  rows_.clear();
  // A closed query has no rows to count.
  rowCount_ = 0;
  open_ = false;
  BindFields(false);
  if (DefaultFields()) DestroyFields();
}

void TVantorQuery::InternalInitFieldDefs() {
  if (openHandle_ == 0) PrepareAndOpen();
  FieldDefs().Clear();
  if (fieldCount_ < 1) Fail("FFieldCount < 1");
  vcl::TMemoryStream* structure = Connection().vn_sql_GetStructure(accessMethod_, openHandle_);
  if (structure == nullptr) Fail("NIL stream");
  const std::vector<uint8_t>& bytes = structure->Bytes();
  try {
    columns_ = ReadResultLayout(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                fieldCount_, recordSize_);
  } catch (const EVantorQueryError& e) {
    Fail(e.what());
  }
  for (const ResultColumn& column : columns_) FieldDefs().Add(column.name, column.dataType, column.fieldSize, false);
  // Describing the fields outside an open leaves no statement behind.
  if (!open_ && !opening_) ReleaseStatement(openHandle_);
}

// ---- Statements that return no rows

void TVantorQuery::ExecSQL() {
  if (accessMethod_ == TAccessMethod::amServer && databaseName_.empty()) Fail(kMissingDatabaseName);
  if (accessMethod_ == TAccessMethod::amLocal) LoadSqlEngine();
  const bool preparedHere = execHandle_ <= 0;
  if (preparedHere) {
    CheckConnection();
    execHandle_ = Prepare();
  }
  int32_t error = 0;
  std::string errorText;
  try {
    Connection().vn_sql_ExecSQL(accessMethod_, execHandle_, SQLText(), ParamsForConnection(), error, errorText);
  } catch (...) {
    if (preparedHere) ReleaseStatement(execHandle_);
    throw;
  }
  lastError_ = errorText;
  if (preparedHere) Connection().vn_sql_UnPrepare(accessMethod_, std::exchange(execHandle_, 0));
  if (error > 0) Fail(errorText.empty() ? "Unable to execute SQL statement:\r\r" + SQLText() : errorText);
}

}  // namespace flatapi
