// Loads the table drivers: by table type, from the engine's own folder (never
// through the search path), once per process; hands each its callback table.
#pragma once

#include <cstdint>
#include <string>

#include "mxe_driver.h"

namespace mxe7 {

struct Driver {
  std::string fileName;  // libmxecdx7.so or libmxenzr7.so
  void* handle = nullptr;
  const DRIVERFUNCTABLE* table = nullptr;
};

// The driver that serves `tableType`, loaded on first use. Reports and
// returns null: 6100 for a type no driver serves (NTX and unknown types),
// 6000 naming the library when it is missing or lacks its exports.
Driver* driverForType(int16_t tableType);

// The folder of the engine library itself, with a trailing '/'.
std::string engineFolder();

// The program's folder with a trailing '/': where the drivers look for their
// user-function files unless zr_SetUDFPath says otherwise.
std::string programFolder();

}  // namespace mxe7
