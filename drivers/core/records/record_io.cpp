#include "records/record_io.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "file/dbf_file.h"
#include "records/record_position.h"
#include "records/record_scrambling.h"
#include "records/record_write.h"

namespace mxe::driver {

std::optional<std::vector<uint8_t>> readPlainImage(WORKAREA* area, TableArea& table, int32_t n) {
  std::vector<uint8_t> image(table.recordLength);
  if (n < 1 || fioSeek(table.file, table.recordOffset(n), 0) < 0 ||
      fioRead(table.file, image.data(), image.size()) != int64_t(image.size()))
    return std::nullopt;
  unscrambleReadRecord(area, image.data(), image.size());
  return image;
}

void takeOwedAsRead(WORKAREA* area, TableArea& table) {
  ReadRun& run = table.readRun;
  const int32_t n = run.asReadOwed;
  run.asReadOwed = 0;
  std::memcpy(table.asRead, run.bytes.data() + size_t(n - run.first) * table.recordLength, table.recordLength);
  unscrambleReadRecord(area, table.asRead, table.recordLength);
}

uint16_t readRecord(WORKAREA* area, TableArea& table, int32_t n) {
  settleAsRead(area, table);  // kept as it is when the read below fails
  table.readRun.drop();
  if (!table.eof) {
    table.recNo = n;
    table.recordRead = true;
    if (fioSeek(table.file, table.recordOffset(n), 0) < 0 ||
        fioRead(table.file, table.record, table.recordLength) != table.recordLength) {
      reportCode(kErrFileRead);
      // What the buffer holds now is not the record: the next use reads it
      // again, and nothing copies, writes or keys these bytes meanwhile.
      table.recordRead = false;
      return 0;
    }
    unscrambleReadRecord(area, table.record, table.recordLength);
  }
  std::memcpy(table.asRead, table.record, table.recordLength);
  areaMoved(table);
  return 1;
}

namespace {

// The bytes one run reads at most: a walk through a shared table then costs
// a system call per run of records.
constexpr size_t kRunBytes = 64 * 1024;

// Reads the run that serves record n to a walk in `direction`: as many
// records as kRunBytes holds, none past the count known now. A walk that
// jumps far between the records it shows (a sparse query) would use little
// of a run: it reads the one record. False when the file did not give
// record n.
bool fillRun(TableArea& table, int32_t n, int direction) {
  ReadRun& run = table.readRun;
  run.drop();
  const int32_t length = table.recordLength;
  int32_t perRun = std::max<int32_t>(1, int32_t(kRunBytes / size_t(length)));
  if ((int64_t(n) - table.recNo) * direction > perRun / 8) perRun = 1;
  const int32_t last = direction > 0 ? int32_t(std::min<int64_t>(recordsKnown(table), int64_t(n) + perRun - 1)) : n;
  const int32_t first = direction > 0 ? n : std::max(1, n - (perRun - 1));
  if (last < n) return false;
  const size_t size = size_t(last - first + 1) * size_t(length);
  if (run.bytes.size() < size) run.bytes.resize(size);
  if (fioSeek(table.file, table.recordOffset(first), 0) < 0) return false;
  const int64_t got = fioRead(table.file, run.bytes.data(), size);
  if (got < 0) return false;
  run.first = first;
  run.count = int32_t(got / length);
  if (run.holds(n)) return true;
  run.drop();
  return false;
}

}  // namespace

uint16_t readRecordInWalk(WORKAREA* area, TableArea& table, int32_t n, int direction) {
  if (!table.turboRead || !table.shared || table.eof || lockedHere(table, n)) return readRecord(area, table, n);
  ReadRun& run = table.readRun;
  const bool continues = run.anchor == table.recNo && run.holds(n);
  if (!continues) settleAsRead(area, table);  // a new read overwrites the bytes it is owed from
  if (!continues) {
    // A run is a way to read fewer times: where it cannot be read, the
    // record is read alone, and that read tells its own failure.
    bool filled = false;
    {
      const ReportsWithheld quiet;
      filled = fillRun(table, n, direction);
    }
    if (!filled) return readRecord(area, table, n);
  }
  serveFromRun(area, table, n);
  return 1;
}

}  // namespace mxe::driver
