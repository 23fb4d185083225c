#include "workarea/table_type.h"

#include "os/os_error.h"
#include "server_api/table_kinds.h"

namespace flatapi {
namespace {

constexpr uint8_t kDefaultType = 2;

}  // namespace

uint8_t recognizeTableType(const std::filesystem::path& table) {
  uint8_t first = 0;
  try {
    first = vantor::TableVersionOf(table);
  } catch (const os::OsError&) {
    return kDefaultType;
  }
  // The table's files read as the table component and the server read them,
  // so that a table has one type locally and through a server: one with
  // DBT memos is the NZR driver's (4), since type 1 has no driver that
  // would open it, and one without memo fields beside an NZR index too.
  vantor::TableFiles files;
  try {
    files = vantor::TableFilesOf(table, first);
  } catch (const os::OsError&) {
    // A folder that cannot be listed may hold a file under another case:
    // the table's own byte stands, and an open of the table tells the rest.
    files.kind = vantor::TableFileKindOf(first);
  }
  if (files.kind.type == vantor::TVantorTableType::ttZRNONE) return kDefaultType;
  // A Visual FoxPro table (0x30) need not have memo fields; the others say they do.
  if (files.memoMissing) return 0;
  return uint8_t(files.kind.type);
}

}  // namespace flatapi
