#include "file/dbf_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <list>

#include "base/driver_context.h"
#include "base/errors.h"
#include "os/byte_range_lock.h"
#include "os/clock.h"
#include "os/folder_listings.h"

namespace mxe::driver {

namespace {

constexpr size_t kBigReadPiece = 65520;

// The open file objects, and how many of them hold overwrites now
// (fioOverwriteHeld): a read needs to look at other objects only while one
// does.
struct FileList : std::list<std::unique_ptr<DbfFile>> {
  int holding = 0;
};

// The open file objects, held by the driver context.
FileList& fileList() {
  std::shared_ptr<void>& slot = driverContext().files;
  if (!slot) slot = std::make_shared<FileList>();
  return *static_cast<FileList*>(slot.get());
}

// True when `path` is absolute and has no empty, "." or ".." component:
// lexically normal already, as the names of most opens are.
bool isNormalAbsolute(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (size_t at = 0; at < path.size();) {
    const size_t next = std::min(path.find('/', at + 1), path.size());
    const std::string_view component = path.substr(at + 1, next - at - 1);
    if (component.empty() ? next != path.size() || path.size() > 1 : component == "." || component == "..")
      return false;
    at = next;
  }
  return true;
}

std::string absolutePath(const std::string& name) {
  if (isNormalAbsolute(name)) return name;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(name, ec);
  if (ec) return name;
  return p.lexically_normal().string();
}

// Existing file under `path`, found without regard to case when the exact
// name is missing. Throws os::OsError when the folder must be listed and
// cannot be.
std::string existingPath(const std::string& path) {
  if (os::fileExists(path)) return path;
  std::filesystem::path p(path);
  auto folder = p.parent_path();
  if (folder.empty()) folder = ".";
  if (auto found = os::findInFolderIgnoringCase(folder.native(), p.filename().native())) return *found;
  return path;
}

// What fioOverwriteHeld holds goes to the system before anything else uses
// the file. False after reporting a failure; nothing is held afterwards.
bool writeBackHeld(DbfFile* file) {
  if (file->held.empty()) return true;
  --fileList().holding;
  try {
    file->unsynced = true;
    file->held.writeBack(file->handle);
    return true;
  } catch (const os::OsError& e) {
    reportOsError(e);
    return false;
  }
}

// Another work area of this process that opened the table otherwise (read
// only, or for another task) has an object of its own on the file: what
// that one holds over [offset, offset + n) goes to the system before a read
// here, so that the process reads its own changes. False after reporting a
// failure.
bool writeBackOthers(const DbfFile* file, int64_t offset, size_t n) {
  for (const auto& other : fileList())
    if (other.get() != file && other->identity == file->identity && other->held.overlaps(offset, n) &&
        !writeBackHeld(other.get()))
      return false;
  return true;
}

void attachShared(DbfFile* file) {
  ++file->refCount;
  if (file->cache) ++file->cache->refCount;
}

// Writes a cached block back, cut at the cached file length.
void writeSlot(DbfFile* file, FileCache::Slot& slot) {
  FileCache& cache = *file->cache;
  if (slot.offset < 0 || slot.offset >= cache.fileLength) return;
  const size_t n = size_t(std::min<int64_t>(FileCache::kBlockSize, cache.fileLength - slot.offset));
  file->unsynced = true;
  file->handle.writeAt(uint64_t(slot.offset), slot.buffer.data(), n);
  cache.diskLength = std::max(cache.diskLength, slot.offset + int64_t(n));
}

// Writes an evicted dirty block back together with the dirty blocks that
// follow it in the file, in one system call: appending then costs one write
// per run of blocks instead of one per block. The blocks stay cached, clean.
// Returns where the bytes written end.
int64_t writeBackFrom(DbfFile* file, int index) {
  constexpr int kMaxRun = 64;
  FileCache& cache = *file->cache;
  std::vector<FileCache::Slot*> run{&cache.slots[size_t(index)]};
  for (int64_t next = run[0]->offset + FileCache::kBlockSize; int(run.size()) < kMaxRun && next < cache.fileLength;
       next += FileCache::kBlockSize) {
    auto found = cache.slotOfBlock.find(next);
    if (found == cache.slotOfBlock.end() || !cache.slots[size_t(found->second)].dirty) break;
    run.push_back(&cache.slots[size_t(found->second)]);
  }
  if (run.size() == 1) {
    writeSlot(file, *run[0]);
    run[0]->dirty = false;
    return std::min<int64_t>(run[0]->offset + FileCache::kBlockSize, cache.fileLength);
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(run.size() * FileCache::kBlockSize);
  for (FileCache::Slot* slot : run) {
    const size_t n = size_t(std::min<int64_t>(FileCache::kBlockSize, cache.fileLength - slot->offset));
    bytes.insert(bytes.end(), slot->buffer.begin(), slot->buffer.begin() + ptrdiff_t(n));
  }
  file->unsynced = true;
  file->handle.writeAt(uint64_t(run[0]->offset), bytes.data(), bytes.size());
  cache.diskLength = std::max(cache.diskLength, run[0]->offset + int64_t(bytes.size()));
  for (FileCache::Slot* slot : run) slot->dirty = false;
  return run[0]->offset + int64_t(bytes.size());
}

void fillSlot(DbfFile* file, int index, int64_t blockOffset, bool forWrite) {
  FileCache& cache = *file->cache;
  cache.assign(index, blockOffset);
  FileCache::Slot& slot = cache.slots[size_t(index)];
  slot.dirty = forWrite;
  slot.buffer.assign(FileCache::kBlockSize + 10, 0);
  // A block past the end of a file nobody else writes holds nothing yet:
  // appending costs no read.
  if (file->kind == FileKind::CachedExclusive && blockOffset >= cache.diskLength) return;
  try {
    file->handle.readAt(uint64_t(blockOffset), slot.buffer.data(), FileCache::kBlockSize);
  } catch (const os::OsError&) {
    // A block whose read failed holds nothing of the file: kept, later reads
    // would take its zeros for records and a write would put them on disk.
    cache.release(index);
    throw;
  }
}

// Room is made ahead in steps of an eighth of the file, from 1 to 64 MiB:
// a file that grows record by record then costs a system call per step.
constexpr uint64_t kMinRoomStep = uint64_t(1) << 20;
constexpr uint64_t kMaxRoomStep = uint64_t(64) << 20;

// Makes room up to `to`: set aside, or written as zero bytes.
void takeRoom(DbfFile* file, int64_t to) {
  FileCache& cache = *file->cache;
  file->unsynced = true;
  if (!file->handle.reserve(uint64_t(cache.roomEnd), uint64_t(to - cache.roomEnd)))
    file->handle.writeZeros(uint64_t(cache.roomEnd), uint64_t(to));
  cache.roomEnd = to;
}

bool fullDisk(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

// A cached write that makes the file longer must fail at once when the disk
// has no room for it: failing later, when its blocks are written back, it
// would lose a record whose append said it was stored. So the room a
// growing file needs is made before the bytes go into the cache: set aside
// ahead of the file's end (the file keeps its length), or, where the file
// system cannot set space aside, written out as zero bytes that the last
// close cuts off again. A limit on the size of files counts as well, as the
// system would count it for the write. Throws OsError when there is no room.
void growFileTo(DbfFile* file, int64_t end) {
  FileCache& cache = *file->cache;
  const uint64_t limit = os::fileSizeLimit();
  if (uint64_t(end) > limit) throw os::OsError(EFBIG, "write " + file->path);
  const uint64_t step = os::roomStep(file->handle, uint64_t(end), kMinRoomStep, kMaxRoomStep);
  const int64_t ahead = std::max(end, int64_t(std::min(uint64_t(end) + step, limit) / FileCache::kBlockSize *
                                             FileCache::kBlockSize));
  cache.madeRoom = true;
  const uint64_t length = file->handle.size();
  try {
    takeRoom(file, ahead);
  } catch (const os::OsError& e) {
    if (!fullDisk(e.code())) throw;
    // Not a whole step: what the step took goes back (a file system may set
    // part of it aside, or part of the zeros may have gone in), for the
    // room this write needs may still be there. The cut gives back the room
    // made before as well, so it is made again from the file's length.
    file->handle.releaseReservedPast(length);
    cache.roomEnd = std::min(cache.roomEnd, int64_t(length));
    try {
      takeRoom(file, end);
    } catch (const os::OsError&) {
      file->handle.releaseReservedPast(length);
      cache.roomEnd = std::min(cache.roomEnd, int64_t(length));
      throw;
    }
  }
}

// The last close gives back the room made past the file's end: the
// system's file is cut where what it holds of the file ends (short of the
// file's length only when blocks could not be written back).
void giveBackRoom(DbfFile* file) {
  FileCache& cache = *file->cache;
  if (!cache.madeRoom) return;
  cache.madeRoom = false;
  file->unsynced = true;
  file->handle.releaseReservedPast(uint64_t(std::min(cache.fileLength, cache.diskLength)));
}

}  // namespace

void FileCache::assign(int index, int64_t offset) {
  Slot& slot = slots[size_t(index)];
  if (slot.offset >= 0) {
    slotOfBlock.erase(slot.offset);
    byLoad.erase({slot.loaded, index});
  }
  freeSlots.erase(index);
  slot.offset = offset;
  slot.loaded = ++loads;
  slotOfBlock[offset] = index;
  byLoad.insert({slot.loaded, index});
}

void FileCache::release(int index) {
  Slot& slot = slots[size_t(index)];
  if (slot.offset >= 0) {
    slotOfBlock.erase(slot.offset);
    byLoad.erase({slot.loaded, index});
  }
  slot = Slot{};
  freeSlots.insert(index);
  if (lastSlot == index) lastSlot = -1;
}

void FileCache::releaseAll() {
  // Dropping every block means reading the file afresh: the window goes too.
  window.clear();
  for (int i = 0; i < slotsInUse; ++i) slots[size_t(i)] = Slot{};
  slotOfBlock.clear();
  freeSlots.clear();
  byLoad.clear();
  slotsInUse = 0;
  lastSlot = -1;
}

namespace {

// The buffer of the block at blockOffset, loaded when needed.
uint8_t* lookupBlock(DbfFile* file, int64_t blockOffset, bool forWrite) {
  FileCache& cache = *file->cache;
  auto hit = [&](int index) {
    cache.lastSlot = index;
    if (forWrite) cache.slots[size_t(index)].dirty = true;
    return cache.slots[size_t(index)].buffer.data();
  };
  if (cache.lastSlot >= 0 && cache.slots[size_t(cache.lastSlot)].offset == blockOffset) return hit(cache.lastSlot);
  if (auto found = cache.slotOfBlock.find(blockOffset); found != cache.slotOfBlock.end()) return hit(found->second);
  int index;
  if (!cache.freeSlots.empty()) {
    // The last free slot a scan in slot order would have seen.
    index = *cache.freeSlots.rbegin();
  } else if (cache.slotsInUse == FileCache::kSlots) {
    // The block loaded longest ago goes; hits do not count as loads. (A
    // stamp in whole seconds would tie for every block of a busy second and
    // evict the first slot, the table header, again and again.)
    index = cache.byLoad.begin()->second;
    if (cache.slots[size_t(index)].dirty) writeBackFrom(file, index);
  } else {
    index = cache.slotsInUse++;
  }
  fillSlot(file, index, blockOffset, forWrite);
  cache.lastSlot = index;
  return cache.slots[size_t(index)].buffer.data();
}

bool cached(const DbfFile* file) { return file->kind != FileKind::Direct && file->cache; }

// The slot holding the block at blockOffset, -1 when none does.
int slotHolding(FileCache& cache, int64_t blockOffset) {
  if (cache.lastSlot >= 0 && cache.slots[size_t(cache.lastSlot)].offset == blockOffset) return cache.lastSlot;
  const auto found = cache.slotOfBlock.find(blockOffset);
  return found == cache.slotOfBlock.end() ? -1 : found->second;
}

// Reads the window from blockOffset on: the whole blocks the disk holds
// there, with the blocks written since but not yet written back laid over
// them. False when the disk holds no whole block there.
bool fillWindow(DbfFile* file, int64_t blockOffset) {
  FileCache& cache = *file->cache;
  cache.window.resize(FileCache::kReadAheadSize);
  size_t got = 0;
  try {
    got = file->handle.readAt(uint64_t(blockOffset), cache.window.data(), cache.window.size());
  } catch (const os::OsError&) {
    cache.window.clear();  // holds nothing of the file
    throw;
  }
  got = got / FileCache::kBlockSize * FileCache::kBlockSize;
  cache.window.resize(got);
  cache.windowStart = blockOffset;
  for (size_t at = 0; at < got; at += FileCache::kBlockSize) {
    const int index = slotHolding(cache, blockOffset + int64_t(at));
    if (index >= 0 && cache.slots[size_t(index)].dirty)
      std::memcpy(cache.window.data() + at, cache.slots[size_t(index)].buffer.data(), FileCache::kBlockSize);
  }
  return got > 0;
}

// The bytes of the block at blockOffset for reading: from the window when it
// holds them; else from a slot, the window being read first when a walk
// through the file (`walking`) reaches a block no slot holds.
const uint8_t* blockForRead(DbfFile* file, int64_t blockOffset, bool walking) {
  FileCache& cache = *file->cache;
  if (cache.windowHolds(blockOffset, FileCache::kBlockSize)) return cache.window.data() + (blockOffset - cache.windowStart);
  if (walking && slotHolding(cache, blockOffset) < 0 && fillWindow(file, blockOffset)) return cache.window.data();
  return lookupBlock(file, blockOffset, false);
}

DbfFile* openObject(TASKSTATE* task, const std::string& path, uint32_t flags, int baseMode, int32_t openMode) {
  const int32_t owner = task ? task->taskId : 0;
  const bool exclusive = flags & kFlagExclusive;
  std::shared_ptr<FileCache> sharedCache;
  if (!(flags & kFlagCreate)) {
    for (const auto& f : fileList()) {
      if (f->path != path) continue;
      if (exclusive && f->flags == flags) return nullptr;  // a file is opened exclusively once
      if (f->owner == owner && f->flags == flags) {
        attachShared(f.get());
        return f.get();
      }
      if (f->cache) sharedCache = f->cache;
    }
  }
  const os::Access access = (flags & kFlagReadWrite) ? os::Access::ReadWrite : os::Access::ReadOnly;
  os::Share share = (flags & kFlagDenyNone) ? os::Share::DenyNone : os::Share::Exclusive;
  os::Disposition disposition = os::Disposition::OpenExisting;
  if (baseMode == kOpenCreateNew) disposition = os::Disposition::CreateNew;
  if (baseMode == kOpenCreate) disposition = os::Disposition::CreateOrTruncate;
  auto object = std::make_unique<DbfFile>();
  object->handle = os::File::open(path, access, share, disposition);
  object->identity = object->handle.identity();
  if (task && task->noFileIdentity) {
    // An identity no other file has: the handle id is unique in the process.
    object->identity = os::FileIdentity{~uint64_t(0), object->handle.handleId()};
  }
  for (const auto& f : fileList()) {
    if (f->identity != object->identity) continue;
    if (f->owner == owner && f->flags == flags) {
      attachShared(f.get());
      return f.get();  // the new handle closes with `object`
    }
    if (f->cache) sharedCache = f->cache;
  }
  object->path = path;
  object->flags = flags;
  object->owner = owner;
  object->kind = (flags & kFlagExclusive) ? FileKind::CachedExclusive : FileKind::Direct;
  if (object->kind == FileKind::Direct && (flags & kFlagDenyNone) && openMode == 2) object->kind = FileKind::CachedUnlocked;
  if (object->kind != FileKind::Direct) {
    if (!sharedCache) {
      sharedCache = std::make_shared<FileCache>();
      sharedCache->fileLength = int64_t(object->handle.size());
      sharedCache->diskLength = sharedCache->roomEnd = sharedCache->fileLength;
    }
    object->cache = sharedCache;
    ++object->cache->refCount;
  }
  fileList().push_back(std::move(object));
  return fileList().back().get();
}

}  // namespace

std::string fioFullPath(const std::string& name) { return existingPath(absolutePath(name)); }

DbfFile* fioOpen(TASKSTATE* task, const std::string& name, int mode, int32_t openMode, std::string* fullName) {
  const bool quiet = mode & kOpenQuiet;
  const int baseMode = mode & 7;
  uint32_t flags = (mode & kOpenReadOnly) ? 0u : uint32_t(kFlagReadWrite);
  switch (baseMode) {
    case kOpenShared: flags |= kFlagDenyNone; break;
    case kOpenExclusive: flags |= kFlagExclusive; break;
    case kOpenCreateNew: flags |= kFlagExclusive | kFlagCreate; break;
    case kOpenCreate: flags |= kFlagCreate; break;
    default: break;
  }
  const int errorNumber = (baseMode == kOpenShared || baseMode == kOpenExclusive) ? kErrFileOpen : kErrFileCreate;
  std::string path = absolutePath(name);
  if (baseMode == kOpenCreateNew && os::fileExists(path)) {
    if (!quiet) reportError(kErrFileCreate, path.c_str());
    return nullptr;
  }
  DbfFile* file = nullptr;
  try {
    file = openObject(task, path, flags, baseMode, openMode);
  } catch (const os::OsError& e) {
    // A name that differs from the file's only in letter case opens the
    // file: looked for only when the name as given is missing.
    std::string existing = path;
    if (!(flags & kFlagCreate) && e.code() == ENOENT) {
      try {
        existing = existingPath(path);
      } catch (const os::OsError& listing) {
        // The file may be there under another case: the open fails, and
        // says why it could not look.
        reportOsError(listing);
      }
    }
    if (existing != path) {
      path = existing;
      try {
        file = openObject(task, path, flags, baseMode, openMode);
      } catch (const os::OsError&) {
        file = nullptr;
      }
    }
  }
  if (!file) {
    if (!quiet) reportError(errorNumber, path.c_str());
    return nullptr;
  }
  if (fullName) *fullName = file->path;
  return file;
}

int fioClose(DbfFile* file) {
  auto& list = fileList();
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& f) { return f.get() == file; });
  if (it == list.end()) return -1;
  bool flushed = writeBackHeld(file);
  if (file->cache && --file->cache->refCount == 0) {
    flushed = fioCacheFlush(file, true) && flushed;
    giveBackRoom(file);
  }
  if (--file->refCount > 0) return flushed ? 0 : -1;
  int result = flushed ? 0 : -1;
  try {
    file->handle.close();
  } catch (const os::OsError& e) {
    reportOsError(e);
    result = -1;
  }
  list.erase(it);
  return result;
}

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
[[gnu::hot]] int64_t fioSeek(DbfFile* file, int64_t distance, int method) {
  if (!file) return -1;
  if (method == 0) {
    file->position = distance;
  } else if (method == 1) {
    file->position += distance;
  } else {
    if (cached(file)) {
      file->position = file->cache->fileLength - distance;
    } else {
      try {
        file->position = int64_t(file->handle.size()) + distance;
      } catch (const os::OsError& e) {
        reportOsError(e);
        return -1;
      }
    }
  }
  if (file->position < 0) file->position = 0;
  return file->position;
}

int64_t fioRead(DbfFile* file, void* buffer, size_t n) {
  if (!file) return -1;
  try {
    if (!cached(file)) {
      if (file->held.overlaps(file->position, n) && !writeBackHeld(file)) return -1;
      if (fileList().holding > (file->held.empty() ? 0 : 1) && !writeBackOthers(file, file->position, n)) return -1;
      const size_t got = file->handle.readAt(uint64_t(file->position), buffer, n);
      file->position += int64_t(got);
      return int64_t(got);
    }
    FileCache& cache = *file->cache;
    auto* out = static_cast<uint8_t*>(buffer);
    if (file->position + int64_t(n) <= cache.fileLength && cache.windowHolds(file->position, n)) {
      // A walk through the file reads record after record from here.
      std::memcpy(out, cache.window.data() + (file->position - cache.windowStart), n);
      file->position += int64_t(n);
      cache.readEnd = file->position;
      return int64_t(n);
    }
    // A read that goes on from the last one walks the file, and so do the
    // blocks of one read after its first.
    bool walking = file->position == cache.readEnd;
    size_t done = 0;
    while (done < n && file->position < cache.fileLength) {
      const int64_t block = file->position / FileCache::kBlockSize * FileCache::kBlockSize;
      const size_t inBlock = size_t(file->position - block);
      size_t piece = std::min<size_t>(FileCache::kBlockSize - inBlock, n - done);
      piece = size_t(std::min<int64_t>(int64_t(piece), cache.fileLength - file->position));
      const uint8_t* data = blockForRead(file, block, walking);
      std::memcpy(out + done, data + inBlock, piece);
      done += piece;
      file->position += int64_t(piece);
      walking = true;
    }
    cache.readEnd = file->position;
    return int64_t(done);
  } catch (const os::OsError& e) {
    reportOsError(e);
    return -1;
  }
}

[[gnu::hot]] int64_t fioWrite(DbfFile* file, const void* buffer, size_t n, bool truncate) {
  if (!file) return -1;
  try {
    if (!cached(file)) {
      if (!writeBackHeld(file)) return -1;
      file->unsynced = true;
      if (n == 0) {
        if (truncate) file->handle.truncate(uint64_t(file->position));
        return 0;
      }
      file->handle.writeAt(uint64_t(file->position), buffer, n);
      file->position += int64_t(n);
      return int64_t(n);
    }
    FileCache& cache = *file->cache;
    if (n == 0) {
      cache.window.clear();
      cache.fileLength = file->position;
      lookupBlock(file, file->position / FileCache::kBlockSize * FileCache::kBlockSize, true);
      fioCacheFlush(file, true);
      // The cut also gives back the room set aside past it.
      file->unsynced = true;
      file->handle.truncate(uint64_t(file->position));
      cache.diskLength = cache.roomEnd = file->position;
      return 0;
    }
    if (file->position + int64_t(n) > cache.roomEnd) growFileTo(file, file->position + int64_t(n));
    // A write over several blocks has them all in the cache before a byte
    // changes: one whose read fails then fails the write with the cache as
    // it was, never half of a record in it. Blocks past what the disk holds
    // of a file nobody else writes are read from nowhere (fillSlot): a
    // write at the end, as appends and sort runs make, needs no look ahead.
    const int64_t firstBlock = file->position / FileCache::kBlockSize * FileCache::kBlockSize;
    const int64_t lastBlock = (file->position + int64_t(n) - 1) / FileCache::kBlockSize * FileCache::kBlockSize;
    const int64_t secondBlock = firstBlock + FileCache::kBlockSize;
    if (secondBlock <= lastBlock && (file->kind != FileKind::CachedExclusive || secondBlock < cache.diskLength))
      for (int64_t block = secondBlock; block <= lastBlock; block += FileCache::kBlockSize) lookupBlock(file, block, true);
    cache.fileLength = std::max<int64_t>(cache.fileLength, file->position + int64_t(n));
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
      const int64_t block = file->position / FileCache::kBlockSize * FileCache::kBlockSize;
      const size_t inBlock = size_t(file->position - block);
      const size_t piece = std::min<size_t>(FileCache::kBlockSize - inBlock, n - done);
      uint8_t* data = lookupBlock(file, block, true);
      std::memcpy(data + inBlock, in + done, piece);
      if (cache.windowHolds(block, FileCache::kBlockSize))
        std::memcpy(cache.window.data() + (block - cache.windowStart) + inBlock, in + done, piece);
      done += piece;
      file->position += int64_t(piece);
    }
    return int64_t(n);
  } catch (const os::OsError& e) {
    reportOsError(e);
    return -1;
  }
}

