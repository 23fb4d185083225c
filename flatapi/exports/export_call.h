// How every export runs: it reaches the library's state and runs its body;
// whatever the body throws is caught here, reported as the
// last error, and the export returns its neutral result instead. A failure
// text of the export's own (the catching exports' "Error in kr_..."), when
// given, stands first and the caught failure's text follows after ": ".
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/text.h"
#include "frame/flat_library.h"

namespace flatapi {

// Reports the failure being handled (call it inside a catch block only).
void reportCaught(const char* ownText) noexcept;
// The text of the failure being handled (inside a catch block only).
std::string caughtFailureText();

template <typename Result, typename Body>
Result exportCall(std::string_view /*exportName*/, const char* ownText, Result neutral, Body&& body) noexcept {
  try {
    FlatLibrary& state = library();
    return body(state);
  } catch (...) {
    reportCaught(ownText);
    return neutral;
  }
}

template <typename Body>
void exportCall(std::string_view /*exportName*/, const char* ownText, Body&& body) noexcept {
  try {
    FlatLibrary& state = library();
    body(state);
  } catch (...) {
    reportCaught(ownText);
  }
}

// An export that forwards one operation to the current work area after its
// select step: op(TableAccess&); the neutral result when the step yields 0.
template <typename Op>
auto selectedCall(std::string_view exportName, const char* ownText, Op&& op) noexcept {
  using Result = decltype(op(std::declval<TableAccess&>()));
  if constexpr (std::is_void_v<Result>) {
    exportCall(exportName, ownText, [&](FlatLibrary& state) { state.Current().Selected(op); });
  } else {
    return exportCall(exportName, ownText, Result{},
                      [&](FlatLibrary& state) { return state.Current().Selected(op); });
  }
}

// An export that calls the current work area's table without selecting it
// (evaluations, settings and the like).
template <typename Op>
auto unselectedCall(std::string_view exportName, Op&& op) noexcept {
  using Result = decltype(op(std::declval<TableAccess&>()));
  if constexpr (std::is_void_v<Result>) {
    exportCall(exportName, nullptr, [&](FlatLibrary& state) { op(state.Current().Access()); });
  } else {
    return exportCall(exportName, nullptr, Result{},
                      [&](FlatLibrary& state) { return op(state.Current().Access()); });
  }
}

}  // namespace flatapi
