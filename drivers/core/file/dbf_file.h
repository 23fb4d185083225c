// File objects of the driver: every table, memo and index file goes through
// them. Opens of one file by one task with the same flags share an object;
// exclusive (and unlockable) files are read and written through a cache of
// 1024-byte blocks (with a read-ahead window for reads that walk the file),
// shared files go straight to the system so that other users' changes are
// seen at once, except the overwrites a holder of the whole file lets wait
// (fioOverwriteHeld). System failures are reported as 8000.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "file/held_writes.h"
#include "mxe_driver.h"
#include "os/file.h"

namespace mxe::driver {

// Open modes of fioOpen.
enum FileOpenMode : int {
  kOpenShared = 0,
  kOpenCreateNew = 1,
  kOpenCreate = 2,  // create or overwrite
  kOpenExclusive = 4,
  kOpenQuiet = 8,  // no error reports
  kOpenReadOnly = 16,
};

// Open flags kept with an object.
enum FileFlags : uint32_t {
  kFlagReadWrite = 0x2,
  kFlagExclusive = 0x10,
  kFlagDenyNone = 0x40,
  kFlagCreate = 0x1000,
};

enum class FileKind { CachedExclusive = 0, CachedUnlocked = 1, Direct = 2 };

struct FileCache {
  static constexpr int kSlots = 500;
  static constexpr uint32_t kBlockSize = 1024;
  struct Slot {
    bool dirty = false;
    uint64_t loaded = 0;  // load sequence number: lower was loaded earlier
    int64_t offset = -1;  // -1 = free
    std::vector<uint8_t> buffer;
  };
  int refCount = 0;
  int slotsInUse = 0;
  int lastSlot = -1;
  int64_t fileLength = 0;  // including blocks not yet written back
  int64_t diskLength = 0;  // the bytes written to the system's file, as far as this cache knows
  // Writes up to here need no new room on the disk: the system's file
  // reaches this far, or space was set aside up to here (growFileTo).
  int64_t roomEnd = 0;
  // This cache made room past the file's end: the last close gives it back.
  bool madeRoom = false;
  uint64_t loads = 0;      // blocks loaded so far
  std::array<Slot, kSlots> slots;

  // Indexes over the slots, so that a look-up costs no scan of all 500:
  // which slot holds a block, the free slots below slotsInUse, and the
  // slots in load order for choosing the block loaded longest ago.
  std::unordered_map<int64_t, int> slotOfBlock;
  std::set<int> freeSlots;
  std::set<std::pair<uint64_t, int>> byLoad;

  // Read-ahead for reads that walk the file, each starting where the last
  // one ended: whole blocks from windowStart on, read in one system call,
  // holding the bytes as this cache shows them (written blocks included,
  // kept current by every cached write). Other reads go through the slots.
  static constexpr uint32_t kReadAheadSize = 64 * 1024;
  int64_t windowStart = 0;
  std::vector<uint8_t> window;  // empty: no window
  int64_t readEnd = -1;         // where the last read ended
  bool windowHolds(int64_t offset, size_t n) const {
    return n > 0 && offset >= windowStart && offset + int64_t(n) <= windowStart + int64_t(window.size());
  }

