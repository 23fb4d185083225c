// How wide the text of a node's value can get over all the rows a statement
// reads. A result column's width is settled once, before the first row,
// and a value longer than it is cut: widths that follow one row's value
// (a count read from a column, a formatted text) would cut the others.
#pragma once

#include <cstdint>

#include "expression.h"

namespace mxesql {

// True unless the node's value is the same in every row: literals, the
// statement's parameters and values fixed once, and what is built only of
// them. Column reads, aggregates, user functions, NOW and every node this
// layer does not know as fixed count as changing.
bool ValueDependsOnRow(TExpression& node);

// The widest text the node's value takes in any row: a fixed value's own
// text (or its width, when that is wider); a text that changes, its width;
// a number, date, truth value or GUID that changes, at least the longest
// text a value of its type can have, as the node's width need not cover
// its digits (a negation or a function has none, a product may wrap).
int32_t WidestText(TExpression& node);

// The longest text of a value of the type (0 for a string).
int32_t LongestTextOfType(TExprType type);

}  // namespace mxesql
