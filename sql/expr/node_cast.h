// The node as one class of node. A class no other class derives from is
// told by the node's dynamic type alone: the casts on the path of every
// statement (translating a condition into an engine filter, finding the
// column of a comparison) then cost a type comparison, not a walk of the
// class hierarchy.
#pragma once

#include <type_traits>
#include <typeinfo>

#include "expression.h"

namespace mxesql {

// `node` as a T when it is one, else null (also for a null node).
template <typename T>
T* NodeAs(TExpression* node) {
  static_assert(std::is_final_v<T>, "only a class no other class derives from is told by its dynamic type alone");
  return node != nullptr && typeid(*node) == typeid(T) ? static_cast<T*>(node) : nullptr;
}

}  // namespace mxesql
