// Exports that set the engine's process-wide settings, install the caller's
// error record and progress function, and read and change the settings and
// the connection of the current work-area object.
#include "base/truth.h"
#include "exports/export_call.h"

using namespace flatapi;

namespace {

// An operation of local access only: nothing (the neutral result) in server access.
template <typename Op>
auto localOnly(std::string_view exportName, Op&& op) noexcept {
  using Result = decltype(op(std::declval<EngineAccess&>()));
  // The void and value paths need different exportCall forms: only the value form takes a
  // fallback, so an operation with no result must not pass Result{}.
  if constexpr (std::is_void_v<Result>) {
    exportCall(exportName, nullptr, [&](FlatLibrary& state) {
      // With no local engine the operation is never run, so a setter such as kr_SetLockTimeout
      // changes nothing and no failure is reported here.
      if (EngineAccess* engine = state.Current().LocalEngine()) op(*engine);
    });
  } else {
    // Result{} serves both as exportCall's fallback and as the answer in server access: 0 for the
    // int32_t and int16_t exports, nullptr for kr_MemAlloc.
    return exportCall(exportName, nullptr, Result{}, [&](FlatLibrary& state) {
      EngineAccess* engine = state.Current().LocalEngine();
      return engine != nullptr ? op(*engine) : Result{};
    });
  }
}

}  // namespace

// ---- Engine-wide settings ----

void kr_SetCentury(int32_t on) {
  // Engine-wide flags go through unselectedCall, which takes no error text, and truthArgument; the
  // two flags of the work-area object below take any nonzero value as true instead.
  unselectedCall("kr_SetCentury", [&](TableAccess& t) { t.SetCentury(truthArgument(on)); });
}

void kr_SetExact(int32_t on) {
  unselectedCall("kr_SetExact", [&](TableAccess& t) { t.SetExact(truthArgument(on)); });
}

void kr_SetSoftSeek(int32_t on) {
  unselectedCall("kr_SetSoftSeek", [&](TableAccess& t) { t.SetSoftSeek(truthArgument(on)); });
}

void kr_SetDeleted(int32_t on) {
  unselectedCall("kr_SetDeleted", [&](TableAccess& t) { t.SetDeleted(truthArgument(on)); });
}

void kr_SetDateFormat(int32_t code) {
  // Only the low 8 bits of the code reach the engine: 258 arrives as 2.
  unselectedCall("kr_SetDateFormat", [&](TableAccess& t) { t.SetDateFormat(static_cast<uint8_t>(code)); });
}

int32_t kr_SetEpoch(int32_t baseYear) {
  // The year is narrowed to int16_t, so 70000 arrives as 4464; the export answers 0 whatever the
  // engine did.
  unselectedCall("kr_SetEpoch", [&](TableAccess& t) { t.SetEpoch(static_cast<int16_t>(baseYear)); });
  return 0;
}

void kr_SetTranslate(int32_t on) {
  // Kept in the current work-area object rather than the engine, so selecting another work area
  // leaves this setting behind; 1 and -1 both switch it on.
  exportCall("kr_SetTranslate", nullptr, [&](FlatLibrary& state) { state.Current().SetTranslate(on != 0); });
}

void kr_SetTurboRead(int32_t on) {
  exportCall("kr_SetTurboRead", nullptr, [&](FlatLibrary& state) { state.Current().SetTurboRead(on != 0); });
}

// ---- Local access only ----

int32_t kr_ErrorLevel(int32_t level) {
  return localOnly("kr_ErrorLevel", [&](EngineAccess& e) { return e.ErrorLevel(static_cast<int16_t>(level)); });
}

void* kr_MemAlloc(int32_t size) {
  // The size goes to the engine unchanged; in server access the caller gets nullptr and no block.
  return localOnly("kr_MemAlloc", [&](EngineAccess& e) { return e.MemAlloc(size); });
}

void kr_MemDealloc(void* block) {
  // The block reaches MemDealloc only where a local engine exists, the same condition under which
  // kr_MemAlloc hands out blocks.
  localOnly("kr_MemDealloc", [&](EngineAccess& e) { e.MemDealloc(block); });
}

int32_t kr_SetGaugeFunc(KR_GAUGEFUNC function) {
  return localOnly("kr_SetGaugeFunc", [&](EngineAccess& e) { return e.SetGaugeFunc(function); });
}

int32_t kr_SetGaugeHook(void* window) {
  return localOnly("kr_SetGaugeHook", [&](EngineAccess& e) { return e.SetGaugeHook(window); });
}

void kr_SetLockTimeout(int32_t seconds) {
  // The seconds are narrowed to int16_t: 40000 arrives as -25536.
  localOnly("kr_SetLockTimeout", [&](EngineAccess& e) { e.SetLockTimeout(static_cast<int16_t>(seconds)); });
}

int16_t kr_SetStringType(int32_t type) {
  return localOnly("kr_SetStringType", [&](EngineAccess& e) { return e.SetStringType(static_cast<int16_t>(type)); });
}

