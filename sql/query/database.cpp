#include "database.h"

#include "engine/mxe_engine.h"
#include "convert_error.h"
#include "errors.h"
#include "mxe_query.h"
#include "sort_list.h"
#include "sql_utils.h"
#include "statement_model.h"
#include "table_files.h"
#include "tokens.h"

namespace mxesql {

namespace zr = vantor::zr;

namespace {

constexpr int32_t kErrCreateTable = 594, kErrColumnType = 595, kErrAlterTable = 602;
constexpr int32_t kDoubleWidth = 20, kDoubleDecimals = 6;

int32_t& databaseCounter() {
  static int32_t counter = 0;
  return counter;
}

// The error function that was installed before this library's: it still
// hears every report (the program hosting this library has its own).
ZR_ERRORFUNC previousErrorFunction = nullptr;

// The engine's reports reach the statement's error list, then the function
// installed before. Without one, the result 0 lets a waiting lock go on
// waiting until its time-out; with one, its answer decides.
int32_t engineErrorFunction(ZR_ERRORINFO* info) {
  if (info == nullptr) return 0;
  // The text already holds the detail.
  const EngineErrorRecord record{info->code, 0, info->text, nullptr};
  EngineErrorCallback(&record);
  return previousErrorFunction != nullptr ? previousErrorFunction(info) : 0;
}

}  // namespace

void InstallEngineErrorFunction() {
  // The engine keeps one error function for the process: this library
  // installs its own once, chained to the one it replaces, and leaves it in
  // place instead of installing it again at every connect.
  static bool installed = false;
  static ZR_ERRORINFO record{};
  if (installed) return;
  previousErrorFunction = zr::zr_SetErrorFunc(engineErrorFunction, &record);
  installed = true;
}

std::string MakeAlias(const std::string& fileName) {
  if (fileName.empty()) return {};
  const size_t slash = fileName.find_last_of('/');
  std::string alias = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = alias.find('.');
  if (dot != std::string::npos) alias.erase(dot);
  if (alias.size() > 8) alias.resize(8);
  for (char& c : alias) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c < 'A' || c > 'Z') c = '_';
  }
  std::string candidate = alias;
  for (int n = 1; zr::zr_WorkArea(candidate.c_str()) != 0; ++n) {
    const std::string number = std::to_string(n);
    candidate = alias.substr(0, 8 - std::min<size_t>(8, number.size())) + number;
  }
  return candidate;
}

// The base database.

TDatabase::TDatabase(int32_t handle, uint8_t tableType) : Handle(handle), TableType(tableType) {}

TDatabase::~TDatabase() { releaseAll(); }

void TDatabase::releaseAll() noexcept {
  try {
    FreeLinkedTables();
  } catch (...) {
    // Tables that cannot be closed are forgotten with the database.
  }
  FreeQueries();
}

int32_t TDatabase::Connect(const std::string& databaseName, bool exclusive, bool readOnly,
                           const std::string& password, bool caseSensitive) {
  DatabaseName = databaseName;
  Exclusive = exclusive;
  ReadOnly = readOnly;
  Password = password;
  CaseSensitive = caseSensitive;
  CaseSensitiveCompare = caseSensitive;
  return 0;
}

void TDatabase::Disconnect() {
  CloseQueries();
  CloseLinkedTables();
  FreeLinkedTables();
}

bool TDatabase::Open(const std::string& databaseName, bool exclusive, bool readOnly, const std::string& password) {
  ConnectionNumber = Connect(databaseName, exclusive, readOnly, password, false);
  return ConnectionNumber != 0;
}

TQuery* TDatabase::AddQuery() {
  QueryList.push_back(CreateQuery());
  return QueryList.back().get();
}

void TDatabase::CloseQueries() {
  for (auto& query : QueryList)
    if (query) query->Close();
}

void TDatabase::CloseLinkedTables() {
  for (int32_t i = 0; i < LinkList.GetCount(); ++i)
    if (TSQLBaseTable* table = LinkList.GetItem(i)->Table.get()) table->SetActive(false);
}

void TDatabase::FreeLinkedTables() {
  for (int32_t i = 0; i < LinkList.GetCount(); ++i) LinkList.GetItem(i)->Table.reset();
  LinkList.Clear();
}

void TDatabase::FreeQueries() { QueryList.clear(); }

TQuery* TDatabase::FindQuery(int32_t handle) const {
  for (const auto& query : QueryList)
    if (query && query->Handle == handle) return query.get();
  return nullptr;
}

void TDatabase::RemoveQuery(int32_t handle) {
  for (auto& query : QueryList) {
    if (query && query->Handle == handle) {
      query.reset();
      return;
    }
  }
}

// The engine database.

TMxeDatabase::TMxeDatabase(int32_t handle, uint8_t tableType, std::string tableList, bool translate, bool deleted,
                           bool century, std::string password, std::string dateFormat, int32_t memoBlockSize,
                           int32_t commitLevel)
    : TDatabase(handle, tableType),
      TableList(std::move(tableList)),
      DateFormat(std::move(dateFormat)),
      Translate(translate),
      Deleted(deleted),
      Century(century),
      MemoBlockSize(memoBlockSize),
      CommitLevel(commitLevel) {
  Password = std::move(password);
}

// The tables close while this object can still close them in the engine.
TMxeDatabase::~TMxeDatabase() { releaseAll(); }

