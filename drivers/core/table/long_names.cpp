/*
 * Reads and writes the ini file of long field names beside a table. readLongNames loads it, gives
 * each field its long name or, failing that, its short name, and saves only when a name was added
 * and the caller allows it. writeLongNames builds a fresh ini from the fields alone, so keys of
 * fields no longer in the list vanish.
 */
#include "table/long_names.h"

#include <cstring>

#include "file/file_names.h"
#include "os/ini_file.h"
#include "os/os_error.h"

namespace mxe::driver {

namespace {
constexpr std::string_view kSection = "LONG FIELD NAMES";
constexpr std::string_view kExtension = ".LFN";
constexpr size_t kLongNameBuffer = 129;
}  // namespace

std::string longNameFilePath(const std::string& tablePath) { return companionFile(tablePath, kExtension); }

std::optional<std::string> findLongNameFile(const std::string& tablePath) {
  return findCompanionFile(tablePath, kExtension);
}

void readLongNames(const std::string& lfnPath, std::vector<DbfField>& fields, bool addMissing) {
  os::IniFile ini = os::IniFile::load(lfnPath);
  bool added = false;
  for (DbfField& field : fields) {
    // The short name takes at most 10 bytes, so a name filling all 10 needs no terminator.
    const std::string shortName(field.name, strnlen(field.name, 10));
    if (auto value = ini.value(kSection, shortName)) {
      // Cut to 128 characters before upper-casing.
      field.longName = upperName(value->substr(0, kLongNameBuffer - 1));
    } else {
      field.longName = shortName;
      // Always added to the in-memory ini; it reaches disk only through the save below.
      ini.writeString(kSection, shortName, shortName);
      added = true;
    }
  }
  if (!added || !addMissing) return;
  try {
    ini.save(lfnPath);
  } catch (const os::OsError&) {
    // A table on read-only media still opens: the names are known in memory.
  }
}

void writeLongNames(const std::string& lfnPath, const std::vector<DbfField>& fields) {
  fioDeleteFile(lfnPath);
  os::IniFile ini;
  for (const DbfField& field : fields)
    ini.writeString(kSection, std::string(field.name, strnlen(field.name, 10)), field.longName);
  ini.save(lfnPath);
}

}  // namespace mxe::driver
