/*
 * Implements local access with no state of its own. Each operation in the shared macro list
 * forwards to the engine's zr_ function of the same name. The hand-written methods cover the memo
 * text, whose engine block must be released, and the buffer copies, whose size arguments the
 * engine takes no part of.
 */
#include "access/engine_access.h"

#include <memory>

#include "engine/mxe_engine.h"

namespace flatapi {

namespace zr = vantor::zr;

// Each list entry becomes a method body. For example, `X(int16_t, Go, (int32_t recNo), (recNo))`
// expands to `int16_t EngineAccess::Go(int32_t recNo) { return zr::zr_Go(recNo); }`.
#define FLAT_ENGINE_FORWARD(result, name, params, args) \
  result EngineAccess::name params { return zr::zr_##name args; }
FLAT_TABLE_OPERATIONS(FLAT_ENGINE_FORWARD)
#undef FLAT_ENGINE_FORWARD

std::string EngineAccess::GetMemo(const char* field, int16_t lineWidth) {
  // The deleter hands the engine's block back through zr_MemDealloc even if building the string
  // throws. A null result yields an empty string, and unique_ptr never calls the deleter on null.
  std::unique_ptr<char, void (*)(char*)> text(zr::zr_GetMemo(field, lineWidth),
                                              [](char* block) { zr::zr_MemDealloc(block); });
  return text ? std::string(text.get()) : std::string();
}

// The engine sizes these copies by its own table, the one it told the caller of.
int16_t EngineAccess::GetRecord(void* buffer, int32_t /*capacity*/) { return zr::zr_GetRecord(buffer); }
int32_t EngineAccess::GetBlob(const char* field, void* buffer, int32_t /*capacity*/) {
  return zr::zr_GetBlob(field, buffer);
}
// `cells` is ignored; the engine fills the list by its own lock count.
void EngineAccess::DBRlockList(int32_t* list, int32_t /*cells*/) { zr::zr_DBRlockList(list); }
// `size` is ignored; the engine reads as many bytes as its own record size.
int16_t EngineAccess::PutRecord(const void* record, int32_t /*size*/) { return zr::zr_PutRecord(record); }

int32_t EngineAccess::ErrorLevel(int16_t level) { return zr::zr_ErrorLevel(level); }
void* EngineAccess::MemAlloc(int32_t size) { return zr::zr_MemAlloc(size); }
void EngineAccess::MemDealloc(void* block) { zr::zr_MemDealloc(block); }
int32_t EngineAccess::SetGaugeFunc(ZR_GAUGEFUNC function) { return zr::zr_SetGaugeFunc(function); }
int32_t EngineAccess::SetGaugeHook(void* window) { return zr::zr_SetGaugeHook(window); }
void EngineAccess::SetLockTimeout(int16_t seconds) { zr::zr_SetLockTimeout(seconds); }
int16_t EngineAccess::SetStringType(int16_t type) { return zr::zr_SetStringType(type); }
double EngineAccess::OrderPosGet() { return zr::zr_OrderPosGet(); }

// The function-local static is built on the first call, and C++ makes that initialization happen
// once even with concurrent callers.
EngineAccess& engineAccess() {
  static EngineAccess access;
  return access;
}

}  // namespace flatapi
