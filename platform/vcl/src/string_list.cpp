/*
 * Holds an ordered list of strings and raises OnChange after each edit, or once at the end of a
 * BeginUpdate and EndUpdate bracket in which an edit happened. Changed records the pending notice
 * while updating_ is above zero, and EndUpdate fires it when the count returns to zero.
 */
#include "vcl/string_list.h"

#include <algorithm>

#include "os/code_page.h"

namespace vcl {

int TStringList::Add(std::string text) {
  items_.push_back(std::move(text));
  Changed();
  return Count() - 1;
}

void TStringList::Insert(int index, std::string text) {
  // The index is clamped: a negative index inserts at the front and one beyond Count appends.
  items_.insert(items_.begin() + std::clamp(index, 0, Count()), std::move(text));
  Changed();
}

void TStringList::Delete(int index) {
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Put(int index, std::string text) {
  items_.at(size_t(index)) = std::move(text);
  Changed();
}

void TStringList::Clear() {
  // Clearing an already empty list raises no change.
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  items_ = other.items_;
  Changed();
}

int TStringList::IndexOf(std::string_view text) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (os::equalsIgnoringCase(items_[i], text)) return int(i);
  }
  return -1;
}

std::string TStringList::Text() const {
  // Every item is followed by a newline, including the last.
  std::string text;
  for (const std::string& item : items_) {
    text += item;
    text += '\n';
  }
  return text;
}

void TStringList::SetText(std::string_view text) {
  BeginUpdate();
  items_.clear();
  size_t start = 0;
  while (start < text.size()) {
    // Lines end at \r, \n or \r\n, and a final terminator adds no empty line, so "a\n" gives one
    // item while "a\n\nb" keeps the empty middle line.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    items_.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  // The update bracket turns this into a single notice, or into none until an outer bracket ends.
  Changed();
  EndUpdate();
}

void TStringList::EndUpdate() {
  // Extra EndUpdate calls made with updating_ at zero are ignored.
  if (updating_ > 0 && --updating_ == 0 && changedWhileUpdating_) {
    changedWhileUpdating_ = false;
    if (OnChange) OnChange(*this);
  }
}

void TStringList::Changed() {
  if (updating_ > 0) {
    changedWhileUpdating_ = true;
    return;
  }
  if (OnChange) OnChange(*this);
}

}  // namespace vcl
