// Small fixtures of the memo tests: a memo file in a temporary folder, a
// record's memo field, and a stand-in for the table key's scrambling.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fpt_file.h"
#include "os/file.h"
#include "os_file_storage.h"
#include "test_host.h"

namespace mxe::cdx::fpt::test {

inline std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::unique_ptr<OsFileStorage> openStorage(const std::string& path, uint32_t lockTimeout = 0,
                                                  os::Disposition disposition = os::Disposition::OpenExisting) {
  return std::make_unique<OsFileStorage>(
      os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone, disposition), lockTimeout);
}

// A fresh memo file in its own folder, opened shared like a table's.
struct MemoFixture {
  explicit MemoFixture(uint32_t blockSize = 64, bool binaryPointers = false)
      : path(folder.file("memo.fpt")),
        storage(openStorage(path, 0, os::Disposition::CreateOrTruncate)),
        file(FptFile::create(*storage, blockSize, true, path)),
        record(binaryPointers ? 4 : 10, ' '),
        binary(binaryPointers) {}

  MemoField field() { return {record.data(), uint16_t(record.size()), binary}; }
  std::vector<uint8_t> bytes() const { return mxe::test::readFile(path); }

  mxe::test::TempFolder folder;
  std::string path;
  std::unique_ptr<OsFileStorage> storage;
  FptFile file;
  std::vector<uint8_t> record;
  bool binary;
};

// Adds a running key to each byte: position dependent, like the table key.
class TestScrambler final : public MemoScrambler {
 public:
  void scramble(uint8_t* bytes, size_t count) const override {
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(bytes[i] + 17 + i);
  }
  void unscramble(uint8_t* bytes, size_t count) const override {
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(bytes[i] - 17 - i);
  }
};

}  // namespace mxe::cdx::fpt::test
