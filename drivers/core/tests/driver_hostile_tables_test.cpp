// Damaged and foreign table headers through the CDX driver: a header whose
// field descriptors do not end inside it is refused with 700, a padded header
// (another writer's backlink area) opens with the fields it describes and
// keeps its padding through every write, and a read-only open writes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <filesystem>
#include <map>

#include "os/endian.h"
#include "test_host.h"

namespace mxe::test {
namespace {

using Field = DriverHost::Field;
// Offset of the header's little-endian 16-bit header length, which is also where the records
// begin.
constexpr size_t kHeaderLengthAt = 8;
// Size of the padding inserted after the descriptors to stand for another writer's backlink area.
constexpr size_t kBacklinkSize = 263;

// A one-byte delete mark plus 12, 8 and 1 makes 22-byte records; three descriptors put the end
// mark at byte 128.
const std::vector<Field> kFields = {
    {"NAME", MXE_VT_STRING, 0, 12, 0},
    {"AMOUNT", MXE_VT_NUMERIC, 'N', 8, 2},
    {"ACTIVE", MXE_VT_LOGICAL, 0, 1, 0},
};

class DriverHostileTables : public ::testing::Test {
 protected:
  // A table with kFields and `records` records "R1", "R2", ... written by the driver.
  std::vector<uint8_t> writtenTable(int records) {
    // Every call uses the same path, so each call yields a freshly made table.
    const std::string path = folder.file("made.dbf");
    WORKAREA* area = host.create(path, "MADE", kFields);
    EXPECT_NE(area, nullptr);
    for (int i = 1; i <= records; ++i) {
      EXPECT_EQ(host.dbf().dbfAppend(area, 0), 0);
      const std::string text = "R" + std::to_string(i);
      VALUE value{};
      value.type = MXE_VT_STRING;
      value.data.ptr = const_cast<char*>(text.c_str());
      host.dbf().dbfPutValue(area, 1, &value);
    }
    host.close(area);
    return readFile(path);
  }

  std::string nameOf(WORKAREA* area, uint32_t record) {
    host.dbf().dbfGo(area, record);
    char text[1024] = {};
    VALUE value{};
    value.type = MXE_VT_STRING;
    value.data.ptr = text;
    host.dbf().dbfGetValue(area, 1, &value, 0);
    // At most 12 characters are taken, then trailing blanks are cut; for an all-blank name npos+1
    // wraps to 0, so the result is empty.
    std::string name(text, strnlen(text, 12));
    return name.substr(0, name.find_last_not_of(' ') + 1);
  }

