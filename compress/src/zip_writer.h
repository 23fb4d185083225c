// Packs bytes into a zip archive of one entry: local header, data (deflated,
// or stored when deflate cannot shrink them or the level is 0), central
// directory and end record, all built in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mxezip {

// The archive of `data` under `entryName` at `level` (0 to 9). Returns an empty
// archive when the name is blank; a name ending in "\" gives a directory
// entry without data. The time stamp comes from os::now().
// Throws EZipLimitExceeded for inputs beyond the 32-bit sizes of the format.
std::vector<uint8_t> PackStreamEntry(const uint8_t* data, size_t size, const std::string& entryName, int level);

}  // namespace mxezip
