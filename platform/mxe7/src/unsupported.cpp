// Every entry point exists from the start: this stand-in reports 8150
// ("MXE Unsupported function : %s" with the entry point's name) and returns
// the neutral result. It is a weak definition; the entry points the engine
// serves are defined in the other files of this folder and take its place
// when the library is linked.
#include "engine.h"
#include "errors.h"

namespace mxe7 {
namespace {

template <class R>
R neutralResult() {
  if constexpr (std::is_same_v<R, const char*>) {
    return "";
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return R{};
  }
}

template <class R>
R unsupported(const char* name) noexcept {
  reportFailure(nullptr, 8150, name);
  if constexpr (!std::is_void_v<R>) return neutralResult<R>();
}

}  // namespace
}  // namespace mxe7

#define MXE7_UNSUPPORTED(result, name, params)                                     \
  extern "C" __attribute__((visibility("default"), weak)) result name params {     \
    return mxe7::unsupported<result>(#name);                                        \
  }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
MXE_ZR_ENTRY_POINTS(MXE7_UNSUPPORTED)
#pragma GCC diagnostic pop
