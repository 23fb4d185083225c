// Record bytes of the archives we write and what we read from others' records:
// time stamps, name conversion by host, repaired dates.
#include <gtest/gtest.h>

#include "buffer_codecs.h"
#include "os/code_page.h"
#include "os/clock.h"
#include "os/endian.h"
#include "zip_reader.h"
#include "zip_records.h"
#include "zip_writer.h"

using namespace mxezip;
using namespace compress_test;

namespace {

// Replaces the library clock with one returning t for this object's lifetime; the destructor
// passes an empty function to go back to the real clock. In a loop each iteration's clock is
// destroyed before the next is made.
struct FixedClock {
  explicit FixedClock(os::LocalDateTime t) {
    os::setClockForTesting([t] { return t; });
  }
  ~FixedClock() { os::setClockForTesting({}); }
};

// DOS form: years since 1980 from bit 25, month from bit 21, day from 16, hour from 11, minute
// from 5, and seconds halved in the low 5 bits, so 59 s is stored as 29. With a 1-byte name and no
// data the central entry starts at 31, and its time sits 12 bytes in.
TEST(ZipRecords, TimeStampIsTheClockInDosForm) {
  FixedClock clock({2024, 2, 29, 13, 45, 59, 0});
  const std::vector<uint8_t> a = PackStreamEntry(nullptr, 0, "x", 1);
  const uint32_t expected = uint32_t((2024 - 1980) << 25 | 2 << 21 | 29 << 16 | 13 << 11 | 45 << 5 | 59 / 2);
  EXPECT_EQ(os::load_le32(&a[10]), expected);
  EXPECT_EQ(os::load_le32(&a[30 + 1 + 12]), expected);  // central entry
}

// 1979 and 2100 both lie outside the range the writer accepts, so the stamp must be zero.
TEST(ZipRecords, ClockOutsideTheDosRangeGivesZero) {
  for (int year : {1979, 2100}) {
    FixedClock clock({year, 6, 1, 12, 0, 0, 0});
    EXPECT_EQ(os::load_le32(&PackStreamEntry(nullptr, 0, "x", 1)[10]), 0u);
  }
}

// Worked repairs: month 13 to 12 and 0 to 1, day 0 to 1, hour 25 to 23, minute 60 to 59, halved
// seconds 31 to 29, year 125 to 119 (2099); a valid 29 February 2024 is kept.
TEST(ZipRecords, RepairForcesFieldsIntoRange) {
  const auto stamp = [](uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s2) {
    return y << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s2;
  };
  EXPECT_EQ(RepairDosDateTime(stamp(40, 13, 5, 25, 10, 3)), stamp(40, 12, 5, 23, 10, 3));
  EXPECT_EQ(RepairDosDateTime(stamp(40, 0, 0, 1, 60, 31)), stamp(40, 1, 1, 1, 59, 29));
  EXPECT_EQ(RepairDosDateTime(stamp(125, 5, 5, 5, 5, 5)), stamp(119, 5, 5, 5, 5, 5));
  EXPECT_EQ(RepairDosDateTime(stamp(44, 2, 29, 13, 45, 29)), stamp(44, 2, 29, 13, 45, 29));
}

// A one-entry archive with the given host byte and raw name bytes.
std::vector<uint8_t> archiveWithName(uint16_t madeBy, const std::string& rawName) {
  // Keeps the local header and data of a real stored entry and replaces its central entry. The
  // central directory offset is read 16 bytes into the 22-byte end record, which assumes there is
  // no archive comment.
  std::vector<uint8_t> a = PackStreamEntry(reinterpret_cast<const uint8_t*>("abc"), 3, "n", 0);
  const size_t central = os::load_le32(&a[a.size() - 22 + 16]);
  std::vector<uint8_t> out(a.begin(), a.begin() + central);
  TZipHeaderInfo e;
  // The host is the high byte: 20 means host 0 (MS-DOS), 0x0314 means host 3 (Unix).
  e.VersionMadeBy = madeBy;
  e.CompressionMethod = 0;
  e.Crc32 = os::load_le32(&a[14]);
  e.CompressedSize = e.UncompressedSize = 3;
  e.InternalAttributes = 0;
  appendCentralEntry(out, e, rawName);
  TEndCentral end;
  end.EntriesThisDisk = end.TotalEntries = 1;
  end.CentralOffset = uint32_t(central);
  end.CentralSize = uint32_t(out.size() - central);
  appendEndRecord(out, end);
  return out;
}

// For the MS-DOS host the name is converted from the OEM code page and split at "/" into a
// directory ending in a backslash and a file name. For the Unix host the stored bytes are kept.
TEST(ZipRecords, NamesOfDosHostsAreOemOthersKeptAsStored) {
  const std::string oem = "dir/M\x81ller.txt";  // u umlaut in cp850
  ZipDirectory dos = LoadDirectory(archiveWithName(20, oem));
  ASSERT_EQ(dos.entries.size(), 1u);
  EXPECT_EQ(dos.entries[0].Directory, "dir\\");
  EXPECT_EQ(dos.entries[0].FileName, "M\xFCller.txt");
  ZipDirectory unix = LoadDirectory(archiveWithName(0x0314, oem));
  EXPECT_EQ(unix.entries[0].FileName, "M\x81ller.txt");
}

}  // namespace
