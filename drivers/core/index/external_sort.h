// Sorts the items of an index build (a key followed by its record number)
// into key order. Items are gathered in a run buffer of at most the run
// buffer size asked for; a run with its sort order never takes more than
// kMaxSortBytes, so that a big build costs a bounded amount of memory, and
// only the part of it the items fill is touched. A full buffer is sorted
// and written as a run to a temporary file (created with mode 0600 under an
// unpredictable name, removed when the sort ends); at the end the runs are
// merged with the last, which stays in memory. When every item fits in one
// buffer no file is used. Equal keys come back in the order they were added,
// in both directions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/index/build_memory.h"
#include "core/index/collation.h"
#include "core/index/prefix_sort.h"
#include "os/file.h"

namespace mxe::index {

struct SortOptions {
  size_t keyLength = 0;
  size_t numberLength = 4;
  bool descending = false;   // every comparison reversed
  Collation collation;
  size_t runBufferBytes = 64512;
  std::filesystem::path temporaryFolder;  // empty: the system's temporary folder
};

class ExternalSort {
 public:
  static constexpr size_t kMaxSortBytes = size_t(16) << 20;

  // Plans the runs for `expectedItems` items. Throws IndexError(5800) when
  // the item length is 0 or does not fit the run buffer.
  ExternalSort(const SortOptions& options, uint64_t expectedItems);
  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;
  ~ExternalSort();

  // 0 when every expected item is sorted in memory, else the planned runs.
  int plannedRuns() const { return plannedRuns_; }
  size_t itemLength() const { return itemLength_; }

  // Adds one item. Throws IndexError: 5800 when more runs would be needed
  // than were planned, 1600 when the temporary file cannot be created, 2500
  // when a run cannot be written; the sort is closed then.
  void add(const uint8_t* key, const uint8_t* number);
  // The next item in key order (key bytes then number bytes), valid until
  // the next call; null at the end, after which the sort is closed. Throws
  // IndexError(2100) when a run cannot be read back.
  const uint8_t* next();
  // Removes the temporary file and frees everything; safe to call twice.
  void close();

  // The temporary file while one exists (for tests).
  std::optional<std::filesystem::path> temporaryPath() const;

 private:
  // A run in the file holds each item as the bytes in which its key differs
  // from the key before it: the counts of leading and of trailing key bytes
  // the two share, the key bytes between, then the number.
  struct Run {
    uint64_t start = 0;      // file offset of the run
    uint64_t length = 0;     // bytes in the run
    uint64_t consumed = 0;   // bytes read into the window so far
    uint64_t items = 0;      // items not yet decoded
    std::vector<uint8_t> window;
    size_t filled = 0;       // bytes of the window that hold data
    size_t position = 0;     // offset of the next encoded item in the window
    std::vector<uint8_t> current;  // the item decoded last
    bool live = false;       // current holds an item not yet returned
  };

  int compareItems(const uint8_t* a, const uint8_t* b) const;
  uint8_t* item(size_t slot) const { return items_.data() + slot * itemLength_; }
  // The sort's scratch entries lie after the run's entries.
  size_t scratchEntries() const { return std::min(itemsPerRun_, kPrefixScratchEntries); }
  void sortBuffer();
  void sortByPrefix();
  void flushRun(bool last);
  void prepareMerge();
  size_t encodeItem(uint8_t* out, const uint8_t* item, const uint8_t* previous) const;
  bool fillRun(Run& run);
  bool decodeItem(Run& run);
  void advanceRun(Run& run);
  const uint8_t* nextMerged();
  size_t countBytes() const { return options_.keyLength > 255 ? 2 : 1; }
  size_t maxEncoded() const { return 2 * countBytes() + itemLength_; }

  SortOptions options_;
  size_t itemLength_ = 0;
  size_t itemsPerRun_ = 0;
  int plannedRuns_ = 0;
  int runsWritten_ = 0;
  bool open_ = true;
  bool finishing_ = false;  // the first next() closes the input
  // Takes the memory of a run at the first item; throws IndexError(5800).
  void reserveRun();
  void releaseRun();

  // A run's items as they came, and their sort order.
  BuildMemory items_;
  BuildMemory entries_;
  PrefixEntry* order_ = nullptr;
  size_t itemCount_ = 0;
  size_t nextInMemory_ = 0;
  bool memoryMode_ = false;
  std::optional<os::File> file_;
  std::vector<Run> runs_;
  // The run whose item was returned last: a file run's index, or the run
  // still in memory.
  static constexpr int kMemoryRun = -2;
  int lastRun_ = -1;
};

}  // namespace mxe::index
