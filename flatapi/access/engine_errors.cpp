#include "access/engine_errors.h"

#include "engine/mxe_engine.h"

namespace flatapi {
namespace {

// "Waiting for lock...": reported before each new attempt at a busy lock;
// the caller's answer may end the wait, but it is no failure yet.
constexpr int32_t kLockWait = 8200;

ErrorChannel* reportsTo = nullptr;
ZR_ERRORINFO engineInfo{};

int32_t onEngineError(ZR_ERRORINFO* info) {
  if (reportsTo == nullptr || info == nullptr) return 0;
  if (info->code == kLockWait) return reportsTo->pass(info->code, info->area, info->text, info->detail);
  return reportsTo->report(info->code, info->area, info->text ? info->text : "",
                           info->detail ? info->detail : "");
}

}  // namespace

void attachEngineErrors(ErrorChannel& channel) {
  reportsTo = &channel;
  vantor::zr::zr_SetErrorFunc(onEngineError, &engineInfo);
  vantor::zr::zr_ErrorLevel(0);
}

bool loadEngine(ErrorChannel& channel) {
  if (!vantor::LoadEngineOnce()) return false;
  if (reportsTo != &channel) attachEngineErrors(channel);
  return true;
}

void detachEngineErrors() noexcept {
  if (reportsTo == nullptr) return;
  reportsTo = nullptr;
  try {
    if (vantor::EngineBinding.IsLoaded()) vantor::zr::zr_SetErrorFunc(nullptr, nullptr);
  } catch (...) {
    // The engine is gone already: nothing can call the function any more.
  }
}

}  // namespace flatapi
