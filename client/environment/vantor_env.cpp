/*
 * Holds engine-wide settings and sends each change where ApplyTo points: to the local engine
 * through zr_ calls, loading it when first needed, and to a connected server through its vn_
 * requests. The engine settings' setters do nothing while ApplyTo is empty. Date changes also
 * rewrite the program's short date format, pass it to open tables those sends missed, and refresh
 * the open tables while AutoRefresh is set. A free-notification pair with the connection clears
 * the pointer when the connection is destroyed.
 */
#include "environment/vantor_env.h"

#include <algorithm>

#include "engine/engine_reports.h"
#include "engine/mxe_engine.h"
#include "environment/short_date_format.h"
#include "os/ui.h"
#include "table/component_search.h"
#include "table/vantor_table.h"
#include "vcl/format_settings.h"

namespace vantor {

namespace {

// Both engines take truth values as 16 bits, -1 for true and 0 for false.
int16_t truth(bool value) { return value ? -1 : 0; }

// Every table of the program's forms and data modules.
std::vector<TVantorTable*> allTables() {
  std::vector<TVantorTable*> tables;
  TVantorSearchObject search;
  for (auto* table = search.SearchFirst<TVantorTable>(); table != nullptr; table = search.SearchNext<TVantorTable>())
    tables.push_back(table);
  return tables;
}

}  // namespace

TVantorEnv::TVantorEnv(vcl::TComponent* owner) : TVantorEnvBase(owner) {}

TVantorEnv::~TVantorEnv() {
  // Unregisters so that a connection outliving this component does not notify a destroyed object.
  if (FVantorConnection != nullptr) FVantorConnection->RemoveFreeNotification(this);
}

void TVantorEnv::Loaded() {
  TVantorEnvBase::Loaded();
  // The engine is loaded here only when ApplyTo is exactly local; otherwise it loads at the first
  // setting sent to it.
  if (FVantorApplyTo == TVantorApplyTo{TVantorApplyType::atLocal}) LoadEngineOnce();
}

bool TVantorEnv::AppliesTo(TAccessMethod method) const {
  // Server access is matched by the server flag, and every other access method by the local flag.
  return FVantorApplyTo.contains(method == TAccessMethod::amServer ? TVantorApplyType::atServer
                                                                   : TVantorApplyType::atLocal);
}

TVantorTableSettings TVantorEnv::TableSettings() const {
  TVantorTableSettings settings;
  settings.Epoch = FEpoch;
  settings.ErrorLevel = FErrorLevel;
  settings.CountNeedsRefresh = FCountNeedsRefresh;
  settings.ErrorFunc = FErrorFunc;
  settings.Century = FCentury;
  settings.Exact = FExact;
  settings.SoftSeek = FSoftSeek;
  settings.DateFormat = FDateFormat;
  settings.EngineDateCode = int16_t(EngineDateCode(FDateFormat));
  settings.MemoBlockSize = FMemoBlockSize;
  settings.Deleted = FDeleted;
  return settings;
}

std::optional<TVantorDateSettings> TVantorEnv::ProgramDateSettings() const {
  const vcl::TFormatSettings& settings = vcl::FormatSettings();
  const ShortDateFormat picture{settings.ShortDateFormat, settings.DateSeparator};
  // The century flag is whether the short date format spells a four-digit year: "dd/MM/yyyy" gives
  // true, "dd/MM/yy" false.
  return TVantorDateSettings{int16_t(EngineFormatFor(picture)),
                             settings.ShortDateFormat.find("yyyy") != std::string::npos};
}

void TVantorEnv::SetVantorConnection(ServerConnection* value) {
  if (value == FVantorConnection) return;
  if (FVantorConnection != nullptr) FVantorConnection->RemoveFreeNotification(this);
  FVantorConnection = value;
  // The old registration is dropped first, so only the current connection can clear the pointer
  // through Notification.
  if (value != nullptr) value->FreeNotification(this);
}

void TVantorEnv::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TVantorEnvBase::Notification(component, operation);
  if (operation == vcl::TOperation::opRemove && component == FVantorConnection) FVantorConnection = nullptr;
}

