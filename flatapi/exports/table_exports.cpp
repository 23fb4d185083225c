// Exports over the table of the current work area as a whole: appending,
// deleting, packing, copying and creating tables, passwords and locks.
#include "base/truth.h"
#include "exports/export_call.h"

using namespace flatapi;

int32_t kr_Append(void) {
  return exportCall("kr_Append", nullptr, int32_t{0}, [](FlatLibrary& state) { return state.Current().Append(); });
}

int32_t kr_AppendBlank(void) {
  return exportCall("kr_AppendBlank", nullptr, int32_t{0},
                    [](FlatLibrary& state) { return state.Current().AppendBlank(); });
}

int32_t kr_AppendFrom(const char* fileName, int32_t sourceType, const char* scope) {
  return exportCall("kr_AppendFrom", nullptr, int32_t{0}, [&](FlatLibrary& state) {
    // The brace initialization rejects any narrowing conversion, so AppendFrom's result type must
    // fit int32_t or this does not compile.
    return int32_t{state.Current().AppendFrom(fileName, static_cast<int16_t>(sourceType), scope)};
  });
}

void kr_Delete(void) {
  // Delete goes to the engine's selected table, while kr_Recall below goes through the current
  // object.
  selectedCall("kr_Delete", nullptr, [](TableAccess& t) { t.Delete(); });
}

int32_t kr_Deleted(void) {
  // Deleted's answer is turned into the interface's truth value by truthResult.
  return truthResult(selectedCall("kr_Deleted", nullptr, [](TableAccess& t) { return t.Deleted(); }));
}

void kr_Recall(void) {
  exportCall("kr_Recall", nullptr, [](FlatLibrary& state) { state.Current().Recall(); });
}

void kr_Pack(void) {
  exportCall("kr_Pack", nullptr, [](FlatLibrary& state) { state.Current().Pack(); });
}

void kr_Zap(void) {
  exportCall("kr_Zap", nullptr, [](FlatLibrary& state) { state.Current().Zap(); });
}

void kr_Commit(void) {
  selectedCall("kr_Commit", nullptr, [](TableAccess& t) { t.Commit(); });
}

int32_t kr_CommitLevel(int32_t level) {
  // The level is narrowed to int16_t before the engine sees it.
  return selectedCall("kr_CommitLevel", nullptr,
                      [&](TableAccess& t) { return t.CommitLevel(static_cast<int16_t>(level)); });
}

int32_t kr_Edit(void) {
  return exportCall("kr_Edit", nullptr, int32_t{0}, [](FlatLibrary& state) { return state.Current().Edit(); });
}

void kr_Post(void) {
  exportCall("kr_Post", nullptr, [](FlatLibrary& state) { state.Current().Post(); });
}

const char* kr_BaseDate(void) {
  return selectedCall("kr_BaseDate", nullptr, [](TableAccess& t) { return t.BaseDate(); });
}

const char* kr_BaseName(void) {
  return selectedCall("kr_BaseName", nullptr, [](TableAccess& t) { return t.BaseName(); });
}

int16_t kr_OpenMode(void) {
  return selectedCall("kr_OpenMode", nullptr, [](TableAccess& t) { return t.OpenMode(); });
}

int32_t kr_RecSize(void) {
  // The only export here that gives exportCall an error text.
  return exportCall("kr_RecSize", "Error in kr_RecSize", int32_t{0},
                    [](FlatLibrary& state) { return state.Current().RecSize(); });
}

int16_t kr_SetMemoBlockSize(int32_t size) {
  return selectedCall("kr_SetMemoBlockSize", nullptr,
                      [&](TableAccess& t) { return t.SetMemoBlockSize(static_cast<int16_t>(size)); });
}

int32_t kr_SysProp(int32_t item, void* data) {
  // The data pointer reaches SysProp unchanged; only the item number is narrowed.
  return selectedCall("kr_SysProp", nullptr, [&](TableAccess& t) { return t.SysProp(static_cast<int16_t>(item), data); });
}

int32_t kr_CopyFile(const char* targetFile) {
  return selectedCall("kr_CopyFile", nullptr, [&](TableAccess& t) { return int32_t{t.CopyFile(targetFile)}; });
}

int32_t kr_CopyFileText(const char* textFile, int32_t fileType) {
  // Needs no open work area, as kr_CreateFrom and the two coding exports; the file type is
  // narrowed to int16_t.
  return unselectedCall("kr_CopyFileText", [&](TableAccess& t) {
    return int32_t{t.CopyFileText(textFile, static_cast<int16_t>(fileType))};
  });
}

