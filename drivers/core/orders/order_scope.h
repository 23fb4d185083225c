// Where keys lie against an order's scope, and positioning an order on the
// scope's edges: the pieces the index layer's seeks and the ordered moves
// share. Keys compare byte by byte over the bound's length; a descending
// order is read backwards.
#pragma once

#include <cstdint>
#include <vector>

#include "area/dbf_order.h"

namespace mxe::driver {

// Moves n keys in the order's own direction; the record reached, 0 off either end.
int32_t stepOrder(DbfOrder& order, int32_t n);

// memcmp of the two keys over the shorter one's length.
int comparePrefix(const std::vector<uint8_t>& key, const std::vector<uint8_t>& bound);
// A key against a scope bound over the bound's length. A key shorter than
// the bound that matches it as far as it goes lies below it, as a shorter
// text sorts first.
int compareWithBound(const std::vector<uint8_t>& key, const std::vector<uint8_t>& bound);

// -1 below the scope's range, 1 above it, 0 inside (ascending byte order).
// A top bound alone admits the keys that begin with it; with both, the keys
// from the lower to the higher bound (each compared over its own length).
int scopePlace(const DbfOrder& order, const std::vector<uint8_t>& key);
bool keyWithinScope(const DbfOrder& order, const std::vector<uint8_t>& key);
// True when the key the order stands on lies in its scope.
bool keyInScope(const DbfOrder& order);

// Positions on the last key not above the prefix `bound`; the record or 0.
int32_t lastNotAbove(DbfOrder& order, const std::vector<uint8_t>& bound);
// Positions on the first key not below `bound`; the record or 0.
int32_t firstNotBelow(DbfOrder& order, const std::vector<uint8_t>& bound);
// Positions on the first (forward) or last key of the scope in the order's
// direction; the key reached may lie outside an empty scope.
int32_t scopeEdge(DbfOrder& order, bool first);

}  // namespace mxe::driver
