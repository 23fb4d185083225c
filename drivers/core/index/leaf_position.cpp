/*
 * Converts between a key's place in a leaf and a share of 0..1; the nearest search tries each
 * candidate's share in key order.
 */
#include "core/index/leaf_position.h"

#include <cmath>

namespace mxe::index {

double leafKeyShare(size_t key, size_t count, bool keyAfterLeaf) {
  if (count == 0) return 0.0;
  const double n = double(count);
  // The last of four keys stands at 3.75 / 4 = 0.9375 when a key follows the leaf, else at 1.
  if (key >= count) return keyAfterLeaf ? (n - 0.25) / n : 1.0;
  return (double(key) + 0.5) / n;
}

size_t leafKeyNearest(double share, size_t count, bool keyBeforeLeaf, bool keyAfterLeaf) {
  size_t best = 0;
  double bestDistance = INFINITY;
  auto consider = [&](size_t key, double at) {
    const double distance = std::fabs(share - at);
    // Only a strictly nearer share replaces the best, so on a tie the key considered first wins.
    if (distance < bestDistance) {
      best = key;
      bestDistance = distance;
    }
  };
  if (keyBeforeLeaf) consider(0, 0.0);
  for (size_t key = 1; key <= count; ++key) consider(key, leafKeyShare(key, count, keyAfterLeaf));
  if (keyAfterLeaf) consider(count + 1, 1.0);
  return best;
}

}  // namespace mxe::index
