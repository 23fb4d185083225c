#include "zip_reader.h"

#include <algorithm>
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

constexpr size_t kEndSearchSpan = 65535 + kEndRecordSize;

const char* const kNotAZip = "Not a valid zip file!";
const char* const kPremature = "Premature end of file reached";

std::string slashesToBackslashes(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

bool fits(const std::vector<uint8_t>& a, uint64_t offset, uint64_t length) {
  return offset <= a.size() && length <= a.size() - offset;
}

// Finds the end record nearest the end of the archive, within the last 65557 bytes.
bool FindEndRecord(const std::vector<uint8_t>& a, TEndCentral& end, size_t& at) {
  const size_t span = std::min(a.size(), kEndSearchSpan);
  const size_t tail = a.size() - span;
  for (size_t i = a.size() - kEndRecordSize + 1; i-- > tail;) {
    if (a[i] != 0x50 || os::load_le32(&a[i]) != kEndSignature) continue;
    const uint8_t* p = &a[i];
    end.ThisDisk = os::load_le16(p + 4);
    end.CentralDisk = os::load_le16(p + 6);
    end.EntriesThisDisk = os::load_le16(p + 8);
    end.TotalEntries = os::load_le16(p + 10);
    end.CentralSize = os::load_le32(p + 12);
    end.CentralOffset = os::load_le32(p + 16);
    end.CommentLength = os::load_le16(p + 20);
    end.CommentOffset = i + kEndRecordSize;
    at = i;
    return true;
  }
  return false;
}

// Reads the central entry at `pos`; false when it is not there whole.
bool readCentralEntry(const std::vector<uint8_t>& a, size_t& pos, TZipHeaderInfo& e) {
  if (!fits(a, pos, kCentralEntrySize)) return false;
  const uint8_t* p = &a[pos];
  if (os::load_le32(p) != kCentralSignature) return false;
  const uint16_t nameLength = os::load_le16(p + 28), extraLength = os::load_le16(p + 30),
                 commentLength = os::load_le16(p + 32);
  if (!fits(a, pos + kCentralEntrySize, uint64_t(nameLength) + extraLength + commentLength)) return false;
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
  e.CentralEntryOffset = uint32_t(pos);
  std::string name(reinterpret_cast<const char*>(p + kCentralEntrySize), nameLength);
  name = slashesToBackslashes(std::move(name));
  // Names of MS-DOS hosts are in the OEM page; other hosts' are taken as stored.
  if ((e.VersionMadeBy >> 8) == 0) name = os::oemToAnsi(name);
  e.setFullName(name);
  pos += kCentralEntrySize + nameLength + extraLength + commentLength;
  return true;
}

// Reads the local header at `pos` as the recovery scan does; false when none is there.
bool readLocalHeader(const std::vector<uint8_t>& a, size_t& pos, TZipHeaderInfo& e) {
  if (!fits(a, pos, kLocalHeaderSize)) return false;
  const uint8_t* p = &a[pos];
  if (os::load_le32(p) != kLocalSignature) return false;
  const uint16_t nameLength = os::load_le16(p + 26), extraLength = os::load_le16(p + 28);
  e = TZipHeaderInfo{};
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
  uint64_t next = uint64_t(pos) + kLocalHeaderSize + nameLength + extraLength + e.CompressedSize;
  if (e.Flags & kFlagDataDescriptor) next += 16;
  if (!fits(a, pos + kLocalHeaderSize, nameLength) || next > a.size()) return false;
  std::string name(reinterpret_cast<const char*>(p + kLocalHeaderSize), nameLength);
  e.setFullName(os::oemToAnsi(slashesToBackslashes(std::move(name))));
  pos = size_t(next);
  return true;
}

// Rebuilds the directory from the local headers; false when none is found.
bool RecoverFromLocalHeaders(const std::vector<uint8_t>& a, ZipDirectory& dir) {
  size_t pos = 0;
  for (;; ++pos) {
    if (!fits(a, pos, 6)) return false;
    if (os::load_le32(&a[pos]) == kLocalSignature && a[pos + 5] < 10) break;
  }
  std::vector<TZipHeaderInfo> found;
  TZipHeaderInfo e;
  while (readLocalHeader(a, pos, e)) found.push_back(e);
  if (found.empty()) return false;
  dir.entries = std::move(found);
  dir.end.CentralOffset = uint32_t(pos);
  dir.end.TotalEntries = uint16_t(std::min<size_t>(dir.entries.size(), 0xFFFF));
  dir.end.ThisDisk = 0;
  dir.recovered = true;
  // Names, attributes and hosts still readable in the central directory win.
  // Each rebuilt entry takes what the first central entry of its offset says.
  std::unordered_map<uint32_t, size_t> byOffset;
  for (size_t i = dir.entries.size(); i-- > 0;) byOffset[dir.entries[i].LocalHeaderOffset] = i;
  TZipHeaderInfo c;
  while (readCentralEntry(a, pos, c)) {
    const auto hit = byOffset.find(c.LocalHeaderOffset);
    if (hit != byOffset.end()) {
      TZipHeaderInfo& r = dir.entries[hit->second];
      byOffset.erase(hit);
      r.VersionMadeBy = c.VersionMadeBy;
      r.InternalAttributes = c.InternalAttributes;
      r.ExternalAttributes = c.ExternalAttributes;
      r.FileName = c.FileName;
      r.Directory = c.Directory;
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

}  // namespace

ZipDirectory LoadDirectory(const std::vector<uint8_t>& a) {
  ZipDirectory dir;
  if (a.empty()) return dir;  // an empty stream is an archive without entries
  size_t endAt = 0;
  if (a.size() < kEndRecordSize || !FindEndRecord(a, dir.end, endAt)) throw EIncompleteZip("Incomplete Zip File");
  if (dir.end.TotalEntries == 0) return dir;
  // The directory must lie inside the archive, before its end record.
  if (uint64_t(dir.end.CentralOffset) + dir.end.CentralSize > endAt)
    throw EBadZipFile(std::string(kNotAZip) + " (the central directory lies outside the archive)");
  size_t pos = dir.end.CentralOffset;
  std::set<uint32_t> offsets;
  for (uint32_t i = 0; i < dir.end.TotalEntries; ++i) {
    TZipHeaderInfo e;
    if (!readCentralEntry(a, pos, e) || !offsets.insert(e.LocalHeaderOffset).second) {
      if (!RecoverFromLocalHeaders(a, dir)) throw EBadZipFile(kNotAZip);
      return dir;
    }
    dir.entries.push_back(std::move(e));
  }
  return dir;
}

void UnpackOneEntry(const std::vector<uint8_t>& a, const TZipHeaderInfo& e, uint64_t budget, std::vector<uint8_t>& out) {
  if (e.Flags & kFlagEncrypted) throw EEncryptedEntry("Entry " + entryLabel(e) + " is encrypted");
  if (!fits(a, e.LocalHeaderOffset, kLocalHeaderSize)) throw EFatalUnzipError(kPremature);
  const uint8_t* local = &a[e.LocalHeaderOffset];
  const uint64_t dataStart =
      uint64_t(e.LocalHeaderOffset) + kLocalHeaderSize + os::load_le16(local + 26) + os::load_le16(local + 28);
  if (!fits(a, dataStart, e.CompressedSize)) throw EFatalUnzipError(kPremature);
  if (e.UncompressedSize > budget)
    throw EZipLimitExceeded("Entry " + entryLabel(e) + " expands to " + std::to_string(e.UncompressedSize) +
                            " bytes, more than the library accepts");
  const uint8_t* in = a.data() + dataStart;
  const size_t inSize = e.CompressedSize;
  const size_t start = out.size();
  out.resize(start + e.UncompressedSize);
  uint8_t* dest = out.data() + start;
  size_t produced = 0;

  switch (e.CompressionMethod) {
    case 0:
      if (inSize > e.UncompressedSize) throw EBiggerThanUncompressed("File is larger than uncompressed size!");
      std::copy(in, in + inSize, dest);
      produced = inSize;
      break;
    case 8: {
      InflateResult r;
      try {
        r = inflateRaw(in, inSize, dest, e.UncompressedSize);
      } catch (const std::bad_alloc&) {
        out.resize(start);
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
      produced = r.produced;
      break;
    }
    case 1: produced = Unshrink(in, inSize, dest, e.UncompressedSize); break;
    case 2: case 3: case 4: case 5:
      produced = Unreduce(in, inSize, dest, e.UncompressedSize, e.CompressionMethod - 1);
      break;
    case 6: produced = Explode(in, inSize, dest, e.UncompressedSize, e.Flags); break;
    default:
      out.resize(start);
      os::ui::showMessage("Zip Error", "Unknown Compression Method");
      throw EUnknownCompressionMethod("Unknown Compression Method");
  }
  if (produced != e.UncompressedSize)
    throw EFatalUnzipError("Entry " + entryLabel(e) + " expands to " + std::to_string(produced) + " bytes instead of " +
                           std::to_string(e.UncompressedSize));
  if (crc32Of(dest, produced) != e.Crc32) throw EBadCRC("CRC error in entry " + entryLabel(e));
}

size_t UnpackEntriesToBuffer(const std::vector<uint8_t>& archive, const std::string& pattern, uint64_t limit,
                             std::vector<uint8_t>& out) {
  if (trimmedName(pattern).empty()) return 0;
  const ZipDirectory dir = LoadDirectory(archive);
  std::vector<uint8_t> expanded;
  size_t count = 0;
  for (const TZipHeaderInfo& e : dir.entries) {
    if (e.FileName.empty() || !WildcardMatch(pattern, e.fullName())) continue;
    UnpackOneEntry(archive, e, limit - std::min<uint64_t>(limit, expanded.size()), expanded);
    ++count;
  }
  out.insert(out.end(), expanded.begin(), expanded.end());
  return count;
}

}  // namespace mxezip
