// Local access: every table operation is the core engine's entry point of the
// same name, called through the engine binding (which throws
// ELibraryNotLoaded while libmxe7.so is not bound). Also the engine-wide
// operations that only local access has.
#pragma once

#include "access/table_access.h"
#include "zr_api.h"

namespace flatapi {

class EngineAccess final : public TableAccess {
 public:
#define FLAT_ENGINE_OVERRIDE(result, name, params, args) result name params override;
  FLAT_TABLE_OPERATIONS(FLAT_ENGINE_OVERRIDE)
#undef FLAT_ENGINE_OVERRIDE

  std::string GetMemo(const char* field, int16_t lineWidth) override;
  int16_t GetRecord(void* buffer, int32_t capacity) override;
  int32_t GetBlob(const char* field, void* buffer, int32_t capacity) override;
  void DBRlockList(int32_t* list, int32_t cells) override;
  int16_t PutRecord(const void* record, int32_t size) override;

  // Engine-wide; a server has none of them.
  int32_t ErrorLevel(int16_t level);
  void* MemAlloc(int32_t size);
  void MemDealloc(void* block);
  int32_t SetGaugeFunc(ZR_GAUGEFUNC function);
  int32_t SetGaugeHook(void* window);
  void SetLockTimeout(int16_t seconds);
  int16_t SetStringType(int16_t type);
  double OrderPosGet();
};

// The one local access of the process (it keeps no state).
EngineAccess& engineAccess();

}  // namespace flatapi
