// MemoStorage over an os::File: byte-range locks wait up to a time-out in
// seconds, as the driver's do with the task's time-out.
#pragma once

#include <cstdint>

#include "memo_storage.h"
#include "os/file.h"

namespace mxe::cdx::fpt {

class OsFileStorage final : public MemoStorage {
 public:
  explicit OsFileStorage(os::File file, uint32_t lockTimeoutSeconds = 0)
      : file_(std::move(file)), lockTimeoutSeconds_(lockTimeoutSeconds) {}

  os::File& file() noexcept { return file_; }

  size_t readAt(uint64_t offset, void* buffer, size_t count) override;
  size_t writeAt(uint64_t offset, const void* buffer, size_t count) override;
  uint64_t size() override { return file_.size(); }
  void truncate(uint64_t length) override { file_.truncate(length); }
  bool lockRange(uint64_t offset, uint64_t length) override;
  bool unlockRange(uint64_t offset, uint64_t length) override;

 private:
  os::File file_;
  uint32_t lockTimeoutSeconds_;
};

}  // namespace mxe::cdx::fpt
