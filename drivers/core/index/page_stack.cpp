#include "core/index/page_stack.h"

namespace mxe::index {

PageStack::PageStack() {
  levels_[0];
  levels_[1];
}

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
  for (const auto& [n, entry] : other.levels_) levels_[n] = entry;
}

StackEntry& PageStack::level(int n) {
  if (n < 0) return current_;
  return levels_[n];
}

int PageStack::levelCount() const { return levels_.empty() ? 0 : levels_.rbegin()->first + 1; }

void PageStack::clear() {
  levels_.clear();
  current_ = StackEntry{};
}

void PageStack::insertLevel(int n) {
  int count = levelCount();
  if (n < 0 || n >= count) return;
  for (int i = count; i > n; --i) levels_[i] = levels_[i - 1];
  levels_[n] = StackEntry{};
}

}  // namespace mxe::index