[[gnu::hot]] int64_t fioOverwriteHeld(DbfFile* file, const void* buffer, size_t n) {
  if (!file) return -1;
  if (cached(file) || n == 0) return fioWrite(file, buffer, n);
  if (!file->held.fits(file->position, n) && !writeBackHeld(file)) return -1;
  if (file->held.empty()) ++fileList().holding;
  file->held.add(file->position, static_cast<const uint8_t*>(buffer), n);
  file->position += int64_t(n);
  return int64_t(n);
}

int64_t fioFileSize(DbfFile* file) {
  if (!file) return -1;
  if (cached(file)) return file->cache->fileLength;
  try {
    return int64_t(file->handle.size());
  } catch (const os::OsError& e) {
    reportOsError(e);
    return -1;
  }
}

bool fioCacheFlush(DbfFile* file, bool free) {
  if (!file) return true;
  if (!file->cache) return writeBackHeld(file);
  FileCache& cache = *file->cache;
  bool flushed = true;
  try {
    for (int i = 0; i < cache.slotsInUse; ++i) {
      auto& slot = cache.slots[size_t(i)];
      if (slot.offset < 0) continue;
      if (slot.offset >= cache.fileLength) {
        cache.release(i);
        continue;
      }
      if (!slot.dirty) continue;
      // A run of dirty blocks goes in one system call from its first block,
      // so that bytes written across a block boundary (a memo text rewritten
      // in place) are never left half written by a writer killed between
      // two calls.
      int first = i;
      for (int64_t before = slot.offset - int64_t(FileCache::kBlockSize); before >= 0;
           before -= int64_t(FileCache::kBlockSize)) {
        const auto found = cache.slotOfBlock.find(before);
        if (found == cache.slotOfBlock.end() || !cache.slots[size_t(found->second)].dirty) break;
        first = found->second;
      }
      writeBackFrom(file, first);
    }
  } catch (const os::OsError& e) {
    reportOsError(e);
    flushed = false;
  }
  if (free) cache.releaseAll();
  return flushed;
}

