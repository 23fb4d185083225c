#include "engine.h"

#include <cstring>
#include <utility>

#include "date_picture.h"
#include "errors.h"
#include "os/code_page.h"

namespace mxe7 {

Engine::Engine() {
  // One task per process: every open of a file shares its identity.
  task.taskId = 1;
  task.lockTimeout = 1;
  task.memoBlockSize = 64;
  task.strWidth = 10;
  std::string picture = datePicture(settings.dateFormat, settings.century);
  std::strncpy(task.datePicture, picture.c_str(), MXE_DATE_PICTURE_SIZE - 1);
}

// Not a static object: drivers and their callbacks may still run during the
// process's exit, after static destructors.
Engine* detail::engineInstance = nullptr;

namespace {

// When a program unloads the engine (dlclose), its state goes with it, so
// that loading it again starts afresh and nothing is lost to the process.
// Areas still open keep the state alive: closing them would call drivers
// that may already be finalised at the process's exit.
__attribute__((destructor)) void releaseEngine() {
  Engine*& instance = detail::engineInstance;
  if (instance == nullptr) return;
  for (int number = 1; number <= MXE_MAX_AREAS; ++number) {
    if (instance->areas[number].area != nullptr) return;
  }
  delete std::exchange(instance, nullptr);
}
}  // namespace

Engine& detail::createEngine() {
  if (engineInstance == nullptr) engineInstance = new Engine();
  return *engineInstance;
}

const char* Engine::keepText(std::string_view text) {
  std::string& slot = texts_[nextText_];
  nextText_ = (nextText_ + 1) % texts_.size();
  slot.assign(text);
  return slot.c_str();
}

HostArea* Engine::currentOpenOrDefining() {
  HostArea* host = openArea(task.currentArea);
  if (host == nullptr) reportError(3200);
  return host;
}

HostArea* Engine::noCurrentArea() {
  reportError(3200);
  return nullptr;
}

int16_t Engine::areaOfAlias(std::string_view alias) const {
  std::string wanted = upperCase(alias);
  for (int n = 1; n <= MXE_MAX_AREAS; ++n) {
    const HostArea& host = areas[n];
    if (host.area != nullptr && task.areas[n].area == host.area && host.alias == wanted) {
      return static_cast<int16_t>(n);
    }
  }
  return 0;
}

void reportFailure(const char* name, int32_t code, std::string_view detail) noexcept {
  try {
    std::string text(detail);
    if (code == 8000 && name != nullptr) text = std::string(name) + ": " + text;
    reportError(code, text);
  } catch (...) {
    // Nothing more can be done without memory.
  }
}

std::string upperCase(std::string_view text) { return os::toUpper(text, os::CodePage::Ansi); }


}  // namespace mxe7
