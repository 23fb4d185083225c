// Reads zip archives held in memory: finds the end record, loads the central
// directory (or rebuilds it from the local headers when it is damaged),
// chooses entries by a wildcard pattern and expands them. Every size, offset
// and length read from the archive is checked against the archive's bytes and
// against the caller's cap before it sizes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zip_records.h"

namespace mxezip {

struct ZipDirectory {
  TEndCentral end;
  std::vector<TZipHeaderInfo> entries;  // in directory order
  bool recovered = false;              // rebuilt from the local headers
};

// Throws EIncompleteZip when a non-empty archive has no end record, EBadZipFile
// when the directory is damaged beyond repair. An empty archive has no entries.
ZipDirectory LoadDirectory(const std::vector<uint8_t>& archive);

// Expands one entry, checking its sizes and CRC, and appends its bytes to `out`.
// `budget` is what the caller's cap still allows.
void UnpackOneEntry(const std::vector<uint8_t>& archive, const TZipHeaderInfo& entry, uint64_t budget,
                    std::vector<uint8_t>& out);

// Expands every entry whose directory and name match `pattern` (letters A-Z
// folded), in directory order, into `out`. Returns the number of entries.
// Nothing is appended unless every chosen entry expands intact.
size_t UnpackEntriesToBuffer(const std::vector<uint8_t>& archive, const std::string& pattern, uint64_t limit,
                             std::vector<uint8_t>& out);

}  // namespace mxezip
