// The parts of a compiled condition that the planner may take apart: the
// terms of its top-level AND chain (only these hold on their own for every
// row the condition accepts), and column-to-column equalities among them.
#pragma once

#include <vector>

#include "expression.h"

namespace mxesql {

class TFieldExpr;

// The terms whose AND the condition is, nested AND chains flattened; the
// condition itself when it is no AND.
std::vector<TExpression*> Conjuncts(TExpression* condition);

// A term "a.x = b.y" of columns of two different tables.
struct ColumnEquality {
  TFieldExpr* Left = nullptr;
  TFieldExpr* Right = nullptr;
};

// The term as such an equality; false for any other term.
bool AsColumnEquality(TExpression* term, ColumnEquality& equality);

}  // namespace mxesql