void fioTakeHandle(DbfFile* file, os::File handle) {
  if (!file) return;
  writeBackHeld(file);
  file->handle = std::move(handle);
  file->identity = file->handle.identity();
  file->position = 0;
  file->unsynced = true;  // the new file was written by another handle
  if (!file->cache) return;
  FileCache& cache = *file->cache;
  cache.releaseAll();
  cache.window.clear();
  cache.readEnd = -1;
  cache.fileLength = cache.diskLength = cache.roomEnd = int64_t(file->handle.size());
  cache.madeRoom = false;
}

bool fioFlushToDisk(DbfFile* file) {
  if (!file) return false;
  if (!writeBackHeld(file)) return false;
  if (!file->unsynced) return true;
  try {
    file->handle.flush();
    file->unsynced = false;
    return true;
  } catch (const os::OsError& e) {
    reportOsError(e);
    return false;
  }
}

int fioLockRange(TASKSTATE* task, DbfFile* file, uint64_t offset, uint64_t length) {
  if (!file) return -1;
  if (file->kind == FileKind::CachedUnlocked) return 0;
  const uint32_t timeout = task && task->lockTimeout ? task->lockTimeout : 1;
  try {
    return os::lockRange(file->handle, offset, length, timeout) ? 0 : -2;
  } catch (const os::OsError& e) {
    // A handle that cannot be locked at all is a failure, never a granted lock.
    reportOsError(e);
    return -1;
  }
}

