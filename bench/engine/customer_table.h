// The table the engine benchmarks append to and scan: records of 90 bytes in
// five fields (NAME C(60), AMOUNT N(12,2), QTY N(8,0), BORN D, ACTIVE L), and
// the rows they fill it with through each field's own zr_ entry point.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "zr_api.h"

namespace bench {

// Creates `file` (replacing it) and leaves it open and current; false when it cannot.
inline bool createCustomerTable(const std::string& file) {
  std::filesystem::remove(file);
  if (zr_CreateNew(file.c_str(), "BENCH", ZR_TABLE_FOX, 5) <= 0) return false;
  zr_CreateField("NAME", "C", 60, 0);   // 1 + 60
  zr_CreateField("AMOUNT", "N", 12, 2); // + 12
  zr_CreateField("QTY", "N", 8, 0);     // + 8
  zr_CreateField("BORN", "D", 8, 0);    // + 8
  zr_CreateField("ACTIVE", "L", 1, 0);  // + 1 = 90 bytes
  return zr_CreateExec() != 0;
}

// Appends `records` rows to the current table and commits them.
inline bool fillCustomers(int32_t records) {
  char name[64];
  for (int32_t i = 1; i <= records; ++i) {
    if (zr_AppendBlank() <= 0) return false;
    std::snprintf(name, sizeof name, "Customer %d", i);
    zr_PutString("NAME", name);
    zr_PutDouble("AMOUNT", i * 0.25);
    zr_PutLong("QTY", i % 1000);
    zr_PutDateString("BORN", "20240229");
    zr_PutLogical("ACTIVE", (i & 1) != 0 ? -1 : 0);
  }
  return zr_Commit() != 0;
}

}  // namespace bench
