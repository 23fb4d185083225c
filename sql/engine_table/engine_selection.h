// The engine has one current work area for the whole process, and each call
// for a table selects the table's area first. The library remembers the area
// it selected last, as long as nothing can have selected another since, so
// that a walk's calls for one table do not select it again for every record.
// Whatever may select another area makes it forget: the library's own engine
// calls that open, close or select areas (they go through here), the caller
// between two calls into the library, and the caller's error function, which
// the engine calls in the middle of a call.
#pragma once

#include <cstdint>

namespace mxesql {

// Selects `area` in the engine, remembering it when the engine took it.
void SelectEngineArea(int32_t area);
namespace detail {
// 0: not known. One engine, one current area: one for the process.
extern int32_t selectedEngineArea;
}  // namespace detail

// Selects `area` unless it is the one remembered as selected. Inline: a walk
// asks it for every record.
inline void EnsureEngineArea(int32_t area) {
  if (area != detail::selectedEngineArea || area <= 0) SelectEngineArea(area);
}
// Nothing is remembered: the next call selects its area again.
void ForgetEngineArea();

}  // namespace mxesql