int fioTryLockRange(DbfFile* file, uint64_t offset, uint64_t length) {
  if (!file) return -1;
  try {
    return os::tryLockRange(file->handle, offset, length) ? 0 : -2;
  } catch (const os::OsError&) {
    return -1;
  }
}

int fioRangeLocked(DbfFile* file, uint64_t offset, uint64_t length) {
  if (!file) return -1;
  try {
    return os::isRangeLocked(file->handle, offset, length) ? 1 : 0;
  } catch (const os::OsError&) {
    return -1;
  }
}

int fioUnlockRange(DbfFile* file, uint64_t offset, uint64_t length) {
  if (!file) return -1;
  if (file->kind == FileKind::CachedUnlocked) return 0;
  // Once the range is free another user may write what it guarded: a held
  // overwrite written after that would go over their change. One that cannot
  // be written is lost (reported), and the range is released all the same:
  // kept, it would hold the table for good.
  const bool written = writeBackHeld(file);
  try {
    const bool unlocked = os::unlockRange(file->handle, offset, length);
    if (!unlocked) reportCode(kErrLock);
    return unlocked && written ? 0 : -1;
  } catch (const os::OsError& e) {
    reportOsError(e);
    return -1;
  }
}

int64_t fioReadBig(DbfFile* file, void* buffer, size_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    const size_t piece = std::min(kBigReadPiece, n - done);
    const int64_t got = fioRead(file, out + done, piece);
    if (got < 0) {
      reportCode(kErrFileRead);
      return -1;
    }
    done += size_t(got);
    if (size_t(got) < piece) break;
  }
  return int64_t(done);
}

