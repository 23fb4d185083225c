// Whether the work area's table key is the one the table's records were
// scrambled with. A mistyped password decodes every scrambled record into
// noise, and whatever is then written, packed or indexed stores that noise
// for good: the operations that change files ask here first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// A scrambled record as the area's key decodes it, with its number.
struct DecodedRecord {
  int32_t recNo = 0;
  std::vector<uint8_t> image;
};

// Whether the open tags find decoded records under the keys they give:
// nothing when no tag holds any of them (no tag, FOR conditions that leave
// them out), and no witness then. The orders stand above the records; the
// table's open hands in the function that asks them.
using TagWitness = std::optional<bool> (*)(WORKAREA* area, TableArea& table,
                                           const std::vector<DecodedRecord>& records);
void setTagWitness(TagWitness witness);

// Decodes a few of the table's scrambled records with the area's key and
// judges them by the forms their fields hold (numbers, dates and logicals
// by their characters, date-times by their ranges, memo references by the
// memos they name), or, in a table whose fields have no form (texts,
// integers, doubles, currencies), by the tags, which hold the keys of the
// plain records. True when most fit, or when the table holds nothing to
// judge by (no scrambled record, no field with a form and no tag telling
// anything of a decoded record): the key then scrambles the records to
// come. The answer holds for the area until its password is set again
// (TableArea::keyChecked). Reads only, and reports nothing. `whole` (when
// given) tells whether every record it meant to look at could be read: a
// verdict on fewer is not one to keep.
bool keyDecodesTable(WORKAREA* area, TableArea& table, bool* whole = nullptr);

// The report of a refused key (850's text).
std::string wrongKeyText(const TableArea& table);

// The entry check of a change: true without a key, or with the key the
// table was found to take; else reports 850 and is false. One byte's test
// after the first time, so that every record write may ask.
bool refusedWrongKey(WORKAREA* area, TableArea& table);
inline bool keyRefused(WORKAREA* area, TableArea& table) {
  return area->passwordSet && !table.keyChecked && refusedWrongKey(area, table);
}

}  // namespace mxe::driver
