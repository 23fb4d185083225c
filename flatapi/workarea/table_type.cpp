#include "workarea/table_type.h"

#include <string>

#include "os/file.h"
#include "os/folder_listings.h"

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
  const char* memoExtension = nullptr;
  uint8_t type = kDefaultType;
  switch (first) {
    case 0x83:
    case 0x86:
      memoExtension = ".DBT";
      type = 1;
      break;
    case 0xF5:
    case 0xF6:
    case 0x30:
      memoExtension = ".FPT";
      type = 2;
      break;
    case 0xE5:
    case 0xE6:
      memoExtension = ".ZMT";
      type = 3;
      break;
    default:
      return kDefaultType;
  }
  // A Visual FoxPro table (0x30) need not have memo fields; the others say they do.
  if (first != 0x30 && !memoFileExists(table, memoExtension)) return 0;
  return type;
}

}  // namespace flatapi
