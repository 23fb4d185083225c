// The .LFN file beside a table: an ini file with one section "LONG FIELD
// NAMES" whose keys are the fields' short names and whose values are their
// long names. A table has long field names exactly when the file exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "area/table_area.h"

namespace mxe::driver {

std::string longNameFilePath(const std::string& tablePath);
// The table's existing .LFN file in any letter case, nothing when there is none.
std::optional<std::string> findLongNameFile(const std::string& tablePath);
// Fills each field's long name from the file; a name the file lacks becomes
// the short name and, with `addMissing`, is written to the file (a table
// opened read-only changes no file of its own).
void readLongNames(const std::string& lfnPath, std::vector<DbfField>& fields, bool addMissing);
// Replaces the file with one key per field.
void writeLongNames(const std::string& lfnPath, const std::vector<DbfField>& fields);

}  // namespace mxe::driver
