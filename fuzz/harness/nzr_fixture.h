// What the NZR harnesses add to the driver fixture: areas that open and
// create tables with DBT memo files (the engine marks such areas before it
// opens them) and the NZR sample table with its memo file.
#pragma once

#include <string>
#include <vector>

#include "driver_fixture.h"

namespace fuzz_harness {

// Opens a table of the fixture's folder exclusively, with DBT memos when
// `dbt`; null when the driver refused it.
WORKAREA* openNzr(DriverFixture& fixture, const std::string& name, bool dbt);

// The fields of createSampleTable (NAME C(12), AMOUNT N(10,2), BORN D,
// ACTIVE L, NOTES M) with `records` records, a memo in every second one of
// up to 740 bytes, and the NZR memo file of its kind (T.ZMT, or T.DBT when
// `dbt`): written in the fixture's folder as T.DBF and left closed.
void createNzrSample(DriverFixture& fixture, bool dbt, int records);

// The memo file's name beside T.DBF.
inline std::string nzrMemoName(bool dbt) { return dbt ? "T.DBT" : "T.ZMT"; }

// Field 5 (NOTES) of record `record` (from 1) in a table image; null beyond it.
uint8_t* notesField(std::vector<uint8_t>& table, int record);

}  // namespace fuzz_harness
