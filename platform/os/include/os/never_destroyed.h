// A process-wide object that is built on first use and never destroyed.
// A program may leave tables open when it ends; the core engine closes them
// from an exit handler, and exit handlers and static destructors run in one
// reverse order: an ordinary static first used after the engine set up its
// handler would already be gone when the tables are closed. Objects the
// closing still uses (the range-lock registry, the clock, the evaluator's
// state) therefore live here, in the library's static storage; they hold
// memory only, which the process gives back as it ends.
#pragma once

#include <new>
#include <utility>

namespace os {

template <class T>
class NeverDestroyed {
 public:
  template <class... Args>
  explicit NeverDestroyed(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;
  ~NeverDestroyed() = default;

  T& get() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace os
