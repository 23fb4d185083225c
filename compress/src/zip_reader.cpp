/*
 * Reads zip archives from a caller's stream and expands the chosen entries into another stream.
 * LoadDirectory finds the end record nearest the end of the archive and reads the central entries
 * it points at. When an entry is unreadable, or two entries share a local header offset, it drops
 * them all and rebuilds the list by walking the local headers from the first one found.
 * UnpackEntriesToStream loads the directory and checks every matching entry against the archive
 * size and a running budget, then refuses overlapping data. Only after that does it expand each
 * entry with UnpackOneEntry. If anything throws, the destination is cut back to where it started.
 */
#include "zip_reader.h"

#include <algorithm>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>

#include "crc32.h"
#include "inflate.h"
#include "legacy_methods.h"
#include "os/code_page.h"
#include "os/endian.h"
#include "os/ui.h"
#include "settings.h"
#include "wildcard.h"
#include "zip_errors.h"

namespace mxezip {
namespace {

// 65535 is the longest comment a 16-bit length can announce and 22 bytes is the record itself, so
// a record followed by the longest comment still lies inside the span.
constexpr size_t kEndSearchSpan = 65535 + kEndRecordSize;

const char* const kNotAZip = "Not a valid zip file!";
const char* const kPremature = "Premature end of file reached";

// Stored names use "/" as separator, while setFullName splits on "\", so "docs/a.txt" must become
// "docs\a.txt" before splitting.
std::string slashesToBackslashes(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// Finds the end record nearest the end of the archive, within the last 65557 bytes.
bool FindEndRecord(CallerStream& s, uint64_t size, TEndCentral& end, uint64_t& at) {
  // An archive shorter than the span is searched whole; the caller has already refused sizes below
  // 22, so the span is always at least one record long.
  const size_t span = size_t(std::min<uint64_t>(size, kEndSearchSpan));
  const uint64_t tail = size - span;
  std::vector<uint8_t> a(span);
  if (!s.readAt(tail, a.data(), span)) return false;
  // Starts at span − 22, the last offset where a whole record fits, and walks backwards, so the
  // record nearest the end wins; the 0x50 byte test skips the 32-bit load at most offsets.
  for (size_t i = span - kEndRecordSize + 1; i-- > 0;) {
    if (a[i] != 0x50 || os::load_le32(&a[i]) != kEndSignature) continue;
    const uint8_t* p = &a[i];
    end.ThisDisk = os::load_le16(p + 4);
    end.CentralDisk = os::load_le16(p + 6);
    end.EntriesThisDisk = os::load_le16(p + 8);
    end.TotalEntries = os::load_le16(p + 10);
    end.CentralSize = os::load_le32(p + 12);
    end.CentralOffset = os::load_le32(p + 16);
    end.CommentLength = os::load_le16(p + 20);
    end.CommentOffset = tail + i + kEndRecordSize;
    // The record's absolute position, which LoadDirectory uses as the bound the central directory
    // must end before.
    at = tail + i;
    return true;
  }
  return false;
}

// Reads the central entry at `pos`; false when it is not there whole.
bool readCentralEntry(CallerStream& s, uint64_t size, uint64_t& pos, TZipHeaderInfo& e) {
  uint8_t p[kCentralEntrySize];
  // The 46 fixed bytes must lie wholly inside the archive; on any failure `pos` is left unchanged.
  if (pos + kCentralEntrySize > size || !s.readAt(pos, p, kCentralEntrySize)) return false;
  if (os::load_le32(p) != kCentralSignature) return false;
  const uint16_t nameLength = os::load_le16(p + 28), extraLength = os::load_le16(p + 30),
                 commentLength = os::load_le16(p + 32);
  // For example, pos 1000 with a 7-byte name and no extra field or comment gives next = 1000 + 46
  // + 7 = 1053, the start of the following entry.
  const uint64_t next = pos + kCentralEntrySize + nameLength + extraLength + commentLength;
  if (next > size) return false;
  std::string name(nameLength, '\0');
  // The name directly follows the fixed part and is read from the stream's current position; a
  // short read fails the whole entry.
  if (s.readUpTo(reinterpret_cast<uint8_t*>(name.data()), nameLength) != nameLength) return false;
  e = TZipHeaderInfo{};
  e.VersionMadeBy = os::load_le16(p + 4);
  e.VersionNeeded = os::load_le16(p + 6);
  e.Flags = os::load_le16(p + 8);
  e.CompressionMethod = os::load_le16(p + 10);
  e.FileDateTime = RepairDosDateTime(os::load_le32(p + 12));
  e.Crc32 = os::load_le32(p + 16);
  e.CompressedSize = os::load_le32(p + 20);
  e.UncompressedSize = os::load_le32(p + 24);
  e.InternalAttributes = os::load_le16(p + 36);
  e.ExternalAttributes = os::load_le32(p + 38);
  e.LocalHeaderOffset = os::load_le32(p + 42);
  // Kept in 32 bits, like every offset of the format.
  e.CentralEntryOffset = uint32_t(pos);
  name = slashesToBackslashes(std::move(name));
  // Names of MS-DOS hosts are in the OEM page; other hosts' are taken as stored.
  if ((e.VersionMadeBy >> 8) == 0) name = os::oemToAnsi(name);
  e.setFullName(name);
  pos = next;
  return true;
}

// Reads the local header at `pos` as the recovery scan does; false when none is there.
bool readLocalHeader(CallerStream& s, uint64_t size, uint64_t& pos, TZipHeaderInfo& e) {
  uint8_t p[kLocalHeaderSize];
  if (pos + kLocalHeaderSize > size || !s.readAt(pos, p, kLocalHeaderSize)) return false;
  if (os::load_le32(p) != kLocalSignature) return false;
  const uint16_t nameLength = os::load_le16(p + 26), extraLength = os::load_le16(p + 28);
  e = TZipHeaderInfo{};
  // Host 0 means MS-DOS, so names from local headers are always converted from the OEM page below.
  e.VersionMadeBy = 0;
  e.VersionNeeded = os::load_le16(p + 4);
  e.Flags = os::load_le16(p + 6);
  e.CompressionMethod = os::load_le16(p + 8);
  e.FileDateTime = RepairDosDateTime(os::load_le32(p + 10));
  e.Crc32 = os::load_le32(p + 14);
  e.CompressedSize = os::load_le32(p + 18);
  e.UncompressedSize = os::load_le32(p + 22);
  e.InternalAttributes = 0;
  e.ExternalAttributes = 0;
  e.LocalHeaderOffset = uint32_t(pos);
  // The chain skips the data as well as the header: pos 0, a 7-byte name, no extra field and 500
  // compressed bytes give next = 537.
  uint64_t next = pos + kLocalHeaderSize + nameLength + extraLength + e.CompressedSize;
  // With the data-descriptor flag, 16 bytes follow the data: a signature, the CRC and both sizes,
  // 4 bytes each.
  if (e.Flags & kFlagDataDescriptor) next += 16;
  if (next > size) return false;
  std::string name(nameLength, '\0');
  if (s.readUpTo(reinterpret_cast<uint8_t*>(name.data()), nameLength) != nameLength) return false;
  e.setFullName(os::oemToAnsi(slashesToBackslashes(std::move(name))));
  pos = next;
  return true;
}

// The position of the first local signature followed by a plausible version
// (high byte below 10), scanning in pieces; false when there is none.
bool findFirstLocalHeader(CallerStream& s, uint64_t size, uint64_t& found) {
  // Each read takes 5 bytes beyond the piece, so a position near the piece's end still has all 6
  // bytes it tests. Positions inside those extra bytes are left to the next piece (i < kPiece), so
  // none is tested twice.
  constexpr size_t kPiece = 65536, kOverlap = 5;
  std::vector<uint8_t> buffer(kPiece + kOverlap);
  // A candidate needs 6 bytes: the 4-byte signature and both bytes of the version.
  for (uint64_t start = 0; start + 6 <= size; start += kPiece) {
    const size_t n = size_t(std::min<uint64_t>(kPiece + kOverlap, size - start));
    if (!s.readAt(start, buffer.data(), n)) return false;
    for (size_t i = 0; i + 6 <= n && i < kPiece; ++i)
      if (buffer[i] == 0x50 && os::load_le32(&buffer[i]) == kLocalSignature && buffer[i + 5] < 10) {
        found = start + i;
        return true;
      }
  }
  return false;
}

// Rebuilds the directory from the local headers; false when none is found.
bool RecoverFromLocalHeaders(CallerStream& s, uint64_t size, ZipDirectory& dir) {
  uint64_t pos = 0;
  if (!findFirstLocalHeader(s, size, pos)) return false;
  std::vector<TZipHeaderInfo> found;
  TZipHeaderInfo e;
  while (found.size() < 0xFFFF && readLocalHeader(s, size, pos, e)) found.push_back(e);
  if (found.empty()) return false;
  dir.entries = std::move(found);
  // Where the chain of local headers ends is taken as the start of the central directory, which
  // the matching pass below reads from.
  dir.end.CentralOffset = uint32_t(pos);
  dir.end.TotalEntries = uint16_t(dir.entries.size());
  dir.end.ThisDisk = 0;
  dir.recovered = true;
  // Names, attributes and hosts still readable in the central directory win.
  // Each rebuilt entry takes what the first central entry of its offset says.
  std::unordered_map<uint32_t, size_t> byOffset;
  // Filled from the last entry to the first, so when two rebuilt entries share an offset, the
  // lower index is the one kept.
  for (size_t i = dir.entries.size(); i-- > 0;) byOffset[dir.entries[i].LocalHeaderOffset] = i;
  TZipHeaderInfo c;
  // Stops as soon as every rebuilt entry has its central entry, or at the first central entry that
  // cannot be read whole.
  while (!byOffset.empty() && readCentralEntry(s, size, pos, c)) {
    const auto hit = byOffset.find(c.LocalHeaderOffset);
    if (hit != byOffset.end()) {
      TZipHeaderInfo& r = dir.entries[hit->second];
      // Erased on the first hit, so a later central entry with the same offset changes nothing.
      byOffset.erase(hit);
      r.VersionMadeBy = c.VersionMadeBy;
      r.InternalAttributes = c.InternalAttributes;
      r.ExternalAttributes = c.ExternalAttributes;
      r.FileName = c.FileName;
      r.Directory = c.Directory;
      // With this flag, the CRC and sizes are written after the data, so the local header may
      // carry zeros; the central entry's values replace them.
      if (r.Flags & kFlagDataDescriptor) {
        r.Crc32 = c.Crc32;
        r.CompressedSize = c.CompressedSize;
        r.UncompressedSize = c.UncompressedSize;
      }
    }
  }
  return true;
}

std::string entryLabel(const TZipHeaderInfo& e) { return "\"" + e.fullName() + "\""; }

// The most one compressed byte can expand to: a deflate match of 258 bytes
// takes at least two bits.
constexpr uint64_t kDeflateMostPerByte = 1032;

}  // namespace

ZipDirectory LoadDirectory(CallerStream& s) {
  ZipDirectory dir;
  const uint64_t size = uint64_t(s.size());
  // Checked before the end-record search, which would otherwise reject a zero-byte stream as
  // incomplete.
  if (size == 0) return dir;  // an empty stream is an archive without entries
  uint64_t endAt = 0;
  if (size < kEndRecordSize || !FindEndRecord(s, size, dir.end, endAt)) throw EIncompleteZip("Incomplete Zip File");
  // A directory of zero entries is accepted without reading anything more, as when an empty end
  // record follows a full archive.
  if (dir.end.TotalEntries == 0) return dir;
  // The directory must lie inside the archive, before its end record.
  if (uint64_t(dir.end.CentralOffset) + dir.end.CentralSize > endAt)
    throw EBadZipFile(std::string(kNotAZip) + " (the central directory lies outside the archive)");
  uint64_t pos = dir.end.CentralOffset;
  std::set<uint32_t> offsets;
  for (uint32_t i = 0; i < dir.end.TotalEntries; ++i) {
    TZipHeaderInfo e;
    // A duplicate local header offset counts as damage like an unreadable entry, and either one
    // discards everything read so far in favour of the rebuilt list.
    if (!readCentralEntry(s, size, pos, e) || !offsets.insert(e.LocalHeaderOffset).second) {
      dir.entries.clear();
      if (!RecoverFromLocalHeaders(s, size, dir)) throw EBadZipFile(kNotAZip);
      return dir;
    }
    dir.entries.push_back(std::move(e));
  }
  return dir;
}

EntryData LocateEntryData(CallerStream& s, const TZipHeaderInfo& e, uint64_t budget) {
  const uint64_t size = uint64_t(s.size());
  uint8_t local[kLocalHeaderSize];
  // The first condition is computed in 64 bits, so an offset near 2^32 cannot wrap past the
  // archive's size.
  if (uint64_t(e.LocalHeaderOffset) + kLocalHeaderSize > size || !s.readAt(e.LocalHeaderOffset, local, sizeof local))
    throw EFatalUnzipError(kPremature);
  EntryData where;
  where.headerOffset = e.LocalHeaderOffset;
  where.dataOffset =
      uint64_t(e.LocalHeaderOffset) + kLocalHeaderSize + os::load_le16(local + 26) + os::load_le16(local + 28);
  where.dataEnd = where.dataOffset + e.CompressedSize;
  if (where.dataEnd > size) throw EFatalUnzipError(kPremature);
  // `budget` is what the caller's limit has left, so this refuses a stated size before anything is
  // expanded.
  if (e.UncompressedSize > budget)
    throw EZipLimitExceeded("Entry " + entryLabel(e) + " expands to " + std::to_string(e.UncompressedSize) +
                            " bytes, more than the library accepts");
  // Each deflate byte holds at most four 2-bit matches of 258 bytes, so 100 compressed bytes can
  // state at most 100 × 1032 + 258 = 103458 bytes; the extra 258 leaves room for one more match.
  if (e.CompressionMethod == 8 && e.UncompressedSize > uint64_t(e.CompressedSize) * kDeflateMostPerByte + 258)
    throw EBadZipFile(std::string(kNotAZip) + " (entry " + entryLabel(e) + " states " +
                      std::to_string(e.UncompressedSize) + " bytes, more than its " +
                      std::to_string(e.CompressedSize) + " compressed bytes can hold)");
  return where;
}

void UnpackOneEntry(CallerStream& s, const TZipHeaderInfo& e, const EntryData& where, CallerStream& dest) {
  // Refused before the archive is repositioned or any byte reaches `dest`.
  if (e.Flags & kFlagEncrypted) throw EEncryptedEntry("Entry " + entryLabel(e) + " is encrypted");
  s.seek(int64_t(where.dataOffset));
  // The decoders read from the data offset and get at most CompressedSize bytes, whatever the data
  // encode.
  StreamRangeSource in(s, e.CompressedSize);
  StreamSink<ECantWriteUCF> out(dest, "Cant write uncompressed file", true);
  const uint64_t inSize = e.CompressedSize;

  switch (e.CompressionMethod) {
    case 0: {
      // Stored data expand to exactly their own size, so more stored bytes than stated
      // uncompressed bytes cannot be right.
      if (inSize > e.UncompressedSize) throw EBiggerThanUncompressed("File is larger than uncompressed size!");
      std::vector<uint8_t> piece(32768);
      for (size_t n; (n = in.read(piece.data(), piece.size())) > 0;) out.write(piece.data(), n);
      break;
    }
    case 8: {
      InflateResult r;
      try {
        // UncompressedSize is the output cap: data that would expand beyond it end with OutputFull
        // rather than growing the output.
        r = Inflater().run(in, out, e.UncompressedSize);
      } catch (const std::bad_alloc&) {
        os::ui::showMessage("Error", "*** inflate out of memory ***");
        throw EOutOfMemory("*** inflate out of memory ***");
      }
      switch (r.status) {
        case InflateStatus::Ok: break;
        case InflateStatus::Truncated: throw EFatalUnzipError(kPremature);
        case InflateStatus::OutputFull: throw EBiggerThanUncompressed("File is larger than uncompressed size!");
        case InflateStatus::BadData:
          throw EFatalUnzipError("Damaged compressed data in " + entryLabel(e) + ": " + r.detail);
      }
      break;
    }
    case 1: Unshrink(in, inSize, out, e.UncompressedSize); break;
    case 2: case 3: case 4: case 5:
      // Methods 2-5 are reduced with factors 1-4, so the factor is the method number minus one.
      Unreduce(in, inSize, out, e.UncompressedSize, e.CompressionMethod - 1);
      break;
    case 6: Explode(in, inSize, out, e.UncompressedSize, e.Flags); break;
    default:
      os::ui::showMessage("Zip Error", "Unknown Compression Method");
      throw EUnknownCompressionMethod("Unknown Compression Method");
  }
  // Catches decoders that stop short without an error, for example inflate reaching the end of the
  // data before the stated size.
  if (out.count() != e.UncompressedSize)
    throw EFatalUnzipError("Entry " + entryLabel(e) + " expands to " + std::to_string(out.count()) +
                           " bytes instead of " + std::to_string(e.UncompressedSize));
  if (out.crc() != e.Crc32) throw EBadCRC("CRC error in entry " + entryLabel(e));
}

size_t UnpackEntriesToStream(CallerStream& s, CallerStream& dest, const std::string& pattern, uint64_t limit) {
  // A blank pattern returns before the start position is recorded, so `dest` is neither moved nor
  // truncated.
  if (trimmedName(pattern).empty()) return 0;
  const int64_t start = dest.position();
  try {
    const ZipDirectory dir = LoadDirectory(s);
    struct Chosen {
      const TZipHeaderInfo* entry;
      EntryData where;
    };
    std::vector<Chosen> chosen;
    uint64_t stated = 0;
    for (const TZipHeaderInfo& e : dir.entries) {
      if (e.FileName.empty() || !WildcardMatch(pattern, e.fullName())) continue;
      // Each entry's budget is what earlier entries left of `limit`. With limit 200000 and a first
      // entry of 150000, the second entry may state at most 50000. Since every stated size was
      // checked against the remainder, `stated` never exceeds `limit` and the subtraction cannot
      // wrap.
      chosen.push_back({&e, LocateEntryData(s, e, limit - stated)});
      stated += e.UncompressedSize;
    }
    // Entries that share bytes would expand the same data again and again.
    std::vector<const Chosen*> byOffset;
    // The pointers stay valid because `chosen` receives no further elements from here on.
    for (const Chosen& c : chosen) byOffset.push_back(&c);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Chosen* x, const Chosen* y) { return x->where.headerOffset < y->where.headerOffset; });
    // After sorting by header offset, each entry must begin at or after the previous entry's data
    // end: data ending at 537 and a next header at 500 are refused.
    for (size_t i = 1; i < byOffset.size(); ++i)
      if (byOffset[i]->where.headerOffset < byOffset[i - 1]->where.dataEnd)
        throw EBadZipFile(std::string(kNotAZip) + " (entries " + entryLabel(*byOffset[i - 1]->entry) + " and " +
                          entryLabel(*byOffset[i]->entry) + " overlap)");
    // Writing starts at the position recorded on entry, which is also where the catch below
    // truncates to.
    dest.seek(start);
    for (const Chosen& c : chosen) UnpackOneEntry(s, *c.entry, c.where, dest);
    return chosen.size();
  } catch (...) {
    // Cuts away whatever any entry already wrote, then rethrows the original error unchanged.
    dest.truncateQuietly(start);
    throw;
  }
}

}  // namespace mxezip
