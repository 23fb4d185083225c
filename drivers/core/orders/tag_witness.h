// The tags as witnesses of a table key: a tag holds the keys of the plain
// records, so a key that decodes the table's scrambled records gives
// records whose keys the tag finds, and a wrong key gives noise it does not.
// The witness of a table whose fields have no form to judge its records by.
#pragma once

#include <optional>
#include <vector>

#include "area/table_area.h"
#include "mxe_driver.h"
#include "records/key_check.h"

namespace mxe::driver {

// Looks up each decoded record's key in each open tag that holds it (its
// FOR condition passes; a custom tag, an empty one and one whose index
// lock another user keeps are passed over). True when most of the keys
// looked up are found with their records, false when most are not, nothing
// when no tag held any record. The record buffer comes back as it was; the
// orders stand nowhere afterwards, as after a key move.
std::optional<bool> decodedRecordsInTags(WORKAREA* area, TableArea& table, const std::vector<DecodedRecord>& records);

}  // namespace mxe::driver
