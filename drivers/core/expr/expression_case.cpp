/*
 * Forwards upper-casing of text outside quoted literals to the platform's version.
 */
#include "expr/expr.h"
#include "os/expression_case.h"

namespace mxe::driver::expr {

std::string upperOutsideQuotes(std::string_view text) { return os::upperOutsideQuotes(text); }

}  // namespace mxe::driver::expr
