// Making, copying, emptying and deleting tables: the three calls that
// build a table field by field (CreateNew, CreateField, CreateExec), a
// table from a structure table and the structure table itself (CreateFrom,
// CopyStructureExtended), copies of the table, and DeleteTable and
// EmptyTable with the table's memo and index files.
#include <filesystem>

#include "engine/engine_reports.h"
#include "table/vantor_table.h"

namespace vantor {

namespace {


bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string text(const char* value) { return value != nullptr ? value : ""; }

std::string memoExtension(TVantorTableType type) {
  switch (type) {
    case TVantorTableType::ttZRNTX:
    case TVantorTableType::ttZRNZR_DBT: return ".DBT";
    case TVantorTableType::ttZRNZR: return ".ZMT";
    default: return ".FPT";
  }
}

}  // namespace

bool TVantorTable::CreateNew(const std::string& fileName, int16_t rdeType, int16_t numFields) {
  // The definition takes the table's own work-area number: an open table would lose its area.
  if (iWA > 0) RaiseTableError("Cannot perform this operation on an open table");
  const std::string alias = server() ? std::string() : MakeAlias(fileName);
  const std::filesystem::path file(fileName);
  std::string folder;
  if (file.has_parent_path()) {
    folder = file.parent_path().string();
  } else if (server()) {
    folder = FDatabaseName;
  } else {
    // The folder the open takes: a database alias is looked up now, also
    // when nothing has looked it up before.
    folder = ResolveDataPath();
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string fullName = folder + file.filename().string();
  const int16_t area = eng_CreateNew(fullName.c_str(), alias.c_str(), rdeType, numFields);
  iWA = int16_t(-area);
  return area > 0;
}

void TVantorTable::CreateField(const std::string& fieldName, const std::string& fieldType, int16_t fieldLen,
                               int16_t fieldDec) {
  if (iWA >= 0 && FErrorFunc == -1) RaiseTableError("Must call CreateNew before CreateField");
  if (fieldName.empty()) RaiseTableError("Invalid field name. Field names must begin with a letter");
  if (fieldType.empty()) RaiseTableError("Invalid field type");
  if (fieldLen <= 0) RaiseTableError("Invalid field length.");
  eng_Select(int16_t(-iWA));
  if (!isAsciiLetter(fieldName[0])) RaiseTableError("Invalid field name. Field names must begin with a letter");
  eng_CreateField(fieldName.c_str(), fieldType.c_str(), fieldLen, fieldDec);
}

bool TVantorTable::CreateExec() {
  if (iWA >= 0 && FErrorFunc == -1) RaiseTableError("Must call CreateNew before CreateExec");
  eng_Select(int16_t(-iWA));
  iWA = 0;
  const bool result = eng_CreateExec() != 0;
  // Only a table that was made is open and current; after a failure the
  // current area is some other table's, which must stay open.
  if (result) eng_Close();
  FFetchReadCount = -1;
  return result;
}

bool TVantorTable::CreateFrom(const std::string& newFileName, const std::string& structureFile, int16_t rdeType) {
  if (eng_FileExists(structureFile.c_str()) == 0)
    RaiseTableError("Table, file or directory does not exist.\rFile: " + structureFile);
  if (Active()) {
    Close();
    Open();
  }
  const std::string alias = MakeAlias(newFileName);
  const bool result = eng_CreateFrom(newFileName.c_str(), alias.c_str(), structureFile.c_str(), rdeType) != 0;
  if (const int16_t area = eng_WorkArea(alias.c_str()); area > 0) {
    eng_Select(area);
    eng_Close();
  }
  if (iWA > 0) eng_Select(iWA);
  return result;
}

bool TVantorTable::CopyStructure(const std::string& fileName) {
  const bool wasActive = Active();
  if (!wasActive) Open();
  bool result = false;
  if (SelectIfOpen()) result = eng_CopyStructure(fileName.c_str(), MakeAlias(fileName).c_str()) != 0;
  if (!wasActive) Close();
  return result;
}

bool TVantorTable::CopyStructureExtended(const std::string& fileName) {
  const bool wasActive = Active();
  if (!wasActive) Open();
  struct Restore {
    TVantorTable& table;
    bool close;
    ~Restore() {
      if (close) table.Close();
    }
  } restore{*this, !wasActive};
  if (!SelectIfOpen()) return false;
  const int16_t source = iWA;
  const int16_t count = eng_FieldCount();
  // Appending to the structure table moves the record number and row
  // count the dispatch layer keeps for this table: keep them.
  const int32_t savedRecNo = FRecNo, savedRowCount = FRowCount;
  const int16_t area = eng_CreateNew(fileName.c_str(), MakeAlias(fileName).c_str(), DriverTypeOf(), 4);
  if (area <= 0) {
    eng_Select(source);
    if (FErrorFunc != -1) return false;
    RaiseTableError("Unable to create table.\rFile: " + fileName);
  }
  eng_CreateField("FIELD_NAME", "C", 10, 0);
  eng_CreateField("FIELD_TYPE", "C", 1, 0);
  eng_CreateField("FIELD_LEN", "N", 5, 0);
  eng_CreateField("FIELD_DEC", "N", 3, 0);
  if (eng_CreateExec() == 0) {
    eng_Select(source);
    if (FErrorFunc != -1) return false;
    RaiseTableError("Unable to create table.\rFile: " + fileName);
  }
  for (int16_t i = 1; i <= count; ++i) {
    eng_Select(source);
    const std::string name = text(eng_FieldName(i));
    const std::string type = text(eng_FieldType(name.c_str()));
    const int32_t width = eng_FieldWidth(name.c_str());
    const int32_t decimals = eng_FieldDecimals(name.c_str());
    eng_Select(area);
    const bool written = eng_AppendBlank() > 0 &&
                         eng_Replace("FIELD_NAME", int16_t(TReplaceType::rtText), name.c_str()) != 0 &&
                         eng_Replace("FIELD_TYPE", int16_t(TReplaceType::rtText), type.c_str()) != 0 &&
                         eng_Replace("FIELD_LEN", int16_t(TReplaceType::rtShort), &width) != 0 &&
                         eng_Replace("FIELD_DEC", int16_t(TReplaceType::rtShort), &decimals) != 0 &&
                         eng_Commit() != 0;
    if (!written) {
      // A structure table short of a field would make a table without it.
      const std::string report = EngineFailureReport();
      eng_Close();
      eng_Select(source);
      FRecNo = savedRecNo;
      FRowCount = savedRowCount;
      if (FErrorFunc != -1) return false;
      const std::string what = "Unable to write the structure table: " + fileName;
      RaiseTableError(report.empty() ? what : what + "\r" + report);
    }
  }
  eng_Select(area);
  eng_Close();
  eng_Select(source);
  FRecNo = savedRecNo;
  FRowCount = savedRowCount;
  return true;
}

bool TVantorTable::CopyFile(const std::string& toFileName) {
  return SelectIfOpen() && eng_CopyFile(toFileName.c_str()) != 0;
}

bool TVantorTable::CopyFileExt(const std::string& toFileName) { return CopyFile(toFileName); }

bool TVantorTable::CopyFileText(const std::string& textFileName, int16_t fileType) {
  return SelectIfOpen() && eng_CopyFileText(textFileName.c_str(), fileType) != 0;
}

void TVantorTable::DeleteTable() {
  Close();
  const std::string name = GetFullTableName();
  SetIndexName("");
  if (eng_DeleteFile(name.c_str()) == 0) return;
  const auto deleteCompanion = [&](const std::string& extension) {
    const std::string companion = std::filesystem::path(name).replace_extension(extension).string();
    if (eng_FileExists(companion.c_str()) != 0) eng_DeleteFile(companion.c_str());
  };
  deleteCompanion(memoExtension(FTableType));
  if (FTableType != TVantorTableType::ttZRNTX) deleteCompanion(IndexExt());
}

void TVantorTable::EmptyTable() {
  const bool wasExclusive = FExclusive;
  const bool wasActive = Active();
  if (wasActive && wasExclusive) return Zap();
  // The table as it was comes back however the zap ends: shared again, and
  // open on the record it showed when the zap was refused (another process
  // holding the table keeps the exclusive open from being made).
  const int32_t shown = wasActive ? RecNo() : 0;
  // A lock another process holds keeps the zap from being made, and would
  // also keep the table from being opened again on its record (a read in
  // its order waits for another user's file lock): the call is refused
  // while the table is still open, before anything closes it.
  if (wasActive) {
    if (!server()) ForgetEngineReports();
    if (!FLock()) RaiseEngineFailure("Unable to empty the table");
  }
  const auto restore = [&](bool onShownRecord) {
    Close();
    SetExclusive(wasExclusive);
    if (!wasActive) return;
    Open();
    if (onShownRecord && shown > 0) Go(shown);
  };
  if (wasActive) Close();
  SetExclusive(true);
  try {
    Open();
    Zap();
  } catch (...) {
    try {
      restore(true);
    } catch (...) {
      // The refusal is what the program hears; the table stays closed.
    }
    throw;
  }
  restore(false);
}

}  // namespace vantor
