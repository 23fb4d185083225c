// An ordered list of 8-bit texts with a change event that is held back while
// an update is open (BeginUpdate/EndUpdate). Look-ups ignore case (cp1252).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

class TStringList {
 public:
  std::function<void(TStringList&)> OnChange;

  int Count() const noexcept { return int(items_.size()); }
  const std::string& operator[](int index) const { return items_.at(size_t(index)); }
  const std::vector<std::string>& Items() const noexcept { return items_; }

  int Add(std::string text);
  void Insert(int index, std::string text);
  void Delete(int index);
  void Put(int index, std::string text);
  void Clear();
  void Assign(const TStringList& other);
  // The position of the first text equal to `text` without regard to case, or -1.
  int IndexOf(std::string_view text) const;

  // The texts joined with line breaks, and a text split at "\r\n", "\n" or "\r".
  std::string Text() const;
  void SetText(std::string_view text);

  void BeginUpdate() noexcept { ++updating_; }
  void EndUpdate();

 private:
  void Changed();

  std::vector<std::string> items_;
  int updating_ = 0;
  bool changedWhileUpdating_ = false;
};

}  // namespace vcl