ServerConnection* TVantorEnv::server() const {
  if (!FVantorApplyTo.contains(TVantorApplyType::atServer) || FVantorConnection == nullptr) return nullptr;
  // A server that is in ApplyTo but not connected gets nothing, so the settings then reach only
  // the local engine.
  return FVantorConnection->Connected() ? FVantorConnection : nullptr;
}

uint16_t TVantorEnv::EngineDateCode(TVantorDateFrmt format) {
  if (format != TVantorDateFrmt::dfWinDefault) return uint16_t(format);
  // The engine's own code of the system's default (99) writes MM/DD/YYYY
  // whatever the locale: it is told the format the program reads instead.
  return uint16_t(EngineFormatFor(ShortDateFormatOf(format)));
}

// --- Settings

void TVantorEnv::SetLockTimeOut(int32_t value) {
  // An unchanged value sends nothing, and the value is stored after both sends, so a send that
  // raises leaves the old one.
  if (FVantorApplyTo.empty() || value == FLockTimeOut) return;
  if (ServerConnection* link = server()) link->vn_SetLockTimeout(int16_t(value));
  if (local() && LoadEngineOnce()) zr::zr_SetLockTimeout(int16_t(value));
  FLockTimeOut = value;
}

void TVantorEnv::SetMemoBlockSize(uint16_t value) {
  if (FVantorApplyTo.empty() || value == FMemoBlockSize) return;
  if (ServerConnection* link = server()) link->vn_SetMemoBlockSize(value);
  if (local() && LoadEngineOnce()) zr::zr_SetMemoBlockSize(int16_t(value));
  FMemoBlockSize = value;
}

void TVantorEnv::SetSoftSeek(bool value) {
  if (FVantorApplyTo.empty() || value == FSoftSeek) return;
  // Stored before sending, unlike the lock time-out, so a send that raises still leaves the new
  // value recorded.
  FSoftSeek = value;
  if (ServerConnection* link = server()) link->vn_SetSoftSeek(truth(value));
  if (local() && LoadEngineOnce()) zr::zr_SetSoftSeek(truth(value));
}

void TVantorEnv::SetExact(bool value) {
  if (FVantorApplyTo.empty() || value == FExact) return;
  FExact = value;
  if (ServerConnection* link = server()) link->vn_SetExact(truth(value));
  if (local() && LoadEngineOnce()) zr::zr_SetExact(truth(value));
}

void TVantorEnv::SetDeleted(bool value) {
  // There is no unchanged-value check: each call resends and refreshes the tables.
  if (FVantorApplyTo.empty()) return;
  FDeleted = value;
  if (ServerConnection* link = server()) link->vn_SetDeleted(truth(value));
  if (local() && LoadEngineOnce()) zr::zr_SetDeleted(truth(value));
  RefreshDataSets();
}

void TVantorEnv::SetEpoch(int32_t value) {
  if (FVantorApplyTo.empty()) return;
  // Example: 0 becomes 1900, 50 becomes 100, 3500 becomes 2999, and 1980 stays.
  FEpoch = value == 0 ? 1900 : std::clamp(value, 100, 2999);
  if (ServerConnection* link = server()) link->vn_SetEpoch(uint16_t(FEpoch));
  if (local() && LoadEngineOnce()) zr::zr_SetEpoch(int16_t(FEpoch));
}

void TVantorEnv::SetCentury(bool value) {
  if (FVantorApplyTo.empty()) return;
  if (ServerConnection* link = server()) link->vn_SetCentury(truth(value));
  if (local() && LoadEngineOnce()) zr::zr_SetCentury(truth(value));
  FCentury = value;
  vcl::TFormatSettings& settings = vcl::FormatSettings();
  // The program's picture gains or loses its four-digit year so it reads what the engines now
  // write.
  settings.ShortDateFormat = WithCentury(settings.ShortDateFormat, value);
  ApplyDateSettingsToOtherTables();
  RefreshDataSets();
}

