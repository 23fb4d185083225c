// Restricting and searching at engine level: the query test, the engine's
// record-by-record filter, the filter builder, hand-made record sets, the
// expression search with its continuation, relations, record and file
// locks, pack and zap, and the engine options a table passes on.
#include "engine/mxe_engine.h"
#include "table/area_restore.h"
#include "table/vantor_table.h"

namespace vantor {

using vcl::TBookmarkFlag;

namespace {

// A null engine string becomes empty text.
std::string text(const char* value) { return value != nullptr ? value : ""; }

}  // namespace

int16_t TVantorTable::QueryTest(const std::string& expression) {
  CheckOpen();
  eng_Select(iWA);
  return eng_QueryTest(expression.c_str());
}

void TVantorTable::SetFilter(const vcl::Variant& value) {
  CheckOpen();
  std::string expression = value.AsString();
  // Text holding only "\0" counts as no filter.
  if (expression.size() == 1 && expression[0] == '\0') expression.clear();
  eng_Select(iWA);
  // In speed mode the expression goes to the engine without validation, move events, repositioning
  // or a resync.
  if (FSpeedMode) {
    eng_SetFilter(expression.c_str());
    return;
  }
  // A non-empty expression must get exactly 3 from eng_EvalTest. An empty one clears the filter
  // without a check.
  if (!expression.empty() && eng_EvalTest(expression.c_str()) != 3)
    RaiseTableError("Invalid Query Expression\r\r" + expression);
  BeforeMove();
  // A filter whose first record cannot be reached does not stay in force.
  AreaRestore restore(*this);
  restore.KeepFilter(DBFilter());
  eng_SetFilter(expression.c_str());
  eng_GoTop();
  // When the new filter leaves no record, the buffer is flagged bfEOF, so the dataset shows itself
  // as empty.
  setRecordInfo(ActiveBuffer(), eng_RecNo(), eng_Eof() != 0 ? TBookmarkFlag::bfEOF : TBookmarkFlag::bfCurrent);
  FCountNeedsRefresh = true;
  Resync({});
  restore.Forget();
  AfterMove();
}

bool TVantorTable::FilterAlias(const std::string& aliasName, const std::string& fieldName) {
  return SelectIfOpen() && eng_FilterAlias(aliasName.c_str(), fieldName.c_str()) != 0;
}

std::string TVantorTable::FilterDlg(void* parent, const std::string& expression, const std::string& caption,
                                    bool hasIndexList) {
  if (!SelectIfOpen()) return {};
  // Local tables show the driver's filter builder through the host's form; a
  // server table's connection answers without a dialog.
  const std::string result =
      text(eng_FilterDlg(parent, expression.c_str(), caption.c_str(), hasIndexList ? -1 : 0));
  FCountNeedsRefresh = true;
  Resync({});
  return result;
}

bool TVantorTable::GetQueryBit(int32_t recNo) { return SelectIfOpen() && eng_GetQueryBit(recNo) != 0; }

void TVantorTable::SetQueryBit(int32_t recNo, bool value) {
  CheckOpen();
  eng_Select(iWA);
  eng_SetQueryBit(recNo, value);
}

// --- Hand-made record sets

int16_t TVantorTable::RYOFilterCreate() {
  CheckOpen();
  eng_Select(iWA);
  return eng_RYOFilterCreate();
}

int16_t TVantorTable::RYOFilterCopy() {
  CheckOpen();
  eng_Select(iWA);
  return eng_RYOFilterCopy();
}

bool TVantorTable::RYOFilterSetBit(int16_t filter, int32_t recNo, bool on) {
  CheckOpen();
  eng_Select(iWA);
  const bool result = eng_RYOFilterSetBit(filter, recNo, on ? -1 : 0) != 0;
  FCountNeedsRefresh = true;
  Resync({});
  return result;
}

bool TVantorTable::RYOFilterGetBit(int16_t filter, int32_t recNo) {
  CheckOpen();
  eng_Select(iWA);
  return eng_RYOFilterGetBit(filter, recNo) != 0;
}

bool TVantorTable::RYOFilterActivate(int16_t filter, int16_t boolOperation) {
  CheckOpen();
  eng_Select(iWA);
  const bool result = eng_RYOFilterActivate(filter, boolOperation) != 0;
  FCountNeedsRefresh = true;
  Resync({});
  return result;
}

bool TVantorTable::RYOFilterDestroy(int16_t filter) {
  CheckOpen();
  eng_Select(iWA);
  // The order is saved before the set is destroyed, because it is needed to rebuild the dataset
  // afterwards.
  const int32_t order = FIndexOrd;
  const bool result = eng_RYOFilterDestroy(filter) != 0;
  if (filter == 0) {
    // The active set is gone: setting the order again refreshes the dataset.
    SetOrder(0);
    SetOrder(int16_t(order));
  }
  return result;
}

bool TVantorTable::RYOFilterSave(int16_t filter, const std::string& fileName) {
  CheckOpen();
  eng_Select(iWA);
  return eng_RYOFilterSave(filter, fileName.c_str()) != 0;
}

bool TVantorTable::RYOFilterRestore(const std::string& fileName) {
  CheckOpen();
  eng_Select(iWA);
  const bool result = eng_RYOFilterRestore(fileName.c_str()) != 0;
  // After a restore, the cursor goes to the top. In speed mode the buffer's record info is left as
  // it was.
  eng_GoTop();
  if (!FSpeedMode)
    setRecordInfo(ActiveBuffer(), eng_RecNo(), eng_Eof() != 0 ? TBookmarkFlag::bfEOF : TBookmarkFlag::bfCurrent);
  FCountNeedsRefresh = true;
  Resync({});
  return result;
}

// --- Search by expression

int32_t TVantorTable::VantorLocate(const std::string& expression, bool backwards, bool continueSearch) {
  // Without an area the method returns 0 at once, before any move event.
  if (iWA <= 0) return 0;
  BeforeMove();
  // The search starts from the record shown, not from where a block fetch left a server's cursor.
  SyncEngineCursor();
  const int32_t found = eng_Locate(expression.c_str(), backwards ? -1 : 0, continueSearch);
  // When the search fails, the remembered expression is cleared, so a later VantorLocateNext
  // searches with empty text.
  if (found < 1) {
    LLocateExpression.clear();
    return found;
  }
  // The expression and its direction are kept for VantorLocateNext.
  LLocateExpression = expression;
  LLocateDirection = backwards;
  if (!FSpeedMode) setRecordInfo(ActiveBuffer(), found, TBookmarkFlag::bfCurrent);
  Resync({});
  AfterMove();
  return found;
}

int32_t TVantorTable::VantorLocateNext() {
  // A copy is passed because VantorLocate assigns LLocateExpression, and a parameter bound to that
  // member would change along with it.
  const std::string expression = LLocateExpression;
  return VantorLocate(expression, LLocateDirection, true);
}

void TVantorTable::SetRelation(int16_t childArea, const std::string& keyExpression) {
  CheckOpen();
  eng_Select(iWA);
  eng_SetRelation(childArea, keyExpression.c_str());
}

// --- Locks

bool TVantorTable::RLock(int32_t recNo) {
  CheckOpen();
  eng_Select(iWA);
  return eng_Rlock(recNo) != 0;
}

void TVantorTable::Unlock(int32_t recNo) {
  if (SelectIfOpen()) eng_Unlock(recNo);
}

bool TVantorTable::FLock() {
  if (!SelectIfOpen()) return false;
  const bool result = eng_Flock() != 0;
  // The lock list is marked stale whether or not the file lock succeeded.
  FUpdateLockList = true;
  return result;
}

int16_t TVantorTable::LockCount() { return SyncGuard() ? eng_LockCount() : int16_t(0); }

bool TVantorTable::Locked(int32_t recNo) { return SyncGuard() && eng_Locked(recNo) != 0; }

// --- Pack and zap

void TVantorTable::Pack() {
  CheckWritable();
  CheckExclusive();
  CheckOpen();
  eng_Select(iWA);
  const bool packed = eng_Pack() != 0;
  FCountNeedsRefresh = true;
  // The dataset shows what the table holds now, also after a refusal.
  Resync({});
  CheckEngineStep(packed, "Unable to pack the table");
}

void TVantorTable::Zap() {
  CheckWritable();
  CheckExclusive();
  // The writable and exclusive checks raise even for a closed table, while the zap itself is
  // skipped in that case.
  if (!SelectIfOpen()) return;
  const bool zapped = eng_Zap() != 0;
  FCountNeedsRefresh = true;
  Resync({});
  CheckEngineStep(zapped, "Unable to zap the table");
}

// --- Engine options

void TVantorTable::SetGaugeFunc(ZR_GAUGEFUNC function) { eng_SetGaugeFunc(function); }

void TVantorTable::SetGaugeHook(void* window) {
  CheckOpen();
  eng_Select(iWA);
  eng_SetGaugeHook(window);
}

void TVantorTable::MemDealloc(void* block) {
  if (SelectIfOpen()) eng_MemDealloc(block);
}

int16_t TVantorTable::OpenMode() { return SelectIfOpen() ? eng_OpenMode() : int16_t(0); }

void TVantorTable::SetSystemCollation() {
  // Server tables set the collation through their connection, and local tables through the engine
  // binding.
  if (server()) connection().vn_SetSystemCollation();
  else EngineBinding.SetSystemCollation();
}

void TVantorTable::SetMachineCollation() {
  if (server()) connection().vn_SetMachineCollation();
  else EngineBinding.SetMachineCollation();
}

void TVantorTable::AddDudenCollation() {
  if (server()) connection().vn_AddDudenCollation();
  else EngineBinding.AddDudenCollation();
}

void TVantorTable::AddOlmarCollation() {
  if (server()) connection().vn_AddOlmarCollation();
  else EngineBinding.AddOlmarCollation();
}

}  // namespace vantor
