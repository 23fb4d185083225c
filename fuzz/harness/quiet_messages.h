// Harnesses include this to keep message boxes quiet: shown on standard
// error, they would only flood the fuzzer's output.
#pragma once

#include <string_view>

#include "os/ui.h"

namespace fuzz_harness {

inline const bool quietMessages = [] {
  os::ui::Hooks hooks;
  hooks.showMessage = [](std::string_view, std::string_view) {};
  os::ui::installHooks(hooks);
  return true;
}();

}  // namespace fuzz_harness