void TVantorEnv::SetDateFormat(TVantorDateFrmt value) {
  if (FVantorApplyTo.empty()) return;
  // Stored once the engine took it: a server that refuses it leaves the
  // program's format and the engine's as they were.
  const uint16_t code = EngineDateCode(value);
  if (ServerConnection* link = server()) link->vn_SetDateFormat(code);
  if (local() && LoadEngineOnce()) zr::zr_SetDateFormat(int16_t(code));
  FDateFormat = value;
  ApplyShortDateFormat();
  // With the century on, SetCentury(true) resends it, widens the picture and runs both table
  // passes; otherwise the passes run here.
  if (FCentury) {
    SetCentury(true);
  } else {
    ApplyDateSettingsToOtherTables();
    RefreshDataSets();
  }
}

void TVantorEnv::ApplyDateSettingsToOtherTables() {
  const std::optional<TVantorDateSettings> dates = ProgramDateSettings();
  ServerConnection* reached = server();
  for (TVantorTable* table : allTables()) {
    if (!table->Active()) continue;
    // A server table counts as reached only through the same connected connection that server()
    // returns; any other table counts as reached when the settings go to the local engine.
    const bool told = table->AccessMethod() == TAccessMethod::amServer
                          ? reached != nullptr && table->VantorConnection() == reached
                          : local();
    if (!told) table->ApplyDateSettings(*dates);
  }
}

void TVantorEnv::ApplyShortDateFormat() {
  const ShortDateFormat picture = ShortDateFormatOf(FDateFormat);
  vcl::TFormatSettings& settings = vcl::FormatSettings();
  // A locale's four-digit year goes to two where the century is off: the
  // engine writes and reads two then.
  settings.ShortDateFormat = WithCentury(picture.format, FCentury);
  settings.DateSeparator = picture.separator;
}

bool TVantorEnv::OptimisticBuffer() const noexcept { return local() && FOptimisticBuffer; }

void TVantorEnv::SetOptimisticBuffer(bool value) {
  if (!local() || !LoadEngineOnce()) return;
  zr::zr_SysProp(ZR_SYSPROP_SET_OPTIMISTIC, reinterpret_cast<void*>(intptr_t(value ? 1 : 0)));
  // Read back from the engine, so the field holds what the engine took, not the requested value.
  FOptimisticBuffer = zr::zr_SysProp(ZR_SYSPROP_GET_OPTIMISTIC, nullptr) != 0;
}

int32_t TVantorEnv::ErrorLevel(int32_t value) {
  if (!local() || !LoadEngineOnce()) return 0;
  FErrorLevel = value;
  return zr::zr_ErrorLevel(int16_t(value));
}

int32_t TVantorEnv::SetErrorFunc(ZR_ERRORFUNC function, ZR_ERRORINFO* data) {
  if (!local() || !LoadEngineOnce()) return -1;
  // The tables' listener stays in front and passes every report on to the
  // program's function, so a refused write is told whatever function the
  // program installs. The component keeps its own answer: 1 installed, 0 removed.
  SetProgramErrorFunc(function, data);
  // Example: installing returns 1 and sets ErrorFunc to 1; removing returns 0 and sets ErrorFunc
  // back to -1.
  const int32_t result = function != nullptr ? 1 : 0;
  FErrorFunc = function == nullptr ? -1 : result;
  return result;
}

int32_t TVantorEnv::SysProp(uint16_t item, void* data) {
  int32_t result = 0;
  if (ServerConnection* link = server()) result = link->vn_SysProp(item, data);
  // With both targets, the local engine's answer replaces the server's.
  if (local() && LoadEngineOnce()) result = zr::zr_SysProp(int16_t(item), data);
  return result;
}

// --- Passes over the tables

void TVantorEnv::OpenDataSets() {
  // An EVantorError is shown for its table and the pass goes on; any other exception ends the
  // pass.
  for (TVantorTable* table : allTables()) {
    try {
      table->Open();
    } catch (const EVantorError& error) {
      os::ui::showMessage("Error", error.what());
    }
  }
}

void TVantorEnv::CloseDataSets() {
  for (TVantorTable* table : allTables()) table->Close();
}

void TVantorEnv::RefreshDataSets() {
  // Unlike the database's pass, this one is skipped while AutoRefresh is off, which also silences
  // the refreshes of SetDeleted, SetCentury and SetDateFormat.
  if (!FAutoRefresh) return;
  for (TVantorTable* table : allTables())
    if (table->Active()) table->Refresh();
}

}  // namespace vantor
