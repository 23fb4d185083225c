#include "zip_writer.h"

#include <optional>

#include "deflate.h"
#include "os/clock.h"
#include "os/code_page.h"
#include "settings.h"
#include "zip_errors.h"
#include "zip_records.h"

namespace mxezip {
namespace {

const char* const kNoRoom = "Not enough room to write archive";
// Sizes and offsets of the format are 32 bits wide; leave room for the records.
constexpr uint64_t kLargestSource = 0xFFFFFFFFull - 0x30000;

// Only the part after the last "\" or ":" is stored, as the OEM page keeps it:
// a character that page lacks becomes its nearest plain form.
std::string entryFileName(const std::string& name) {
  const std::string kept = os::oemToAnsi(os::ansiToOem(name));
  const size_t cut = kept.find_last_of("\\:");
  return cut == std::string::npos ? kept : kept.substr(cut + 1);
}

void writeRecord(CallerStream& archive, const std::vector<uint8_t>& bytes) {
  archive.writeAll<ENotEnoughRoom>(bytes.data(), bytes.size(), kNoRoom);
}

// Copies the source as it is, in pieces.
void copyStored(ByteSource& source, ByteSink& sink) {
  std::vector<uint8_t> piece(32768);
  for (size_t n; (n = source.read(piece.data(), piece.size())) > 0;) sink.write(piece.data(), n);
}

}  // namespace

void PackStreamEntry(CallerStream& source, CallerStream& archive, const std::string& entryName, int level) {
  if (trimmedName(entryName).empty()) return;
  if (level < 0 || level > 9)
    throw EInvalidSetting("Compression level " + std::to_string(level) + " is outside 0 to 9");

  TZipHeaderInfo entry;
  entry.FileName = entryFileName(entryName);
  entry.FileDateTime = dosDateTime(os::now());
  entry.LocalHeaderOffset = 0;
  entry.InternalAttributes = 2;
  const std::string stored = storedEntryName(entry);
  if (stored.size() > 0xFFFF) throw EZipLimitExceeded("Entry name is too long for a zip archive");

  std::vector<uint8_t> record;
  appendLocalHeader(record, entry, stored);  // provisional; rewritten below
  writeRecord(archive, record);

  // A name ending in "\" makes a directory entry, which holds no data.
  const bool directory = entryName.back() == '\\';
  CheckedStreamSource input(source, directory ? 0 : kLargestSource);
  MemorySource nothing(nullptr, 0);
  ByteSource& data = directory ? static_cast<ByteSource&>(nothing) : input;
  const int64_t dataStart = int64_t(record.size());
  std::optional<StreamSink<ENotEnoughRoom>> output(std::in_place, archive, kNoRoom);

  bool storeIt = level == 0;
  if (!storeIt) {
    const DeflateOutcome outcome = DeflateEncoder(level).compress(data, *output);
    entry.Flags = deflateFlagsForLevel(level);
    entry.InternalAttributes = outcome.internalAttributes;
    entry.CompressionMethod = 8;
    // Data that deflating does not shrink is stored, also when it took
    // several blocks to find out: the deflated bytes are dropped again and
    // the source read once more from its start.
    storeIt = outcome.stored || output->count() >= input.count();
    if (storeIt && !directory) {
      if (!outcome.stored) {
        archive.seek(dataStart);
        if (!archive.truncate(dataStart)) throw ENotEnoughRoom(kNoRoom);
        output.emplace(archive, kNoRoom);
      }
      source.seek(0);
      input.restart();
    }
  } else {
    entry.InternalAttributes = 0;
  }
  if (storeIt) {
    copyStored(data, *output);
    entry.CompressionMethod = 0;
  }
  if (output->count() > kLargestSource) throw EZipLimitExceeded("Source stream is too large for a zip archive");
  entry.CompressedSize = uint32_t(output->count());
  entry.UncompressedSize = directory ? 0 : uint32_t(input.count());
  entry.Crc32 = directory ? 0 : input.crc();

  record.clear();
  appendLocalHeader(record, entry, stored);
  const int64_t dataEnd = int64_t(record.size() + output->count());
  archive.seek(0);
  writeRecord(archive, record);
  archive.seek(dataEnd);

  TEndCentral end;
  end.CentralOffset = uint32_t(dataEnd);
  record.clear();
  appendCentralEntry(record, entry, stored);
  end.CentralSize = uint32_t(record.size());
  end.EntriesThisDisk = end.TotalEntries = 1;
  appendEndRecord(record, end);
  writeRecord(archive, record);
}

}  // namespace mxezip