int32_t kr_SetErrorFunc(KR_ERRORFUNC function, KR_ERRORINFO* info) {
  // Installed in the library's own error channel, not the engine, so it takes effect under any
  // access method; the answer is always 0.
  exportCall("kr_SetErrorFunc", nullptr, [&](FlatLibrary& state) { state.Errors().install(function, info); });
  return 0;
}

// ---- Settings of the work-area object ----

const char* kr_GetDatabaseName(void) {
  // The pointer refers to the current object's own string and stays valid only while that object
  // keeps the name; kr_SetDatabaseName or a Close that replaces the current object leaves it
  // dangling.
  return exportCall("kr_GetDatabaseName", nullptr, static_cast<const char*>(nullptr),
                    [](FlatLibrary& state) { return state.Current().DatabaseName().c_str(); });
}

void kr_SetDatabaseName(const char* name) {
  // The text is copied into a std::string before it is stored, so the caller may reuse its buffer
  // once this returns.
  exportCall("kr_SetDatabaseName", nullptr,
             [&](FlatLibrary& state) { state.Current().SetDatabaseName(std::string(textArgument(name))); });
}

const char* kr_GetTableName(void) {
  return exportCall("kr_GetTableName", nullptr, static_cast<const char*>(nullptr),
                    [](FlatLibrary& state) { return state.Current().TableName().c_str(); });
}

void kr_SetTableName(const char* name) {
  exportCall("kr_SetTableName", nullptr,
             [&](FlatLibrary& state) { state.Current().SetTableName(std::string(textArgument(name))); });
}

int32_t kr_GetTableType(void) {
  return exportCall("kr_GetTableType", nullptr, int32_t{0},
                    [](FlatLibrary& state) { return state.Current().GetTableType(); });
}

void kr_SetTableType(int32_t tableType) {
  // Narrowed to uint8_t, so only the low 8 bits count.
  exportCall("kr_SetTableType", nullptr,
             [&](FlatLibrary& state) { state.Current().SetTableType(static_cast<uint8_t>(tableType)); });
}

int32_t kr_GetFetchCount(void) {
  return exportCall("kr_GetFetchCount", nullptr, int32_t{0},
                    [](FlatLibrary& state) { return state.Current().FetchCount(); });
}

void kr_SetFetchCount(int32_t count) {
  exportCall("kr_SetFetchCount", nullptr, [&](FlatLibrary& state) { state.Current().SetFetchCount(count); });
}

void kr_SetCacheSize(int32_t size) {
  exportCall("kr_SetCacheSize", nullptr, [&](FlatLibrary& state) { state.Current().SetCacheSize(size); });
}

int32_t kr_UseCache(int32_t on) {
  exportCall("kr_UseCache", nullptr, [&](FlatLibrary& state) { state.Current().SetUseCache(on != 0); });
  // The answer mirrors the argument, not what was stored: kr_UseCache(5) answers 1 even when the
  // call above failed.
  return on != 0 ? 1 : 0;
}

int32_t kr_SetDebug(int32_t on) {
  // SetDebug's bool goes through truthResult; a failed call answers 0.
  return exportCall("kr_SetDebug", nullptr, int32_t{0},
                    [&](FlatLibrary& state) { return truthResult(state.Current().SetDebug(on != 0)); });
}

void kr_SetAccessMethod(int32_t method) {
  exportCall("kr_SetAccessMethod", nullptr,
             [&](FlatLibrary& state) { state.Current().SetAccessMethod(static_cast<uint8_t>(method)); });
}

void kr_SetVantorConnection(int32_t area, int32_t connection) {
  exportCall("kr_SetVantorConnection", nullptr, [&](FlatLibrary& state) {
    // FindArea treats 0 as no work area, so kr_SetVantorConnection(0, h) always ends in the
    // failure below.
    TMXEInterface* found = state.FindArea(static_cast<int16_t>(area));
    if (found == nullptr) {
      state.Fail("No work area has the number " + std::to_string(static_cast<int16_t>(area)));
      return;
    }
    // An unknown handle is reported inside FindConnection, and the work area keeps whatever
    // connection it had.
    if (ServerConnection* server = state.FindConnection(connection)) found->AttachConnection(server);
  });
}

void kr_SetConnectionActive(int32_t on) {
  exportCall("kr_SetConnectionActive", nullptr, [&](FlatLibrary& state) {
    // A work area without a connection ignores the call.
    if (ServerConnection* connection = state.Current().Connection()) connection->SetActive(on != 0);
  });
}

int32_t kr_Connected(void) {
  return exportCall("kr_Connected", nullptr, int32_t{0}, [](FlatLibrary& state) {
    ServerConnection* connection = state.Current().Connection();
    // True is answered as -1, not 1; having no connection counts as not connected.
    return connection != nullptr && connection->Active() ? -1 : 0;
  });
}