bool fioWriteChecked(bool readOnlyTable, DbfFile* file, const void* buffer, size_t n) {
  if (readOnlyTable) return true;
  if (fioWrite(file, buffer, n) != int64_t(n)) {
    reportCode(kErrFileWrite);
    return false;
  }
  return true;
}

int fioHandle(const DbfFile* file) { return file ? file->handle.descriptor() : 0; }

std::optional<os::FileStamp> fioLastStamp(const DbfFile* file) {
  if (!file || cached(file)) return std::nullopt;
  return file->handle.lastStamp();
}

DbfFile* fioTempFile(TASKSTATE* task, std::string_view prefix) {
  try {
    auto object = std::make_unique<DbfFile>();
    object->handle = os::createTemporaryFile(os::temporaryFolder(), prefix);
    object->path = object->handle.path().string();
    object->identity = object->handle.identity();
    object->flags = kFlagReadWrite | kFlagExclusive | kFlagCreate;
    object->owner = task ? task->taskId : 0;
    object->kind = FileKind::CachedExclusive;
    object->cache = std::make_shared<FileCache>();
    object->cache->refCount = 1;
    fileList().push_back(std::move(object));
    return fileList().back().get();
  } catch (const os::OsError& e) {
    reportError(kErrFileCreate, (os::temporaryFolder() / std::string(prefix)).string().c_str());
    return nullptr;
  }
}

