#include "zip_writer.h"

#include "crc32.h"
#include "deflate.h"
#include "os/code_page.h"
#include "os/clock.h"
#include "os/endian.h"
#include "settings.h"
#include "zip_errors.h"
#include "zip_records.h"

namespace mxezip {
namespace {

// Only the part after the last "\" or ":" is stored, as the OEM page keeps it:
// a character that page lacks becomes its nearest plain form.
std::string entryFileName(const std::string& name) {
  const std::string kept = os::oemToAnsi(os::ansiToOem(name));
  const size_t cut = kept.find_last_of("\\:");
  return cut == std::string::npos ? kept : kept.substr(cut + 1);
}

}  // namespace

std::vector<uint8_t> PackStreamEntry(const uint8_t* data, size_t size, const std::string& entryName, int level) {
  std::vector<uint8_t> archive;
  if (trimmedName(entryName).empty()) return archive;
  if (level < 0 || level > 9)
    throw EInvalidSetting("Compression level " + std::to_string(level) + " is outside 0 to 9");
  // Sizes and offsets of the format are 32 bits wide; leave room for the records.
  if (size > 0xFFFFFFFFull - 0x30000) throw EZipLimitExceeded("Source stream is too large for a zip archive");

  // A name ending in "\" makes a directory entry, which holds no data.
  if (entryName.back() == '\\') size = 0;
  TZipHeaderInfo entry;
  entry.FileName = entryFileName(entryName);
  entry.FileDateTime = dosDateTime(os::now());
  entry.UncompressedSize = uint32_t(size);
  entry.LocalHeaderOffset = 0;
  entry.InternalAttributes = 2;
  const std::string stored = storedEntryName(entry);
  if (stored.size() > 0xFFFF) throw EZipLimitExceeded("Entry name is too long for a zip archive");

  archive.reserve(size + size / 16 + 2 * stored.size() + 256);
  appendLocalHeader(archive, entry, stored);  // provisional; rewritten below
  const size_t dataStart = archive.size();

  bool storeIt = level == 0;
  if (!storeIt) {
    DeflateEncoder encoder(level);
    const DeflateOutcome outcome = encoder.compress(data, size, archive);
    entry.Flags = deflateFlagsForLevel(level);
    entry.InternalAttributes = outcome.internalAttributes;
    entry.CompressionMethod = 8;
    storeIt = outcome.stored;
  } else {
    entry.InternalAttributes = 0;
  }
  if (storeIt) {
    archive.resize(dataStart);
    archive.insert(archive.end(), data, data + size);
    entry.CompressionMethod = 0;
  }
  entry.CompressedSize = uint32_t(archive.size() - dataStart);
  entry.Crc32 = crc32Of(data, size);

  std::vector<uint8_t> header;
  appendLocalHeader(header, entry, stored);
  std::copy(header.begin(), header.end(), archive.begin());

  TEndCentral end;
  end.CentralOffset = uint32_t(archive.size());
  appendCentralEntry(archive, entry, stored);
  end.CentralSize = uint32_t(archive.size() - end.CentralOffset);
  end.EntriesThisDisk = end.TotalEntries = 1;
  appendEndRecord(archive, end);
  return archive;
}

}  // namespace mxezip
