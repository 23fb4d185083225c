// The "qualifier.name" texts an expression referenced, each kept once by its
// parser, in the order they were first met.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace mxesql {

// Most expressions name one column, and a parser is made for every column
// and condition of every statement: the first name is held in place, and a
// list is made only from the second on.
class ReferencedNameList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;

    const_iterator() = default;
    const_iterator(const ReferencedNameList* list, size_t at) : list_(list), at_(at) {}
    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    const ReferencedNameList* list_ = nullptr;
    size_t at_ = 0;
  };

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const std::string& operator[](size_t i) const { return i == 0 ? first_ : rest_[i - 1]; }
  void push_back(const std::string& name) {
    if (count_ == 0) first_ = name;
    else rest_.push_back(name);
    ++count_;
  }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }

 private:
  std::string first_;
  std::vector<std::string> rest_;
  size_t count_ = 0;
};

}  // namespace mxesql
