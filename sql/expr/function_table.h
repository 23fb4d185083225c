// The built-in functions by name: the node each name builds over its
// arguments. Names are compared ignoring case; the special names (NOW,
// SQLTRIM, SQLCAST, ROUNDDEC, TRUNCDEC, ISNULL) are resolved before these.
#pragma once

#include <memory>
#include <string>

#include "expression.h"

namespace mxesql {

// The node of built-in function `name` over `args`, or null for an unknown
// name (the arguments are then freed). `caseSensitive`: the database setting
// that POS keeps.
ExprPtr CreateBuiltInFunction(const std::string& name, std::unique_ptr<TParameterList> args, bool caseSensitive);

}  // namespace mxesql
