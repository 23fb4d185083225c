// A small user-function library for the expression tests. Each function takes
// pointers to its arguments and returns a pointer to its result.
#include <cstdint>
#include <cstring>
#include <string>

// C linkage and default visibility keep the exported names unmangled and visible, so they can be
// looked up by the names given in the user-function file.
#define UDF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Results live in these shared statics, so a returned pointer is valid only until the next call
// that writes the same one; udfGreet and udfHuge share text.
std::string text;
double number;
int32_t logical;
}  // namespace

UDF_EXPORT const void* udfGreet(const void* name) {
  text = std::string("Hello, ") + static_cast<const char*>(name);
  return text.c_str();
}

UDF_EXPORT const void* udfAdd(const void* a, const void* b) {
  number = *static_cast<const double*>(a) + *static_cast<const double*>(b);
  return &number;
}

UDF_EXPORT const void* udfIsLonger(const void* s, const void* n, const void* strict) {
  const double length = double(std::strlen(static_cast<const char*>(s)));
  const double limit = *static_cast<const double*>(n);
  // A nonzero strict flag asks for a strictly greater length. A 10-byte text against 10 answers
  // true when not strict and false when strict.
  logical = *static_cast<const int32_t*>(strict) ? length > limit : length >= limit;
  return &logical;
}

UDF_EXPORT const void* udfNextDay(const void* julian) {
  number = *static_cast<const double*>(julian) + 1;
  return &number;
}

UDF_EXPORT const void* udfHuge() {
  text.assign(40000, 'x');
  return text.c_str();
}

UDF_EXPORT const void* udfNothing() { return nullptr; }

UDF_EXPORT const void* udfShadow(const void*) { return "shadow"; }

UDF_EXPORT const void* udfDateText(const void* blank) {
  // A nonzero flag answers eight spaces, a blank date text.
  return *static_cast<const int32_t*>(blank) ? "        " : "19900517";
}
