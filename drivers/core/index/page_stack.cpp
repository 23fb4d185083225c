/*
 * Keeps an order's path as a vector indexed by level, plus one separate current entry. level()
 * creates missing levels on demand, zero-filled together with every level below them.
 */
#include "core/index/page_stack.h"

namespace mxe::index {

PageStack::PageStack() : levels_(2) {}

PageStack::PageStack(const PageStack& other) { assign(other); }

PageStack& PageStack::operator=(const PageStack& other) {
  if (this != &other) {
    clear();
    assign(other);
  }
  return *this;
}

void PageStack::assign(const PageStack& other) {
  current_ = other.current_;
  // assign() never shrinks the vector: extra levels of this stack keep their old entries.
  // operator= clears first, so a copy ends up exactly as deep as its source.
  if (levels_.size() < other.levels_.size()) levels_.resize(other.levels_.size());
  for (size_t n = 0; n < other.levels_.size(); ++n) levels_[n] = other.levels_[n];
}

StackEntry& PageStack::levelCreated(int n) {
  if (n < 0) return current_;
  // Asking for level 5 of a 2-level stack creates levels 2 to 5, all zeroed.
  if (size_t(n) >= levels_.size()) levels_.resize(size_t(n) + 1);
  return levels_[size_t(n)];
}

int PageStack::levelCount() const { return int(levels_.size()); }

void PageStack::clear() {
  levels_.clear();
  current_ = StackEntry{};
}

void PageStack::insertLevel(int n) {
  if (n < 0 || n >= levelCount()) return;
  levels_.insert(levels_.begin() + n, StackEntry{});
}

}  // namespace mxe::index
