// Packs a stream into a zip archive of one entry written to another stream:
// local header, data (deflated, or stored when deflate cannot shrink them or
// the level is 0), central directory and end record. The source is read and
// the archive written in pieces; memory does not grow with the data.
#pragma once

#include <string>

#include "stream_io.h"

namespace mxezip {

// Writes the archive of everything `source` holds from position 0 under
// `entryName` at `level` (0 to 9) into `archive` from its position 0, and
// leaves `source` at its end. Writes nothing when the name is blank; a name
// ending in "\" gives a directory entry without data. The time stamp comes
// from os::now(). Throws EZipLimitExceeded for sources beyond the 32-bit
// sizes of the format and ENotEnoughRoom when the archive takes fewer bytes.
void PackStreamEntry(CallerStream& source, CallerStream& archive, const std::string& entryName, int level);

}  // namespace mxezip