bool SequentialReader::start(DbfFile* file, size_t size, int64_t offset) {
  file_ = file;
  available_ = used_ = 0;
  const size_t blockSize = FileCache::kBlockSize;
  buffer_.assign(size >= blockSize ? size / blockSize * blockSize : size, 0);
  const int64_t begin = buffer_.size() >= blockSize ? offset / int64_t(blockSize) * int64_t(blockSize) : offset;
  if (fioSeek(file_, begin, 0) < 0) return false;
  if (buffer_.empty()) return true;
  if (!refill()) return false;
  const size_t skip = size_t(offset - begin);
  if (skip > available_) return false;
  used_ = skip;
  return true;
}

bool SequentialReader::refill() {
  const int64_t got = fioReadBig(file_, buffer_.data(), buffer_.size());
  if (got < 0) return false;
  available_ = size_t(got);
  used_ = 0;
  return true;
}

bool SequentialReader::read(void* destination, size_t n) {
  auto* out = static_cast<uint8_t*>(destination);
  if (buffer_.empty()) {
    if (fioRead(file_, out, n) != int64_t(n)) {
      reportCode(kErrFileRead);
      return false;
    }
    return true;
  }
  while (n > 0) {
    if (used_ == available_) {
      if (!refill() || available_ == 0) {
        reportCode(kErrFileRead);
        return false;
      }
    }
    const size_t piece = std::min(n, available_ - used_);
    std::memcpy(out, buffer_.data() + used_, piece);
    used_ += piece;
    out += piece;
    n -= piece;
  }
  return true;
}

}  // namespace mxe::driver
