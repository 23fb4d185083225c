#include "workarea/table_type.h"

#include <string>

#include "os/file.h"
#include "os/folder_listings.h"
#include "server_api/table_kinds.h"

namespace flatapi {
namespace {

constexpr uint8_t kDefaultType = 2;

bool memoFileExists(const std::filesystem::path& table, const char* extension) {
  std::filesystem::path folder = table.parent_path();
  if (folder.empty()) folder = ".";
  try {
    return os::findFileIgnoringCase(folder, table.stem().string() + extension).has_value();
  } catch (const os::OsError&) {
    // A folder that cannot be listed may hold it under another case: the
    // table's own byte stands, and an open of the table tells the rest.
    return true;
  }
}

}  // namespace

uint8_t recognizeTableType(const std::filesystem::path& table) {
  uint8_t first = 0;
  try {
    os::File file = os::File::open(table, os::Access::ReadOnly, os::Share::DenyNone);
    file.readAt(0, &first, 1);
  } catch (const os::OsError&) {
    return kDefaultType;
  }
  // The byte read as the table component reads it, so that a table has one
  // type locally and through a server: one with DBT memos is the NZR
  // driver's (4), since type 1 has no driver that would open it.
  const vantor::TableFileKind kind = vantor::TableFileKindOf(first);
  if (kind.memoExtension == nullptr) return kDefaultType;
  // A Visual FoxPro table (0x30) need not have memo fields; the others say they do.
  if (first != 0x30 && !memoFileExists(table, kind.memoExtension)) return 0;
  return uint8_t(kind.type);
}

}  // namespace flatapi
