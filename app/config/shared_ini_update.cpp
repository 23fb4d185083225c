#include "config/shared_ini_update.h"

#include "os/byte_range_lock.h"
#include "os/file.h"

namespace surva {

std::filesystem::path sharedIniLockFile(const std::filesystem::path& file) {
  return file.parent_path() / (file.filename().string() + ".lock");
}

std::optional<TOSLini> updateSharedIni(const std::filesystem::path& file, std::string_view password,
                                       const std::vector<IniChange>& changes, uint32_t waitSeconds) {
  // Writable, so that the lock excludes every other handle and not only
  // writers; released when the handle closes, on every way out.
  os::File lock = os::File::open(sharedIniLockFile(file), os::Access::ReadWrite, os::Share::DenyNone,
                                 os::Disposition::OpenOrCreate);
  if (!os::lockRange(lock, 0, 1, waitSeconds)) return std::nullopt;
  TOSLini current = TOSLini::CreateFromFile(file, password);
  if (changes.empty()) return current;
  for (const IniChange& change : changes) current.WriteString(change.section, change.ident, change.value);
  current.Save(stWithoutChange, password);
  return current;
}

}  // namespace surva
