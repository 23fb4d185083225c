// The engine's process-wide state: one task with its settings and its table
// of work areas, the loaded drivers and the error state. Every entry point
// runs inside `entry`, which turns any exception into the engine's error
// report and the entry point's neutral result, so nothing escapes an export.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver_loader.h"
#include "mxe_driver.h"
#include "zr_api.h"

#define MXE7_EXPORT extern "C" __attribute__((visibility("default")))

namespace mxe7 {

// One field as the table's header describes it.
struct FieldInfo {
  std::string name;     // as the driver names it (long name when the table has one), upper case
  std::string shortName;  // the header's name, upper case: a long name's first characters
  char type = ' ';      // type letter
  uint16_t width = 0;
  uint16_t decimals = 0;
  uint16_t offset = 0;  // 1-based offset in the record image

  // FoxPro's binary numbers and date-times (I of 4 bytes; B, Y and T of 8):
  // their bytes are no text, and the driver reads them.
  bool binaryNumber() const {
    return (type == 'I' && width == 4) || ((type == 'B' || type == 'Y' || type == 'T') && width == 8);
  }
};

// Looks up std::string keys by std::string_view without building a string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// What the engine keeps beside the driver's WORKAREA for one area number.
// Aligned to a power of two: nearly every entry point finds the current
// area's entry by its number, and a shift finds it.
struct alignas(256) HostArea {
  WORKAREA* area = nullptr;  // allocated through the allocate callback; the driver may free it
  Driver* driver = nullptr;
  bool defining = false;     // between zr_CreateNew and zr_CreateExec
  bool definitionFailed = false; // a field was refused: zr_CreateExec writes nothing
  int16_t openMode = ZR_OPEN_SHARED;
  int16_t commitLevel = ZR_COMMIT_NORMAL;
  int16_t tableType = ZR_TABLE_FOX;
  uint16_t recordLength = 0; // bytes of the record image, mark included
  std::string alias;         // as given to the open, upper case
  std::vector<FieldInfo> fields;
  // 1-based field number of each name as `fields` holds it, made with them:
  // programs name fields on every call, record after record.
  std::unordered_map<std::string, int, TextHash, std::equal_to<>> fieldNumbers;
  std::vector<uint8_t> record;   // the current record image, for the driver's fieldData callback
};

struct Settings {
  int16_t dateFormat = ZR_DATE_AMERICAN;
  bool century = false;
  bool translate = false;
  bool optimisticBuffer = false;
  int16_t stringType = 1;
  int16_t commitLevel = ZR_COMMIT_NORMAL;
  char userDelimiter = ',';
  std::string udfFolder;     // ends with '/'; empty: the program's folder
};

struct ErrorState {
  int32_t lastCode = 0;
  std::string lastText;
  std::string lastDetail;
  int32_t level = 1;
  ZR_ERRORFUNC function = nullptr;
  ZR_ERRORINFO* info = nullptr;  // the caller's record; null: ownInfo
  ZR_ERRORINFO ownInfo{};
  bool lockWaitShown = false;    // 8200 is shown once per entry-point call
};

class Engine {
 public:
  Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  TASKSTATE task{};
  std::array<HostArea, MXE_MAX_AREAS + 1> areas{};
  Settings settings;
  ErrorState errors;

  // Keeps a text result alive until a few calls later (callers copy at once;
  // several buffers let one result be passed straight into the next call).
  const char* keepText(std::string_view text);

  // The area that `number` names when it is open (or being defined), else null.
  // Inline: zr_Select asks it for every record a scan of two tables reads.
  HostArea* openArea(int number) {
    // Entry 0 is never open: no area has that number.
    if (static_cast<unsigned>(number) > MXE_MAX_AREAS) return nullptr;
    HostArea& host = areas[number];
    if (host.area == nullptr || task.areas[number].area != host.area) return nullptr;
    return &host;
  }
  // The current area when it holds an open table; reports 3200 otherwise.
  // Inline: nearly every entry point asks for it first.
  HostArea* currentArea() {
    const uint16_t number = task.currentArea;
    if (number <= MXE_MAX_AREAS) {  // entry 0 is never open
      HostArea& host = areas[number];
      if (host.area != nullptr && task.areas[number].area == host.area && !host.defining) return &host;
    }
    return noCurrentArea();
  }
  HostArea* currentOpenOrDefining();
  int16_t current() const { return task.currentArea; }

  // The area whose alias is `alias` (case-insensitive), 0 when none.
  int16_t areaOfAlias(std::string_view alias) const;

 private:
  // Reports 3200; null.
  HostArea* noCurrentArea();

  std::array<std::string, 8> texts_;
  size_t nextText_ = 0;
};

namespace detail {
// The engine of the process, made on first use (engine()).
extern Engine* engineInstance;
Engine& createEngine();
}  // namespace detail

// Inline, as beginCall: every entry point runs them.
inline Engine& engine() {
  Engine* instance = detail::engineInstance;
  return instance != nullptr ? *instance : detail::createEngine();
}

// Called at the start of every entry point.
inline void beginCall() {
  Engine& e = engine();
  e.task.cancelLockWait = 0;
  e.errors.lockWaitShown = false;
}

// Runs `body` as the entry point `name`; any exception becomes an error
// report (memory: 4000, anything else: 8000 with its text) and `neutral`.
template <class R, class F>
R entry(const char* name, R neutral, F&& body) noexcept;

template <class F>
void entryVoid(const char* name, F&& body) noexcept;

void reportFailure(const char* name, int32_t code, std::string_view detail) noexcept;

template <class R, class F>
R entry(const char* name, R neutral, F&& body) noexcept {
  try {
    beginCall();
    return body();
  } catch (const std::bad_alloc&) {
    reportFailure(name, 4000, {});
  } catch (const std::exception& e) {
    reportFailure(name, 8000, e.what());
  } catch (...) {
    reportFailure(name, 8000, "unknown failure");
  }
  return neutral;
}

template <class F>
void entryVoid(const char* name, F&& body) noexcept {
  try {
    beginCall();
    body();
  } catch (const std::bad_alloc&) {
    reportFailure(name, 4000, {});
  } catch (const std::exception& e) {
    reportFailure(name, 8000, e.what());
  } catch (...) {
    reportFailure(name, 8000, "unknown failure");
  }
}

// Truth results of the interface.
inline int16_t truth(bool value) { return value ? -1 : 0; }

// Upper case in cp1252: field names and aliases are compared this way.
std::string upperCase(std::string_view text);

// Makes `number` the task's current area for the lifetime of the scope, so
// that the driver's callbacks see the area it works on.
class AreaScope {
 public:
  explicit AreaScope(int16_t number) : task_(engine().task), saved_(task_.currentArea) {
    task_.currentArea = static_cast<uint16_t>(number);
  }
  ~AreaScope() { task_.currentArea = saved_; }
  AreaScope(const AreaScope&) = delete;
  AreaScope& operator=(const AreaScope&) = delete;

 private:
  TASKSTATE& task_;
  uint16_t saved_;
};

}  // namespace mxe7
