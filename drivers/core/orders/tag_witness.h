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

// Looks up each decoded record's key, built under the record's own number,
// in each open tag (a custom tag, an empty one and one whose index lock
// another user keeps are passed over). A record the tag's FOR condition
// leaves out is looked for by its number instead: held, its decoded image
// fails the condition that let it in. A logical key whose decoded records
// all give one value counts only the records held under the other. True
// when most of the records looked at are found as decoded, false when most
// are not, nothing when no tag told anything. The record buffer and number
// come back as they were; the orders stand nowhere afterwards, as after a
// key move. Reports nothing.
std::optional<bool> decodedRecordsInTags(WORKAREA* area, TableArea& table, const std::vector<DecodedRecord>& records);

}  // namespace mxe::driver
