// The path of an order through its tree: per level from the root (level 0)
// the page offset, the key index inside that page and the page's key count,
// plus one separate "current" entry. Levels are created, zero-filled, the
// first time they are asked for (with every level below them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mxe::index {

struct StackEntry {
  int32_t pageOffset = 0;
  int16_t keyIndex = 0;
  int16_t keyCount = 0;
};

class PageStack {
 public:
  // Levels 0 and 1 exist from the start.
  PageStack();
  PageStack(const PageStack& other);
  PageStack& operator=(const PageStack& other);

  // Copies the other's current entry and each of its levels.
  void assign(const PageStack& other);
  // Level n (created on demand); a negative n gives the current entry.
  // Inline: a descent asks for each level it passes.
  StackEntry& level(int n) {
    if (n >= 0 && size_t(n) < levels_.size()) return levels_[size_t(n)];
    return levelCreated(n);
  }
  // Highest level number + 1; 0 when empty.
  int levelCount() const;
  // Level n without creating it; n must be below levelCount().
  const StackEntry& at(int n) const { return levels_[size_t(n)]; }
  // Removes every level and resets the current entry.
  void clear();
  // A new zeroed entry at level n; levels n and above move up one. Does
  // nothing unless 0 <= n < levelCount().
  void insertLevel(int n);

 private:
  StackEntry& levelCreated(int n);

  std::vector<StackEntry> levels_;  // level n at index n; asking for n creates the levels below it too
  StackEntry current_;
};

}  // namespace mxe::index