int32_t TMxeDatabase::Connect(const std::string& databaseName, bool exclusive, bool readOnly,
                              const std::string& password, bool) {
  const int32_t number = ++databaseCounter();
  if (!vantor::LoadEngineOnce())
    throw EGeneralError("The core engine " + std::string(vantor::kEngineLibrary) +
                        " cannot be loaded: " + vantor::EngineBinding.LoadError());
  InstallEngineErrorFunction();
  TDatabase::Connect(databaseName, exclusive, readOnly, password, true);
  return number;
}

void TMxeDatabase::Disconnect() {
  for (TSQLBaseTable*& table : Tables) {
    if (table != nullptr && table->WorkArea > 0) {
      try {
        table->SetActive(false);
      } catch (...) {
        // One table that cannot be closed does not keep the others open.
      }
    }
  }
  Tables.clear();
}

std::unique_ptr<TQuery> TMxeDatabase::CreateQuery() { return std::make_unique<TMxeQuery>(this); }

void TMxeDatabase::ApplySettings() {
  zr::zr_SetExact(-1);
  zr::zr_SetSoftSeek(0);
  // Setting the century or the date format makes the engine build its date
  // picture again; both are asked first, as another connection of this
  // process may have changed them, and set only when they differ.
  if ((zr::zr_GetCentury() != 0) != Century) zr::zr_SetCentury(Century ? -1 : 0);
  if (zr::zr_GetDateFormat() != ZR_DATE_STORED) zr::zr_SetDateFormat(ZR_DATE_STORED);
  zr::zr_SetDeleted(Deleted ? -1 : 0);
  if (MemoBlockSize != 0) zr::zr_SetMemoBlockSize(static_cast<int16_t>(MemoBlockSize & 0xFFFF));
  // A setting the engine refuses is not the fault of the statement that follows.
  EngineErrors::instance().TakeReport();
}

int32_t TMxeDatabase::OpenTable(TSQLBaseTable& table, const std::string& fileName, int32_t mode) {
  const std::string alias = MakeAlias(fileName);
  const int16_t area = zr::zr_UseEx(fileName.c_str(), alias.c_str(), static_cast<int16_t>(mode), table.TableType,
                                static_cast<int16_t>(CommitLevel & 0xFF));
  if (area > 0) {
    if (!Password.empty()) {
      table.Password = Password;
      zr::zr_SetPassword(Password.c_str());
    }
    zr::zr_SetTranslate(Translate ? -1 : 0);
    Tables.push_back(&table);
  }
  return area;
}

void TMxeDatabase::CloseTable(TSQLBaseTable& table) {
  if (table.WorkArea <= 0) return;
  struct Forget {
    std::vector<TSQLBaseTable*>& tables;
    TSQLBaseTable* table;
    ~Forget() {
      for (TSQLBaseTable*& t : tables)
        if (t == table) t = nullptr;
    }
  } forget{Tables, &table};
  zr::zr_Select(static_cast<int16_t>(table.WorkArea));
  zr::zr_Close();
}

void TMxeDatabase::CreateTable(const TCreateTableItem& item) {
  const std::string name = StripBrackets(item.TableName);
  const std::string path = ResolveTableFile(DatabaseName, name, TableNameKind::Identifier, true);
  if (path.empty()) RaiseQueryError(kErrCreateTable, name);
  const std::string alias = FileTitle(path);
  const int16_t created = zr::zr_CreateNew(path.c_str(), alias.c_str(), TableType, static_cast<int16_t>(item.FieldCount()));
  if (created <= 0) RaiseQueryErrorCode(kErrCreateTable);
  struct CloseAtEnd {
    ~CloseAtEnd() { zr::zr_Close(); }
  } closeAtEnd;
  for (const auto& field : item.Fields) {
    const std::string fieldName = StripBrackets(field->FieldName);
    const char* letter = nullptr;
    int32_t width = 0, decimals = 0;
    switch (field->DataType) {
      case tok::kCharacter: letter = "C", width = field->Size; break;
      case tok::kBoolean: letter = "L", width = 1; break;
      case tok::kDate: letter = "D", width = 8; break;
      case tok::kBlob: letter = "B", width = 14; break;
      case tok::kDouble:
        // The statement gives no size for DOUBLE; a field of width 0 holds
        // nothing, so such a column gets room for 13 digits and 6 decimals.
        letter = "F";
        width = field->Size > 0 ? field->Size : kDoubleWidth;
        decimals = field->Size > 0 ? field->Scale : kDoubleDecimals;
        break;
      case tok::kMemo: letter = "M", width = 8; break;
      case tok::kPicture: letter = "P", width = 8; break;
      default: RaiseQueryError(kErrColumnType, std::to_string(field->DataType));
    }
    zr::zr_CreateField(fieldName.c_str(), letter, static_cast<int16_t>(width), static_cast<int16_t>(decimals));
  }
  if (zr::zr_CreateExec() == 0) RaiseQueryError(kErrCreateTable, name);
}

void TMxeDatabase::AlterTable(const TCreateTableItem& item) {
  const size_t slash = item.TableName.find_last_of('/');
  RaiseQueryError(kErrAlterTable, StripBrackets(slash == std::string::npos ? item.TableName : item.TableName.substr(slash + 1)));
}

}  // namespace mxesql
