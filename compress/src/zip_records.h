// The records of a zip archive (PKWARE layout, little-endian, unpadded): local
// header, central directory entry and end record, as this library writes and
// reads them, and the MS-DOS time stamps they carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/clock.h"

namespace mxezip {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralEntrySize = 46;
constexpr size_t kEndRecordSize = 22;

// General-purpose flag bits.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;

// One entry of the directory.
struct TZipHeaderInfo {
  uint16_t VersionMadeBy = 20;
  uint16_t VersionNeeded = 20;
  uint16_t Flags = 0;
  uint16_t CompressionMethod = 8;
  uint32_t FileDateTime = 0;  // MS-DOS time in the low half, date in the high half
  uint32_t Crc32 = 0xFFFFFFFF;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t InternalAttributes = 1;  // 0 binary, 1 text, 2 not yet known
  uint32_t ExternalAttributes = 32;  // MS-DOS archive attribute
  uint32_t LocalHeaderOffset = 0;
  uint32_t CentralEntryOffset = 0;
  std::string FileName;   // without directory
  std::string Directory;  // ends in "\" when not empty

  // Directory and name joined, as the name pattern sees them.
  std::string fullName() const { return Directory + FileName; }
  // Splits a name read from an archive ("\" separated) into Directory and FileName.
  void setFullName(const std::string& name);
};

struct TEndCentral {
  uint16_t ThisDisk = 0;
  uint16_t CentralDisk = 0;
  uint16_t EntriesThisDisk = 0;
  uint16_t TotalEntries = 0;
  uint32_t CentralSize = 0;
  uint32_t CentralOffset = 0;
  uint16_t CommentLength = 0;
  uint64_t CommentOffset = 0;  // position of the end record + 22
};

// The MS-DOS form of a local date and time (seconds halved); 0 outside 1980-2099.
uint32_t dosDateTime(const os::LocalDateTime& t);

// Forces every field of an invalid MS-DOS stamp into its range; a valid stamp is kept.
uint32_t RepairDosDateTime(uint32_t stamp);

// The name bytes written for an entry: directory and name joined, "\" turned
// into "/", in the OEM code page.
std::string storedEntryName(const TZipHeaderInfo& entry);

// Record writers; each appends the record and the name to `out`.
void appendLocalHeader(std::vector<uint8_t>& out, const TZipHeaderInfo& entry, const std::string& storedName);
void appendCentralEntry(std::vector<uint8_t>& out, const TZipHeaderInfo& entry, const std::string& storedName);
void appendEndRecord(std::vector<uint8_t>& out, const TEndCentral& end);

}  // namespace mxezip
