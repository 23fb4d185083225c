/*
 * Splits entry names at their last separator, converts local times to and from the MS-DOS stamp,
 * and writes the three record kinds into a byte vector. The fields go in little-endian order at
 * the fixed offsets that the reader parses. Each writer grows the vector by the record's fixed
 * size, fills the fields through the returned pointer, and only then appends the name bytes.
 */
#include "zip_records.h"

#include "os/code_page.h"
#include "os/endian.h"

namespace mxezip {

void TZipHeaderInfo::setFullName(const std::string& name) {
  // For example, "docs\a.txt" gives Directory "docs\" (separator kept) and FileName "a.txt"; a
  // name without "\" leaves Directory empty.
  const size_t slash = name.rfind('\\');
  if (slash == std::string::npos) {
    Directory.clear();
    FileName = name;
  } else {
    Directory = name.substr(0, slash + 1);
    FileName = name.substr(slash + 1);
  }
}

uint32_t dosDateTime(const os::LocalDateTime& t) {
  // Seven bits of year offset from 1980 could reach 2107, but only years up to 2099 are written;
  // anything outside gives 0.
  if (t.year < 1980 || t.year > 2099) return 0;
  const uint32_t date = uint32_t((t.year - 1980) << 9 | t.month << 5 | t.day);
  // Seconds have only 5 bits, so they are stored halved: second 59 is stored as 29 and reads back
  // as 58.
  const uint32_t time = uint32_t(t.hour << 11 | t.minute << 5 | t.second / 2);
  return date << 16 | time;
}

uint32_t RepairDosDateTime(uint32_t stamp) {
  // Each field is unpacked at its own bit position and width before being clamped.
  uint32_t sec2 = stamp & 0x1F, minute = (stamp >> 5) & 0x3F, hour = (stamp >> 11) & 0x1F;
  uint32_t day = (stamp >> 16) & 0x1F, month = (stamp >> 21) & 0x0F, year = (stamp >> 25) & 0x7F;
  // Five bits allow 30 and 31, which would mean seconds 60 and 62, so both become 29.
  if (sec2 > 29) sec2 = 29;
  if (minute > 59) minute = 59;
  if (hour > 23) hour = 23;
  // Day and month have no zero value; a stamp of 0 becomes the first day of the first month of
  // 1980.
  if (day == 0) day = 1;
  if (month == 0) month = 1;
  if (month > 12) month = 12;
  // An offset of 120 or more would mean 2100 or later, so it is clamped to 119, the same upper
  // bound dosDateTime uses.
  if (year >= 2100 - 1980) year = 2099 - 1980;
  return (year << 25 | month << 21 | day << 16) | (hour << 11 | minute << 5 | sec2);
}

std::string storedEntryName(const TZipHeaderInfo& entry) {
  std::string name = entry.fullName();
  for (char& c : name)
    if (c == '\\') c = '/';
  return os::ansiToOem(name);
}

namespace {

// The returned pointer is valid only until `out` grows again, which is why each writer fills every
// field before appending the name.
uint8_t* grow(std::vector<uint8_t>& out, size_t n) {
  const size_t at = out.size();
  out.resize(at + n);
  return out.data() + at;
}

}  // namespace

void appendLocalHeader(std::vector<uint8_t>& out, const TZipHeaderInfo& e, const std::string& name) {
  uint8_t* p = grow(out, kLocalHeaderSize);
  os::store_le32(p + 0, kLocalSignature);
  os::store_le16(p + 4, e.VersionNeeded);
  os::store_le16(p + 6, e.Flags);
  os::store_le16(p + 8, e.CompressionMethod);
  os::store_le32(p + 10, e.FileDateTime);
  os::store_le32(p + 14, e.Crc32);
  os::store_le32(p + 18, e.CompressedSize);
  os::store_le32(p + 22, e.UncompressedSize);
  // Cut to 16 bits; PackStreamEntry refuses stored names longer than 0xFFFF before writing.
  os::store_le16(p + 26, uint16_t(name.size()));
  // No extra field is ever written, so the entry's data follow the name directly.
  os::store_le16(p + 28, 0);
  out.insert(out.end(), name.begin(), name.end());
}

void appendCentralEntry(std::vector<uint8_t>& out, const TZipHeaderInfo& e, const std::string& name) {
  uint8_t* p = grow(out, kCentralEntrySize);
  os::store_le32(p + 0, kCentralSignature);
  os::store_le16(p + 4, e.VersionMadeBy);
  os::store_le16(p + 6, e.VersionNeeded);
  os::store_le16(p + 8, e.Flags);
  os::store_le16(p + 10, e.CompressionMethod);
  os::store_le32(p + 12, e.FileDateTime);
  os::store_le32(p + 16, e.Crc32);
  os::store_le32(p + 20, e.CompressedSize);
  os::store_le32(p + 24, e.UncompressedSize);
  os::store_le16(p + 28, uint16_t(name.size()));
  os::store_le16(p + 30, 0);  // extra field
  os::store_le16(p + 32, 0);  // comment
  os::store_le16(p + 34, 0);  // disk number start
  os::store_le16(p + 36, e.InternalAttributes);
  os::store_le32(p + 38, e.ExternalAttributes);
  os::store_le32(p + 42, e.LocalHeaderOffset);
  out.insert(out.end(), name.begin(), name.end());
}

void appendEndRecord(std::vector<uint8_t>& out, const TEndCentral& end) {
  uint8_t* p = grow(out, kEndRecordSize);
  os::store_le32(p + 0, kEndSignature);
  os::store_le16(p + 4, end.ThisDisk);
  os::store_le16(p + 6, end.CentralDisk);
  os::store_le16(p + 8, end.EntriesThisDisk);
  os::store_le16(p + 10, end.TotalEntries);
  os::store_le32(p + 12, end.CentralSize);
  os::store_le32(p + 16, end.CentralOffset);
  // The comment length is always 0, whatever `end.CommentLength` holds, so the written record is
  // the last thing in the archive.
  os::store_le16(p + 20, 0);
}

}  // namespace mxezip
