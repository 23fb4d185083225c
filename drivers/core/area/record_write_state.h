// What the record write (records/record_write.h) keeps of a work area
// between its calls: the new record whose first write is still to come, the
// change kept for the commit tried again, values no record holds, the
// records it appended and gave up, and the marks that wait for their pages.
// Only the record write changes it; the layers above ask it through the
// functions of records/record_write.h.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mxe::driver {

struct RecordWriteState {
  int32_t pendingAppend = 0;      // the blank record appended here and not yet written
  int32_t appendKeysPending = 0;  // appended record whose keys its first write adds
  // Records written with all their keys whose index pages the release could
  // not write: their marks go once a later release has written them.
  std::vector<int32_t> marksAwaitingPages;
  // The change of the current record whose write failed (nothing of it
  // landed): it stays in the buffer, its memo texts with it, for the commit
  // tried again, which writes it whole; any other call that commits (a
  // move, an append, an unlock, the close) gives it up unwritten, the
  // failure having been reported. One rule for every refusal: a lock of
  // any kind, a full disk, an I/O error.
  bool changeKept = false;
  // Values that no record holds: a new record taken back after its write
  // failed, or values put on the phantom record (which only a copy append
  // stores). Every commit tried fails with a report instead of succeeding
  // with nothing written, until the program moves or appends.
  bool changeLost = false;
  // Records this area appended and gives up (a new record whose first write
  // failed, a failed copy's) that could not be cut off, or whose take-back
  // the disk or the locks refused, with the image the file held of them.
  // Each is taken back (blank, marked deleted, with the blank record's keys)
  // as soon as the disk and the locks let it, unless someone wrote it since;
  // until then its write mark stays for the next open to report.
  struct AppendGivenUp {
    int32_t recNo;
    std::vector<uint8_t> stored;                // plain, as the file holds it since it was given up
    std::optional<std::vector<uint8_t>> keyed;  // the image whose keys the orders hold, if any
  };
  std::vector<AppendGivenUp> appendsGivenUp;
  // While the host gathers this area's appends into one operation that
  // lands whole (tableInfo 95): the records appended since, in order.
  std::optional<std::vector<int32_t>> gatheredAppends;
};

}  // namespace mxe::driver
