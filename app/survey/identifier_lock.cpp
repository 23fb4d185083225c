#include "survey/identifier_lock.h"

#include "os/byte_range_lock.h"

namespace surva {

std::optional<IdentifierLock> IdentifierLock::take(const std::filesystem::path& tableFile, uint32_t waitSeconds) {
  // Shared like the table itself; writable, so that the lock excludes every
  // other handle and not only writers.
  os::File file = os::File::open(tableFile, os::Access::ReadWrite, os::Share::DenyNone);
  if (!os::lockRange(file, kOffset, 1, waitSeconds)) return std::nullopt;
  return IdentifierLock(std::move(file));
}

}  // namespace surva
