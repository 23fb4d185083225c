// Where a table's file is: DataPath from TableName and DatabaseName (a
// folder, or the alias of a database component), the database component
// found for the name, the driver type read from the table file, and the
// version text.
#include <filesystem>

#include "engine/mxe_engine.h"
#include "os/code_page.h"
#include "os/os_error.h"
#include "os/folder_listings.h"
#include "table/component_search.h"
#include "table/vantor_table.h"
#include "vcl/date_time.h"

namespace vantor {

namespace {

// Appends '/' unless the text is empty or already ends with one, so an empty folder stays empty
// and "data" becomes "data/".
std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// Picks the folder in this order: a DatabaseName holding '/' or '.' exactly as written (no slash
// added here), the folder of the database component whose alias it names, the name itself as a
// folder, and with no name the process's current folder; a failing current_path gives an empty
// folder.
std::string TVantorTable::ResolveDataPath() {
  if (!FDatabaseName.empty() && FDatabaseName.find_first_of("/.") != std::string::npos) return FDatabaseName;
  if (TVantorDatabaseBase* database = Database()) return withSlash(database->DataPath());
  if (!FDatabaseName.empty()) return withSlash(FDatabaseName);
  std::error_code ignored;
  return withSlash(std::filesystem::current_path(ignored).string());
}

void TVantorTable::UpdateDataPath() {
  const std::filesystem::path table(FTableName);
  // A TableName with its own folder wins over DatabaseName, so "sub/orders" gives FDataPath "sub/"
  // whatever DatabaseName says.
  FDataPath = table.has_parent_path() ? table.parent_path().string() : ResolveDataPath();
  FDataPath = withSlash(FDataPath);
}

TVantorDatabaseBase* TVantorTable::Database() {
  // The component found is kept in FDatabase, so later calls return it at once until
  // SetDatabaseName clears it; on the server side nothing is searched and the kept value, possibly
  // null, is returned.
  if (FDatabase != nullptr || server()) return FDatabase;
  const std::string name = os::toUpper(FDatabaseName);
  // At design time every registered database is compared, at run time the component search walks
  // them; aliases match without regard to case.
  if (Designing()) {
    for (TVantorDatabaseBase* database : TVantorDatabaseBase::All()) {
      if (os::toUpper(database->DataPathAlias()) == name) return FDatabase = database;
    }
  } else {
    TVantorSearchObject search;
    for (auto* database = search.SearchFirst<TVantorDatabaseBase>(); database != nullptr;
         database = search.SearchNext<TVantorDatabaseBase>()) {
      if (os::toUpper(database->DataPathAlias()) == name) return FDatabase = database;
    }
  }
  // With no alias matched, a nonblank name must be an existing folder; trailing slashes are cut
  // first but a lone "/" is kept, so "/data//" is checked as "/data".
  std::string folder = FDatabaseName;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ignored;
  if (!FDatabaseName.empty() && !std::filesystem::is_directory(folder, ignored))
    RaiseTableError("Invalid DatabaseName value : " + FDatabaseName);
  return nullptr;
}

std::string TVantorTable::GetFullTableName() {
  if (!server()) UpdateDataPath();
  // Only the file part of TableName is joined to FDataPath, and a name without an extension gets
  // ".DBF": "orders" becomes FDataPath + "orders.DBF".
  std::string name = std::filesystem::path(FTableName).filename().string();
  if (!std::filesystem::path(name).has_extension()) name += ".DBF";
  return FDataPath + name;
}

std::string TVantorTable::ExistingFileName(const std::string& name) {
  // The server resolves its own names; locally the file on disk whose name matches ignoring case
  // is returned, or the name as given when none does.
  if (server()) return name;
  const auto found = LocalFileInAnyCase(name);
  return found ? found->string() : name;
}

std::optional<std::filesystem::path> TVantorTable::LocalFileInAnyCase(const std::filesystem::path& file) {
  try {
    // A name with no folder is looked for in "."; the raise in the handler throws, so no value
    // comes from the catch.
    return os::findFileIgnoringCase(file.has_parent_path() ? file.parent_path() : ".", file.filename().string());
  } catch (const os::OsError& e) {
    RaiseTableError(std::string("Unable to read the folder.\rFile: ") + file.string() + "\r" + e.what());
  }
}

bool TVantorTable::Exists() { return eng_FileExists(GetFullTableName().c_str()) != 0; }

TVantorTableType TVantorTable::GetTableType() {
  int16_t type = 0;
  if (server()) {
    type = connection().vn_GetTableType(FDatabaseName.c_str(), FTableName.c_str());
  } else {
    // Locally the type comes from the version byte read from the table file, which also decides
    // which memo file must sit beside it.
    UpdateDataPath();
    const std::string name = FDataPath + std::filesystem::path(FTableName).filename().string();
    uint8_t version = 0;
    try {
      version = TableVersionOf(name);
    } catch (const os::OsError&) {
      RaiseTableError("Unable to open table.\rFile: " + name);
    }
    TableFiles files;
    try {
      files = TableFilesOf(name, version);
    } catch (const os::OsError& e) {
      RaiseTableError(std::string("Unable to read the folder.\rFile: ") + name + "\r" + e.what());
    }
    type = int16_t(files.kind.type);
    if (files.memoMissing) {
      const std::filesystem::path memo = std::filesystem::path(name).replace_extension(files.kind.memoExtension);
      RaiseTableError("Associated MEMO file does not exist.\rFile: " + os::toUpper(memo.string()));
    }
  }
  // Any type outside 0..4 is stored and returned as ttZRNONE.
  FTableType = type >= 0 && type <= 4 ? TVantorTableType(type) : TVantorTableType::ttZRNONE;
  return FTableType;
}

std::string TVantorTable::Version() {
  std::string engine;
  if (!server()) {
    // The engine text is read only when the engine library loads; a connected server gives its own
    // text, and an unconnected one a fixed placeholder.
    engine = LoadEngineOnce() ? std::string(zr::zr_Version()) : std::string();
  } else if (FVantorConnection != nullptr && FVantorConnection->Connected()) {
    const char* text = FVantorConnection->vn_Version();
    engine = text != nullptr ? text : "";
  } else {
    engine = "<Server MXE>";
  }
  return engine + ", Vantor VCL 7.1.0.3, " + vcl::DateToStr(vcl::EncodeDate(2011, 4, 3));
}

}  // namespace vantor
