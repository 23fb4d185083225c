// The lists that give connections and queries their numeric handles: a
// counter that starts at 1 and comes back to 1 after 2147483638, and look-up
// of the first entry with a handle. The list owns its objects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace flatapi {

inline constexpr int32_t kLastHandle = 2147483638;

// The next handle after `counter` (which it advances).
inline int32_t nextHandle(int32_t& counter) {
  counter = counter >= kLastHandle ? 1 : counter + 1;
  return counter;
}

template <typename T>
class HandleList {
 public:
  // Numbers the object with the next handle and appends it.
  int32_t add(std::unique_ptr<T> object) {
    const int32_t handle = nextHandle(counter_);
    entries_.push_back(Entry{handle, std::move(object)});
    return handle;
  }

  // The first object with this handle; null for none (and for 0 or below).
  T* find(int32_t handle) const {
    if (handle <= 0) return nullptr;
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.handle == handle; });
    return found == entries_.end() ? nullptr : found->object.get();
  }

  // The handle of an object of the list, 0 for null or a stranger.
  int32_t handleOf(const T* object) const {
    for (const Entry& entry : entries_) {
      if (object != nullptr && entry.object.get() == object) return entry.handle;
    }
    return 0;
  }

  // Takes the first object with this handle out of the list.
  std::unique_ptr<T> remove(int32_t handle) {
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.handle == handle; });
    if (handle <= 0 || found == entries_.end()) return nullptr;
    std::unique_ptr<T> object = std::move(found->object);
    entries_.erase(found);
    return object;
  }

  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (const Entry& entry : entries_) visit(*entry.object);
  }

  void clear() { entries_.clear(); }
  // For tests of the wrap-around.
  void setCounter(int32_t counter) { counter_ = counter; }

 private:
  struct Entry {
    int32_t handle;
    std::unique_ptr<T> object;
  };
  int32_t counter_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace flatapi
