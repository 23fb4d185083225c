#include "mxe_query.h"

#include <filesystem>

#include "database.h"
#include "engine/mxe_engine.h"
#include "errors.h"
#include "mxe_table.h"
#include "result_set.h"
#include "sql_base_table.h"
#include "sql_utils.h"
#include "table_files.h"
#include "tokens.h"

namespace mxesql {

namespace zr = vantor::zr;

namespace {

constexpr int32_t kErrTableFormat = 526;
constexpr int32_t kErrPack = 594, kErrZap = 605, kErrReindex = 603;
constexpr int16_t kOpenExclusive = 2;

uint8_t commitLevelOf(const std::string& text) {
  if (text == "CLNONE") return 2;
  if (text == "CLFULL") return 0;
  return 1;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

TMxeQuery::TMxeQuery(TMxeDatabase* database) : TQuery(database) {}

void TMxeQuery::ExecCreateDatabase(const std::string& databaseName, const std::string&, const std::string&,
                                   const std::string&, bool) {
  // A relative folder is made in the database folder, never in the working directory.
  std::filesystem::path folder(databaseName);
  if (folder.is_relative()) folder = std::filesystem::path(DatabaseName.empty() ? "." : DatabaseName) / folder;
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);  // an existing folder is no failure
}

void TMxeQuery::runOnTables(TTableList& tables, int32_t error, const char* statement, int16_t (*operation)()) {
  std::vector<std::pair<int16_t, std::string>> open;
  auto closeOpen = [&] {
    for (const auto& [area, name] : open) {
      zr::zr_Select(area);
      zr::zr_Close();
    }
    open.clear();
  };
  try {
    for (const auto& item : tables) {
      const std::string name = StripBrackets(item->TableName);
      const std::string path = ResolveTableFile(DatabaseName, name,
                                                item->IsFileName ? TableNameKind::Path : TableNameKind::Identifier, true);
      const std::string alias = MakeAlias(path);
      const int16_t area = path.empty() ? 0 : zr::zr_Use(path.c_str(), alias.c_str(), kOpenExclusive, TableType);
      if (area < 1) {
        // The tables of earlier statements stay open for the next ones: the
        // exclusive open then fails on this connection's own table.
        if (!path.empty() && LinkList->HoldsOpen(path)) {
          EngineErrors::instance().TakeReport();
          RaiseQueryError(error, name + " is open on this connection, and " + statement + " needs it alone");
        }
        RaiseQueryError(error, name);
      }
      open.emplace_back(area, name);
      if (!DefaultPassword.empty()) zr::zr_SetPassword(DefaultPassword.c_str());
      zr::zr_SetTranslate(DefaultTranslate ? -1 : 0);
    }
    while (!open.empty()) {
      const auto [area, name] = open.front();
      zr::zr_Select(area);
      const bool done = operation() != 0;
      zr::zr_Close();
      open.erase(open.begin());
      if (!done) RaiseQueryError(error, name);
    }
  } catch (...) {
    closeOpen();
    throw;
  }
}

void TMxeQuery::ExecPack(TTableList& tables) { runOnTables(tables, kErrPack, "PACK", [] { return zr::zr_Pack(); }); }
void TMxeQuery::ExecZap(TTableList& tables) { runOnTables(tables, kErrZap, "ZAP", [] { return zr::zr_Zap(); }); }
void TMxeQuery::ExecReindex(TTableList& tables) {
  runOnTables(tables, kErrReindex, "REINDEX", [] { return zr::zr_Reindex(); });
}

std::unique_ptr<TSQLBaseTable> TMxeQuery::CreateTable(const std::string& fileName, bool exclusive, bool readOnly) {
  return std::make_unique<TMxeTable>(Database, readOnly, exclusive, fileName);
}

std::unique_ptr<TSQLBaseTable> TMxeQuery::OpenTableEx(const std::string& fileName, uint8_t tableType, bool exclusive,
                                                      bool readOnly, bool translate, uint8_t commitLevel,
                                                      const std::string& password, const std::string& extraIndexes) {
  auto table = std::make_unique<TMxeTable>(Database, readOnly, exclusive, fileName);
  table->SetTranslate(translate);
  table->SetCommitLevel(commitLevel);
  table->Password = trimBlanks(password);
  for (std::string& line : lines(extraIndexes))
    if (!trimBlanks(line).empty()) table->ExtraIndexes.push_back(line);
  table->SetTableType(tableType);
  return table;
}

TSQLBaseTable* TMxeQuery::openNamedTable(const std::string& name, const std::string& alias, bool isFileName,
                                         const TVantorInLineDef& defs, bool mustExist) {
  const int32_t d = FindDefByAlias(name, defs);
  std::string path;
  bool regularFile = false;  // the resolution looked at the file already
  const auto heldOpen = [this](const std::string& file) { return LinkList->HoldsOpen(file); };
  if (d < 0) {
    path = ResolveTableFile(DatabaseName, RemoveQuotes(name), isFileName ? TableNameKind::Path : TableNameKind::Identifier,
                            true, &regularFile, heldOpen);
  } else {
    path = ResolveTableFile(DatabaseName, RemoveQuotes(defs[static_cast<size_t>(d)].TableName), TableNameKind::Path,
                            false, &regularFile, heldOpen);
  }
  if (!regularFile && !TableFileExists(path)) {
    if (!mustExist) return nullptr;
    RaiseQueryErrorCode(kErrTableFormat);
  }
  std::string password = DefaultPassword;
  uint8_t tableType = TableType;
  std::string extraIndexes;
  if (d >= 0) {
    const TVantorTableListItem& def = defs[static_cast<size_t>(d)];
    if (!trimBlanks(def.Password).empty()) password = trimBlanks(def.Password);
    if (def.TableType != -1 && def.TableType != 0) tableType = static_cast<uint8_t>(def.TableType);
    extraIndexes = def.ExtraIndexes;
    CommitLevel = commitLevelOf(def.CommitLevel);
  }
  return LinkList->FindOrOpen(*this, path, alias, tableType, Exclusive, ReadOnly, DefaultTranslate, CommitLevel,
                              password, extraIndexes);
}

TVantorInLineDef TMxeQuery::definitions() {
  TVantorInLineDef defs;
  LoadInlineDefs(defs);
  ParseTableList(TableList, defs);
  return defs;
}

void TMxeQuery::OpenTables(TTableList& tables) {
  const TVantorInLineDef defs = definitions();
  for (const auto& item : tables) {
    item->TableName = StripBrackets(item->TableName);
    item->TableAlias = StripBrackets(item->TableAlias);
    item->DataSet = openNamedTable(item->TableName, item->TableAlias, item->IsFileName, defs, true);
  }
}

void TMxeQuery::OpenInsertTables(TInsertList& inserts) {
  const TVantorInLineDef defs = definitions();
  for (const auto& item : inserts) {
    item->TableName = StripBrackets(item->TableName);
    item->DataSet = openNamedTable(item->TableName, std::string(), item->IsFileName, defs, true);
  }
}

TSQLBaseTable* TMxeQuery::OpenTargetTable(const std::string& name) {
  return openNamedTable(StripBrackets(name), StripBrackets(name), false, definitions(), false);
}

int32_t TMxeQuery::MuteStoreReports() {
  // The engine still hands every report to the error function the database
  // installed; level 0 only keeps it from showing them itself.
  if (!vantor::EngineBinding.IsLoaded()) return -1;
  return zr::zr_ErrorLevel(0);
}

void TMxeQuery::RestoreStoreReports(int32_t level) {
  if (level >= 0 && vantor::EngineBinding.IsLoaded()) zr::zr_ErrorLevel(static_cast<int16_t>(level));
}

char TMxeQuery::GetFieldTypeChar(int32_t column) {
  // The letters the interface's readers know: a column of another type reads
  // as blank rather than as a letter they would take for something else.
  const TqvField* field = Column(column);
  // A 64-bit column is read as I, four bytes, while its values fit there
  // (every reader knows I, and counts are such columns); one that holds a
  // larger value is read as a number, N, rather than cut to its low 32 bits.
  const bool largeIntsFit = field->DataType != dtLargeInt || ResultSet->LargeIntsFitInteger(*field);
  if (field->SourceFieldIndex < 0 || field->SourceTable == nullptr) {
    switch (field->DataType) {
      case dtString: return 'C';
      case dtFloat: return 'N';
      case dtLargeInt: return largeIntsFit ? 'I' : 'N';
      case dtInteger: return 'I';
      case dtBoolean: return 'L';
      // A computed moment (date arithmetic, NOW) keeps its time of day as T,
      // milliseconds; one declared a DATE is a day, D, as a date field is.
      case dtDateTime: return field->CastType == tok::kDate ? 'D' : 'T';
      // An amount keeps its four decimals exactly as Y, which a float's
      // N would round.
      case dtCurrency: return 'Y';
      default: return ' ';
    }
  }
  switch (field->SourceTable->GetFieldType(field->SourceFieldIndex)) {
    case ftCharacter: return 'C';
    // A 64-bit field only a subquery's rows have (a count read through a
    // FROM subquery): I as the same value computed, or no reader gets it.
    case ftLargeInt: return largeIntsFit ? 'I' : 'N';
    case ftInteger: return 'I';
    case ftFloat: return 'N';
    case ftLogical: return 'L';
    case ftDate: return 'D';
    // FoxPro's T and Y fields (and a subquery's moments and amounts).
    case ftDateTime: return 'T';
    case ftCurrency: return 'Y';
    case ftMemo: return 'M';
    case ftBlob: return 'B';
    case ftPicture: return 'P';
    default: return ' ';
  }
}

}  // namespace mxesql
