/*
 * Derives a table's driver kind from its first byte and, where that byte names no memo file, from
 * which index and memo files lie beside it, matched ignoring case.
 */
#include "server_api/table_kinds.h"

#include "os/file.h"
#include "os/folder_listings.h"
#include "os/os_error.h"

namespace vantor {

namespace {

bool besideTable(const std::filesystem::path& table, const char* extension) {
  std::filesystem::path folder = table.parent_path();
  // A bare file name has an empty parent, so the current folder is searched.
  if (folder.empty()) folder = ".";
  return os::findFileIgnoringCase(folder, table.stem().string() + extension).has_value();
}

}  // namespace

uint8_t TableVersionOf(const std::filesystem::path& table) {
  uint8_t version = 0;
  os::File file = os::File::open(table, os::Access::ReadOnly, os::Share::DenyNone);
  if (file.readAt(0, &version, 1) != 1) throw os::OsError(0, "read " + table.string(), "the file is empty");
  return version;
}

TableFiles TableFilesOf(const std::filesystem::path& table, uint8_t version) {
  TableFiles files;
  files.kind = TableFileKindOf(version);
  if (files.kind.memoExtension != nullptr) {
    // A 0x30 table is never marked as missing its memo file, since it may have none.
    files.memoMissing = version != 0x30 && !besideTable(table, files.kind.memoExtension);
    return files;
  }
  const bool withoutMemoFields = version == 0x03 || version == 0x06;
  if (withoutMemoFields && besideTable(table, ".NZR"))
    files.kind.type = besideTable(table, ".DBT") ? TVantorTableType::ttZRNZR_DBT : TVantorTableType::ttZRNZR;
  return files;
}

}  // namespace vantor
