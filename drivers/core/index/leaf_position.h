// Relative positions inside one leaf, the part every tree format shares: an
// order's position is the leaf's share of it, carried up through the
// interior pages of the path, and going to a position chooses the key whose
// share lies nearest, so that going to the position a key reports comes
// back to that key.
#pragma once

#include <cstddef>

namespace mxe::index {

// The share, 0..1, of key `key` (counted from 1) of a leaf of `count` keys:
// (key + 0.5) / count, which puts the second of four keys at 0.625. The last
// key, which that would put past the leaf's end, stands at its end (1), or,
// when another key follows the leaf at its end (an interior key of a tree
// that keeps keys above its leaves), a quarter key before it, so that the
// two differ.
double leafKeyShare(size_t key, size_t count, bool keyAfterLeaf);

// The key (from 1) of a leaf of `count` keys whose share lies nearest to
// `share`: 0 names the key before the leaf (when `keyBeforeLeaf`; it lies at
// 0) and count + 1 the key after it (when `keyAfterLeaf`; it lies at 1).
// Without those neighbours the leaf's first and last keys take their place.
// 0 for an empty leaf without neighbours.
size_t leafKeyNearest(double share, size_t count, bool keyBeforeLeaf, bool keyAfterLeaf);

}  // namespace mxe::index
