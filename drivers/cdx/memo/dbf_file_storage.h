// MemoStorage over the driver's file objects, so the memo file shares their
// block cache (exclusive tables) and their byte-range locks with the task's
// time-out. The file layer reports system failures itself; they come out of
// here as MemoStorageFailure.
#pragma once

#include "base/errors.h"
#include "file/dbf_file.h"
#include "memo_storage.h"
#include "mxe_driver.h"

namespace mxe::cdx::fpt {

class DbfFileStorage final : public MemoStorage {
 public:
  DbfFileStorage(TASKSTATE* task, driver::DbfFile* file) : task_(task), file_(file) {}

  size_t readAt(uint64_t offset, void* buffer, size_t count) override;
  size_t writeAt(uint64_t offset, const void* buffer, size_t count) override;
  uint64_t size() override;
  void truncate(uint64_t length) override;
  // False after the task's time-out; a file that cannot be locked at all throws.
  bool lockRange(uint64_t offset, uint64_t length) override;
  bool unlockRange(uint64_t offset, uint64_t length) override;
  // What was read stands for the rest of one call into the driver, while
  // nothing is written through here: another user's change shows at the
  // next call.
  uint64_t readEpoch() override { return (driver::driverCalls() << 32) + writes_; }

 private:
  void seek(uint64_t offset);

  TASKSTATE* task_;
  driver::DbfFile* file_;
  uint32_t writes_ = 0;  // writes and cuts through here
};

}  // namespace mxe::cdx::fpt
