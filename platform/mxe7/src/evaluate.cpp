// Expressions evaluated on the current record: the driver compiles the text
// against the current table and runs the code block; the engine hands the
// result out in the form of the entry point and frees the block at once.
#include <charconv>
#include <string>

#include "callbacks.h"
#include "driver_loader.h"
#include "engine.h"
#include "errors.h"

using namespace mxe7;

namespace {

constexpr int32_t kErrBadAddress = 3050;
constexpr int32_t kErrTypeMismatch = 6200;

// Result type codes of zr_EvalTest.
enum : int16_t { kEvalInvalid = 0, kEvalString = 1, kEvalNumeric = 2, kEvalLogical = 3 };

// Compiles and evaluates `text` on the current area. On success `out` is the
// driver's result cell: its data points into the driver's scratch buffer,
// valid until the next compile or evaluation.
bool evaluateOnCurrent(const char* name, const char* text, VALUE& out) {
  HostArea* host = engine().currentArea();
  if (host == nullptr) return false;
  if (text == nullptr) {
    reportFailure(name, kErrBadAddress, {});
    return false;
  }
  std::string source(text);  // the driver works on a copy of its own
  const DRIVERFUNCTABLE& driver = *host->driver->table;
  WORKAREA* area = host->area;
  if (driver.dbfCompile(area, reinterpret_cast<uint8_t*>(source.data())) == 0) return false;
  VALUE code{};
  code.data.ptr = area->result->data.ptr;
  const bool evaluated = driver.dbfEvalBlock(area, &code) != 0;
  out = *area->result;
  coreFunctionTable()->release(code.data.ptr);  // the driver allocated it through the engine
  return evaluated;
}

int16_t kindOf(const VALUE& value) {
  switch (value.type) {
    case MXE_VT_STRING: return kEvalString;
    case MXE_VT_DOUBLE: return kEvalNumeric;
    case MXE_VT_LOGICAL: return kEvalLogical;
    default: return kEvalInvalid;
  }
}

}  // namespace

MXE7_EXPORT int16_t zr_EvalTest(const char* expression) {
  return entry<int16_t>("zr_EvalTest", kEvalInvalid, [&]() -> int16_t {
    VALUE result{};
    if (!evaluateOnCurrent("zr_EvalTest", expression, result)) return kEvalInvalid;
    return kindOf(result);
  });
}

MXE7_EXPORT const char* zr_EvalString(const char* expression) {
  return entry<const char*>("zr_EvalString", "", [&]() -> const char* {
    VALUE result{};
    if (!evaluateOnCurrent("zr_EvalString", expression, result)) return "";
    switch (kindOf(result)) {
      case kEvalString:  // texts, and dates as CCYYMMDD
        return engine().keepText({static_cast<const char*>(result.data.ptr), result.length});
      case kEvalNumeric: {
        char digits[64];
        auto end = std::to_chars(digits, digits + sizeof digits, *static_cast<const double*>(result.data.ptr)).ptr;
        return engine().keepText({digits, size_t(end - digits)});
      }
      case kEvalLogical:
        return *static_cast<const int32_t*>(result.data.ptr) ? "T" : "F";
      default:
        return "";
    }
  });
}

MXE7_EXPORT double zr_EvalNumeric(const char* expression) {
  return entry<double>("zr_EvalNumeric", 0.0, [&] {
    VALUE result{};
    if (!evaluateOnCurrent("zr_EvalNumeric", expression, result)) return 0.0;
    if (kindOf(result) != kEvalNumeric) {
      reportFailure("zr_EvalNumeric", kErrTypeMismatch, {});
      return 0.0;
    }
    return *static_cast<const double*>(result.data.ptr);
  });
}

MXE7_EXPORT int16_t zr_EvalLogical(const char* expression) {
  return entry<int16_t>("zr_EvalLogical", 0, [&] {
    VALUE result{};
    if (!evaluateOnCurrent("zr_EvalLogical", expression, result)) return int16_t{0};
    if (kindOf(result) != kEvalLogical) {
      reportFailure("zr_EvalLogical", kErrTypeMismatch, {});
      return int16_t{0};
    }
    return truth(*static_cast<const int32_t*>(result.data.ptr) != 0);
  });
}
