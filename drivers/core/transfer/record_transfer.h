// Copying records out of a table: into another table (whole runs or one
// record at a time), into text files (SDF or delimited) and back from them;
// and a record as an XML fragment.
//
// Delimited text with the area's own delimiter (kind 25) reads the work
// area's textDelimiter and the bits of its textTransferFlag: kTransferTrim
// drops trailing blanks of character values and leading blanks of numbers,
// kTransferMemoPlaceholder gives memo fields an empty value position.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

enum TextKind : uint16_t {
  kTextComma = 21,
  kTextSdf = 22,
  kTextTab = 23,
  kTextBlank = 24,
  kTextUserDelimiter = 25,
};
enum TransferFlag : int32_t { kTransferTrim = 1, kTransferMemoPlaceholder = 2 };
inline constexpr uint16_t kTransferWriteText = 4;
inline constexpr uint16_t kTransferSameLayout = 1;

// dbfTrans's work: 1 done, 0 after a report.
uint16_t transferRecords(WORKAREA* area, TableArea& table, DBTRANSINFO* info);
// dbfTransRec's work: copies the current record into the target area; 1 or 0.
uint16_t transferRecord(WORKAREA* area, TableArea& table, DBTRANSINFO* info);
// dbfXmlRec's work: `out` receives the fragment, which stays valid until the
// next call on the area; null on failure.
uint16_t xmlRecord(WORKAREA* area, TableArea& table, char** out);

// The text-file halves of dbfTrans (text_file_write.cpp, text_file_read.cpp).
uint16_t writeTextFile(WORKAREA* area, TableArea& table, const DBTRANSINFO& info);
uint16_t readTextFile(WORKAREA* area, TableArea& table, const DBTRANSINFO& info);

}  // namespace mxe::driver