  // Lets slot `index` hold the block at `offset`, loaded now.
  void assign(int index, int64_t offset);
  // Empties slot `index` (its buffer is freed); it stays counted in use.
  void release(int index);
  // Empties every slot; none is in use afterwards.
  void releaseAll();
};

class DbfFile {
 public:
  std::string path;  // the name as completed at open
  uint32_t flags = 0;
  FileKind kind = FileKind::Direct;
  int refCount = 1;
  os::File handle;
  int32_t owner = 0;  // task identifier
  int64_t position = 0;
  std::shared_ptr<FileCache> cache;
  HeldWrites held;  // direct kind only
  os::FileIdentity identity;
  // Bytes went to the system's file since it was last synced: a sync with
  // nothing to put on the disk costs no system call.
  bool unsynced = false;
  bool readOnly() const { return (flags & kFlagReadWrite) == 0; }
};

// The path fioOpen opens for an existing file `name`: absolute, and the
// existing file's name where it differs only in letter case.
std::string fioFullPath(const std::string& name);

// Opens `name` (mode: kOpen* values combined). `openMode` is the work area's
// open mode (2: shared files behave as unlockable). Returns null on failure
// after reporting 1800 (shared/exclusive open) or 1600 (create) with the name
// unless kOpenQuiet is given. `fullName` receives the object's path.
DbfFile* fioOpen(TASKSTATE* task, const std::string& name, int mode, int32_t openMode,
                 std::string* fullName = nullptr);
// Drops one reference; 0, or -1 when the object is unknown or what its
// cache or fioOverwriteHeld held back could not be written (reported): the
// file then lacks it.
int fioClose(DbfFile* file);
// method 0 from the start, 1 from the position, 2 from the end; the new position, -1 on failure.
int64_t fioSeek(DbfFile* file, int64_t distance, int method);
// Reads up to n bytes at the position; the count read, -1 on a system failure.
int64_t fioRead(DbfFile* file, void* buffer, size_t n);
// Writes n bytes at the position; n = 0 cuts the file there (direct kind only
// with `truncate`). The count written, -1 on a system failure.
int64_t fioWrite(DbfFile* file, const void* buffer, size_t n, bool truncate = false);
// Overwrites n bytes at the position that the file holds already, for a
// caller that holds the file against every other writer (the file lock of a
// shared table): on a direct file the bytes may wait in the object, gathered
// with the overwrites near them, until anything else uses the object: a
// read that reaches into them (also through another object of the same
// file in this process), any other write, the release of any lock
// range, a flush, a new handle, the close. Each of these writes them back
// first and fails when that fails (reported); the bytes are then lost.
// Other kinds write as fioWrite. n, or -1 when a write-back this one needed
// failed (reported).
int64_t fioOverwriteHeld(DbfFile* file, const void* buffer, size_t n);
// The file's length; the position is kept.
int64_t fioFileSize(DbfFile* file);
// Writes the dirty cached blocks (and the held overwrites); with `free` drops
// every block. False when a write failed (reported).
bool fioCacheFlush(DbfFile* file, bool free);
// Writes the held overwrites, then the system's buffers to the disk; false
// on failure (reported). Nothing to do when nothing went to the system's
// file since the last sync.
bool fioFlushToDisk(DbfFile* file);
// The object's file is from now on the one `handle` has open (a new file
// that took the old one's name): the held overwrites go to the old file, the
// old handle closes, blocks cached of the old file are dropped unwritten,
// and the position goes to the start.
void fioTakeHandle(DbfFile* file, os::File handle);
// Byte-range lock with the task's time-out (0 counts as 1 second), retrying
// after a short sleep. 0 taken, -2 after the time-out, -1 when the file cannot
// be locked at all (reported as 8000). Unlockable files return 0 at once.
int fioLockRange(TASKSTATE* task, DbfFile* file, uint64_t offset, uint64_t length);
// One attempt without waiting: 0 taken, -2 held by another handle, -1 failure.
int fioTryLockRange(DbfFile* file, uint64_t offset, uint64_t length);
// Whether a lock over the range is held, through any handle (this one too:
// what fioTryLockRange would refuse): 1 held, 0 free, -1 failure. Takes no lock.
int fioRangeLocked(DbfFile* file, uint64_t offset, uint64_t length);
// 0 released, -1 when this handle held no such range or the held overwrites
// could not be written first (reported; the range is released all the same).
int fioUnlockRange(DbfFile* file, uint64_t offset, uint64_t length);
// Reads exactly n bytes at the position: the count, or -1 after reporting 2100.
int64_t fioReadBig(DbfFile* file, void* buffer, size_t n);
// Writes unless `readOnlyTable`; a short write reports 2500. True when all was written.
bool fioWriteChecked(bool readOnlyTable, DbfFile* file, const void* buffer, size_t n);
// The system handle (a descriptor), 0 when none.
int fioHandle(const DbfFile* file);
// The file's stamp as fioFileSize last found it (os::File::lastStamp);
// nullopt when that came from this process's cache, not the system.
std::optional<os::FileStamp> fioLastStamp(const DbfFile* file);

// A new empty file in the temporary folder, named `prefix` and random
// characters, created with mode 0600 and never taken over from someone else;
// opened exclusively (cached). Null after reporting 1600.
DbfFile* fioTempFile(TASKSTATE* task, std::string_view prefix);

// Reads a file front to back through one buffer: for pack, transfer and
// index builds, which read every record once.
class SequentialReader {
 public:
  // Starts at `offset` with a buffer of `size` bytes (rounded down to whole
  // 1024-byte blocks, the reads then starting on a block boundary; a size
  // below 1024 is used as it is; 0 reads straight from the file). False when
  // the first read fails.
  bool start(DbfFile* file, size_t size, int64_t offset);
  // Copies the next n bytes; false after reporting 2100 when the file ends first.
  bool read(void* destination, size_t n);

 private:
  bool refill();
  DbfFile* file_ = nullptr;
  std::vector<uint8_t> buffer_;
  size_t available_ = 0;
  size_t used_ = 0;
};

}  // namespace mxe::driver