int32_t kr_CopyStructure(const char* fileName, const char* alias) {
  return selectedCall("kr_CopyStructure", nullptr,
                      [&](TableAccess& t) { return int32_t{t.CopyStructure(fileName, alias)}; });
}

int32_t kr_CopyStructureExtended(const char* fileName) {
  return selectedCall("kr_CopyStructureExtended", nullptr,
                      [&](TableAccess& t) { return int32_t{t.CopyStructureExtended(fileName)}; });
}

int16_t kr_CreateNew(const char* fileName, const char* alias, int32_t tableType, int32_t fieldCount) {
  return exportCall("kr_CreateNew", nullptr, int16_t{0}, [&](FlatLibrary& state) {
    // In an unopened current object the definition starts in place; otherwise a new object is made
    // current and the open one stays listed. A clashing number is moved to the lowest free one:
    // with areas 1 and 3 open and the engine answering 1, the new one becomes 2.
    return state.CreateNew(fileName, alias, static_cast<int16_t>(tableType), static_cast<int16_t>(fieldCount));
  });
}

void kr_CreateField(const char* name, const char* type, int32_t length, int32_t decimals) {
  selectedCall("kr_CreateField", nullptr, [&](TableAccess& t) {
    // Length and decimals are narrowed to int16_t; the field joins the definition CreateNew
    // started in the current object.
    t.CreateField(name, type, static_cast<int16_t>(length), static_cast<int16_t>(decimals));
  });
}

int32_t kr_CreateExec(void) {
  // Runs on the definition left by CreateNew and CreateField in the selected table.
  return selectedCall("kr_CreateExec", nullptr, [](TableAccess& t) { return int32_t{t.CreateExec()}; });
}

int32_t kr_CreateFrom(const char* fileName, const char* alias, const char* structureFile, int32_t tableType) {
  return unselectedCall("kr_CreateFrom", [&](TableAccess& t) {
    return int32_t{t.CreateFrom(fileName, alias, structureFile, static_cast<int16_t>(tableType))};
  });
}

int32_t kr_DbfEncrypt(void) {
  return truthResult(selectedCall("kr_DbfEncrypt", nullptr, [](TableAccess& t) { return t.DbfEncrypt(); }));
}

int32_t kr_DbfDecrypt(void) {
  return truthResult(selectedCall("kr_DbfDecrypt", nullptr, [](TableAccess& t) { return t.DbfDecrypt(); }));
}

int32_t kr_IsEncrypted(int32_t which) {
  // The selector is narrowed to int16_t.
  return truthResult(
      selectedCall("kr_IsEncrypted", nullptr, [&](TableAccess& t) { return t.IsEncrypted(static_cast<int16_t>(which)); }));
}

void kr_SetPassword(const char* password) {
  selectedCall("kr_SetPassword", nullptr, [&](TableAccess& t) { t.SetPassword(password); });
}

char* kr_Encrypt(void* buffer, const char* password, int32_t length) {
  // The buffer, password and length reach Encrypt unchanged.
  return unselectedCall("kr_Encrypt", [&](TableAccess& t) { return t.Encrypt(buffer, password, length); });
}

// Like kr_Encrypt it needs no work area: what was coded without a table
// open must decode without one.
char* kr_Decrypt(void* buffer, const char* password, int32_t length) {
  return unselectedCall("kr_Decrypt", [&](TableAccess& t) { return t.Decrypt(buffer, password, length); });
}

int32_t kr_Flock(void) {
  return truthResult(selectedCall("kr_Flock", nullptr, [](TableAccess& t) { return t.Flock(); }));
}

int32_t kr_Rlock(int32_t recNo) {
  // The record number is passed unnarrowed, unlike most numbers in these exports.
  return truthResult(selectedCall("kr_Rlock", nullptr, [&](TableAccess& t) { return t.Rlock(recNo); }));
}

void kr_Unlock(int32_t recNo) {
  selectedCall("kr_Unlock", nullptr, [&](TableAccess& t) { t.Unlock(recNo); });
}

int32_t kr_Locked(int32_t recNo) {
  return truthResult(selectedCall("kr_Locked", nullptr, [&](TableAccess& t) { return t.Locked(recNo); }));
}

int32_t kr_LockCount(void) {
  // Counted by the current object, without selectedCall.
  return exportCall("kr_LockCount", nullptr, int32_t{0}, [](FlatLibrary& state) { return state.Current().LockCount(); });
}

void kr_DBRlockList(int32_t* list) {
  // The list pointer reaches DBRlockList unchanged; this export neither sizes nor checks it.
  exportCall("kr_DBRlockList", nullptr, [&](FlatLibrary& state) { state.Current().DBRlockList(list); });
}
