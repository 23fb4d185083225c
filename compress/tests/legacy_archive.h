// Builds one-entry archives of any method around given compressed bytes, for
// the tests of the older zip methods.
#pragma once

#include <string>
#include <vector>

#include "crc32.h"
#include "zip_records.h"

namespace compress_test {

// LSB-first bit output, as every zip method packs its bits.
class BitSink {
 public:
  void put(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (bit_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(1u << bit_);
      bit_ = (bit_ + 1) & 7;
    }
  }
  // A prefix code of `length` bits whose value is sent from its top bit down.
  void putCode(uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) put((code >> i) & 1, 1);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  unsigned bit_ = 0;
};

inline std::vector<uint8_t> archiveOf(uint16_t method, uint16_t flags, const std::vector<uint8_t>& packed,
                                      const std::vector<uint8_t>& original, const std::string& name = "Quorbin") {
  mxezip::TZipHeaderInfo e;
  e.VersionNeeded = 10;
  e.Flags = flags;
  e.CompressionMethod = method;
  e.Crc32 = mxezip::crc32Of(original.data(), original.size());
  e.CompressedSize = uint32_t(packed.size());
  e.UncompressedSize = uint32_t(original.size());
  e.InternalAttributes = 0;
  std::vector<uint8_t> a;
  mxezip::appendLocalHeader(a, e, name);
  a.insert(a.end(), packed.begin(), packed.end());
  mxezip::TEndCentral end;
  end.CentralOffset = uint32_t(a.size());
  mxezip::appendCentralEntry(a, e, name);
  end.CentralSize = uint32_t(a.size() - end.CentralOffset);
  end.EntriesThisDisk = end.TotalEntries = 1;
  mxezip::appendEndRecord(a, end);
  return a;
}

}  // namespace compress_test
