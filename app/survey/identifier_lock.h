// New questionnaires are numbered one workstation at a time: the one that
// stores holds this lock while it reads the highest identifier and appends
// its record, so the next holder reads an identifier that counts it.
//
// The lock is a byte of the questionnaire table's file that no lock of the
// engine touches: the FoxPro locking scheme puts its record, header and
// whole-file locks below 2^31. A workstation changing a questionnaire (its
// record lock) or appending one (the header lock) therefore never holds up a
// new identifier, and the lock holds up none of them. It is taken through a
// handle of its own that lives only as long as the lock, so that it never
// stands in the way of an exclusive open (reorganisation, schema update).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "os/file.h"

namespace surva {

class IdentifierLock {
 public:
  // The byte locked: past every lock position of the engine's schemes, below
  // the share-mode sentinel.
  static constexpr uint64_t kOffset = uint64_t(1) << 31;

  // Waits up to `waitSeconds` for the lock of the table in `tableFile`.
  // Returns nothing when another holder keeps it that long; throws
  // os::OsError when the file cannot be opened or locked at all.
  static std::optional<IdentifierLock> take(const std::filesystem::path& tableFile, uint32_t waitSeconds);

  // Releasing the lock is closing its handle: the destructor does it, on
  // every way out of the store.
  IdentifierLock(IdentifierLock&&) noexcept = default;
  IdentifierLock& operator=(IdentifierLock&&) noexcept = default;

 private:
  explicit IdentifierLock(os::File file) : file_(std::move(file)) {}

  os::File file_;
};

}  // namespace surva