  DriverHost host{"libmxecdx7.so"};
  TempFolder folder;
};

// `table` with `extra` bytes inserted after the descriptors' end mark, as
// writers that keep a backlink area in every FoxPro table do.
std::vector<uint8_t> padded(std::vector<uint8_t> table, const std::string& extra) {
  // The extra bytes go in where the records began, so the descriptors and end mark stay in place
  // and the records move back by extra.size(); the length field grows by the same amount.
  const uint16_t headerLength = os::load_le16(table.data() + kHeaderLengthAt);
  table.insert(table.begin() + headerLength, extra.begin(), extra.end());
  os::store_le16(table.data() + kHeaderLengthAt, uint16_t(headerLength + extra.size()));
  return table;
}

std::string backlinkText() {
  std::string area(kBacklinkSize, '\0');
  // A relative path at the front of the area, zeros after it.
  const std::string link = "..\\DATEN\\KUNDEN.DBC";
  area.replace(0, link.size(), link);
  return area;
}

TEST_F(DriverHostileTables, DescriptorsThatDoNotEndInsideTheHeaderAreRefused) {
  const std::vector<uint8_t> good = writtenTable(3);
  const uint16_t headerLength = os::load_le16(good.data() + kHeaderLengthAt);
  // A 32-byte file header, then one 32-byte descriptor per field, then the 0x0D end mark.
  const size_t endMark = 32 + 32 * kFields.size();
  ASSERT_EQ(good[endMark], 0x0D);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto withHeaderLength = [&](uint16_t length) {
    std::vector<uint8_t> bytes = good;
    os::store_le16(bytes.data() + kHeaderLengthAt, length);
    return bytes;
  };
  // A length of 33 leaves room for an end mark only right after the file header, where a
  // descriptor sits instead.
  cases.push_back({"header length 33 (records of one byte, no fields)", withHeaderLength(33)});
  // One descriptor short cuts off the end mark; a length equal to endMark puts the mark just
  // outside the header.
  cases.push_back({"header length one descriptor short", withHeaderLength(uint16_t(headerLength - 32))});
  cases.push_back({"header length ending on the end mark", withHeaderLength(uint16_t(endMark))});
  std::vector<uint8_t> unterminated = good;
  unterminated[endMark] = 'X';
  cases.push_back({"no end mark", unterminated});
  std::vector<uint8_t> noBacklink = good;
  noBacklink[0] = 0x30;  // promises a backlink area the header has no room for
  cases.push_back({"version 0x30 without its backlink area", noBacklink});

  for (const Case& c : cases) {
    const std::string path = folder.file("damaged.dbf");
    writeFile(path, c.bytes);
    host.clearErrors();
    WORKAREA* area = host.open(path, "DAMAGED");
    EXPECT_EQ(area, nullptr) << c.what;
    if (area) host.close(area);
    EXPECT_TRUE(host.reported(700)) << c.what;
    // The refused open must leave every byte of the file as it was.
    EXPECT_EQ(readFile(path), c.bytes) << c.what;
  }
}

TEST_F(DriverHostileTables, APaddedHeaderHoldsOnlyTheFieldsBeforeItsEndMark) {
  const std::vector<uint8_t> good = writtenTable(3);
  // Version bytes 0x03, 0xF5 and 0x30 all must accept the padding, with only the three described
  // fields counted.
  for (uint8_t version : {uint8_t(0x03), uint8_t(0xF5), uint8_t(0x30)}) {
    std::vector<uint8_t> bytes = padded(good, backlinkText());
    bytes[0] = version;
    const std::string path = folder.file("padded" + std::to_string(version) + ".dbf");
    writeFile(path, bytes);
    WORKAREA* area = host.open(path, "PADDED");
    ASSERT_NE(area, nullptr) << int(version);
    uint16_t count = 0;
    host.dbf().dbfFieldCount(area, &count);
    EXPECT_EQ(count, kFields.size()) << int(version);
    int32_t records = 0;
    host.dbf().dbfRecCount(area, &records);
    EXPECT_EQ(records, 3);
    EXPECT_EQ(nameOf(area, 2), "R2");
    host.close(area);
  }
}

TEST_F(DriverHostileTables, WritesKeepTheBacklinkArea) {
  std::vector<uint8_t> bytes = padded(writtenTable(4), backlinkText());
  bytes[0] = 0x30;
  const uint16_t headerLength = os::load_le16(bytes.data() + kHeaderLengthAt);
  // Bytes before 32 change on writes, the record count among them, so only the descriptors and
  // backlink are compared.
  const std::vector<uint8_t> descriptorsAndBacklink(bytes.begin() + 32, bytes.begin() + headerLength);
  const std::string path = folder.file("vfp.dbf");
  writeFile(path, bytes);

  WORKAREA* area = host.open(path, "VFP");
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
  VALUE value{};
  value.type = MXE_VT_STRING;
  value.data.ptr = const_cast<char*>("R5");
  host.dbf().dbfPutValue(area, 1, &value);
  host.dbf().dbfGo(area, 2);
  host.dbf().dbfDelete(area);
  // Record 2 is deleted and packed away, leaving R1, R3, R4 and R5, so record 2 must read R3 and
  // record 4 R5.
  ASSERT_EQ(host.dbf().dbfPack(area), 1);
  host.close(area);

  const std::vector<uint8_t> after = readFile(path);
  ASSERT_GE(after.size(), size_t(headerLength));
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 32, after.begin() + headerLength), descriptorsAndBacklink);
  area = host.open(path, "VFP");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(nameOf(area, 2), "R3");
  EXPECT_EQ(nameOf(area, 4), "R5");
  host.close(area);
}

// Every file of a folder: its bytes and when it was last written.
std::map<std::string, std::pair<std::vector<uint8_t>, std::filesystem::file_time_type>> snapshot(
    const std::filesystem::path& folder) {
  std::map<std::string, std::pair<std::vector<uint8_t>, std::filesystem::file_time_type>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = {readFile(entry.path().string()), entry.last_write_time()};
  return files;
}

TEST_F(DriverHostileTables, AReadOnlyOpenWritesNothing) {
  const std::string path = folder.file("NAMES.DBF");
  WORKAREA* area = host.create(path, "NAMES",
                               {{"KUNDENNUMMER", MXE_VT_STRING, 0, 8, 0}, {"NACHNAME", MXE_VT_STRING, 0, 20, 0}});
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
  host.close(area);
  // A long-name file that lacks a field: a writable open adds it.
  const std::string lfn = folder.file("NAMES.LFN");
  // Creating a table with a field name longer than ten characters leaves a NAMES.LFN beside it.
  ASSERT_TRUE(std::filesystem::exists(lfn));
  const std::string oneName = "[LONG FIELD NAMES]\r\nKUNDENNUMM=KUNDENNUMMER\r\n";
  writeFile(lfn, std::vector<uint8_t>(oneName.begin(), oneName.end()));
  // Both files are dated an hour back so that any rewrite, even one with the same bytes, shows as
  // a changed time.
  std::filesystem::last_write_time(lfn, std::filesystem::last_write_time(lfn) - std::chrono::hours(1));
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
  const auto before = snapshot(folder.path());

  // With the flags passed here, the open must still take the long name from the LFN file yet
  // change nothing.
  area = host.open(path, "NAMES", false, true);
  ASSERT_NE(area, nullptr);
  char name[129] = {};
  host.dbf().dbfFieldName(area, 1, name);
  EXPECT_STREQ(name, "KUNDENNUMMER");
  host.dbf().dbfGoTop(area);
  host.dbf().dbfSkip(area, 1);
  host.close(area);
  // Reading, moving and closing leave every file's bytes and time as they were.
  EXPECT_EQ(snapshot(folder.path()), before);
}

}  // namespace
}  // namespace mxe::test
