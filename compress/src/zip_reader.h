// Reads zip archives from a caller's stream: finds the end record, loads the
// central directory (or rebuilds it from the local headers when it is
// damaged), chooses entries by a wildcard pattern and expands them in pieces.
// Every size, offset and length read from the archive is checked against the
// archive's bytes and against the caller's cap before anything is expanded;
// memory does not grow with the entries' data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_pipe.h"
#include "stream_io.h"
#include "zip_records.h"

namespace mxezip {

struct ZipDirectory {
  TEndCentral end;
  std::vector<TZipHeaderInfo> entries;  // in directory order
  bool recovered = false;              // rebuilt from the local headers
};

// Throws EIncompleteZip when a non-empty archive has no end record, EBadZipFile
// when the directory is damaged beyond repair. An empty archive has no entries.
ZipDirectory LoadDirectory(CallerStream& archive);

// Where an entry's compressed data lie.
struct EntryData {
  uint64_t headerOffset = 0;
  uint64_t dataOffset = 0;
  uint64_t dataEnd = 0;
};

// Reads the entry's local header and checks that its data lie inside the
// archive and that its stated size fits both `budget` and what its
// compressed bytes can expand to.
EntryData LocateEntryData(CallerStream& archive, const TZipHeaderInfo& entry, uint64_t budget);

// Expands one located entry to the end of `dest`, checking its size and CRC.
void UnpackOneEntry(CallerStream& archive, const TZipHeaderInfo& entry, const EntryData& where, CallerStream& dest);

// Expands every entry whose directory and name match `pattern` (letters A-Z
// folded), in directory order, to the end of `dest`; together they may expand
// to at most `limit` bytes. Returns the number of entries. Entries whose data
// overlap are refused before any is expanded; on any failure `dest` is cut
// back to what it held before.
size_t UnpackEntriesToStream(CallerStream& archive, CallerStream& dest, const std::string& pattern, uint64_t limit);

}  // namespace mxezip
