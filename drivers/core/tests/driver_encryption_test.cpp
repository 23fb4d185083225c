// Table passwords: the table key's cipher against an independent statement
// of its stream, and tables through the CDX driver library read and written
// with a key, converted to scrambled records and back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/ui.h"
#include "records/record_scrambling.h"
#include "test_host.h"

namespace mxe::test {
namespace {

using driver::cryptDecodeBytes;
using driver::cryptEncodeBytes;
using driver::TableKey;
using driver::tableKeyOf;

// The key stream restated from its description, run by Debian's Python.
// Input lines: key hex, data hex; output lines: the scrambled data hex.
constexpr const char* kStreamScript = R"PY(
import sys
def rot16(v): return ((v << 16) | (v >> 16)) & 0xFFFFFFFF
def scramble(key, data):
    words = [key[i] | (key[i + 1] << 8) for i in range(7)]
    seed = 0
    for w in words:
        seed = (rot16(seed) * 17 + w) & 0xFFFFFFFF
        if seed % 2 == 0:
            seed += 1
    state, r, q, out = rot16(seed), seed & 0xFFFF, 0, bytearray()
    for x in data:
        t = r & 7
        out.append((r + (((x >> t) | (x << (8 - t))) & 0xFF)) & 0xFF)
        state = (state * 208965205) & 0xFFFFFFFF
        r = (words[q] + ((state >> 16) | 1)) & 0xFFFF
        q = (q + 1) % 7
    return bytes(out)
for line in sys.stdin:
    key, data = line.split()
    print(scramble(bytes.fromhex(key), bytes.fromhex(data) if data != '-' else b'').hex() or '-')
)PY";

// Gives lower-case hex, two digits per byte. An empty run becomes "-" so each input line still has
// two words; the script turns "-" back into no data and prints "-" for an empty result.
std::string hex(const uint8_t* bytes, size_t n) {
  std::string out;
  char cell[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(cell, sizeof cell, "%02x", bytes[i]);
    out += cell;
  }
  return out.empty() ? "-" : out;
}

// The oracle's answers, one per (key, data) line; empty when Python is missing.
std::vector<std::string> oracle(const std::vector<std::pair<TableKey, std::vector<uint8_t>>>& cases,
                                const std::string& folder) {
  // The script and its input go into the test's temporary folder, one line of key hex and data hex
  // per case in the order of cases, so the answers line up with the cases by index.
  const std::string script = folder + "/stream.py";
  const std::string input = folder + "/cases.txt";
  writeFile(script, std::vector<uint8_t>(kStreamScript, kStreamScript + std::strlen(kStreamScript)));
  std::string lines;
  for (const auto& [key, data] : cases) lines += hex(key.data(), key.size()) + " " + hex(data.data(), data.size()) + "\n";
  writeFile(input, std::vector<uint8_t>(lines.begin(), lines.end()));
  std::vector<std::string> answers;
  // stderr is thrown away, so a missing interpreter shows only as no output, and the empty list
  // makes the caller skip.
  FILE* pipe = popen(("/usr/bin/python3 " + script + " < " + input + " 2>/dev/null").c_str(), "r");
  if (!pipe) return answers;
  // The longest answer is the 300-byte case, 600 hex digits, which fits the 4096-byte line;
  // strcspn cuts off the newline.
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) answers.emplace_back(line, std::strcspn(line, "\n"));
  pclose(pipe);
  return answers;
}

// Runs every key over data lengths 0, 1, 7, 8 and 300, compares the result with the script's
// output, then decodes it in place to check the round trip.
TEST(TableCipher, ScramblesExactlyAsTheStreamIsDescribedAndUnscramblesBack) {
  TempFolder folder;
  // The keys are an empty key, one of all 0xFF bytes, a short text padded with zero bytes, and a
  // key made from a password.
  const TableKey keys[] = {TableKey{}, TableKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                           TableKey{'g', 'e', 'h', 'e', 'i', 'm', 0, 0}, tableKeyOf("Passwort")};
  std::vector<uint8_t> data(300);
  // The data bytes step by 37 from 11, wrapping modulo 256. Every case of one key takes a prefix
  // of the same run.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 11);
  std::vector<std::pair<TableKey, std::vector<uint8_t>>> cases;
  for (const TableKey& key : keys)
    for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(300)})
      cases.push_back({key, std::vector<uint8_t>(data.begin(), data.begin() + long(n))});
  const std::vector<std::string> expected = oracle(cases, folder.path().string());
  // Without the interpreter there is nothing to compare against, so the test skips instead of
  // failing; a short answer list still fails the size check.
  if (expected.empty()) GTEST_SKIP() << "/usr/bin/python3 is not available";
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& [key, plain] = cases[i];
    SCOPED_TRACE(hex(key.data(), key.size()) + " n=" + std::to_string(plain.size()));
    std::vector<uint8_t> scrambled(plain.size());
    // Encoding writes into a separate buffer and decoding runs in place, so both ways of calling
    // are used.
    cryptEncodeBytes(plain.data(), scrambled.data(), key.data(), plain.size());
    EXPECT_EQ(hex(scrambled.data(), scrambled.size()), expected[i]);
    // In place, back again.
    cryptDecodeBytes(scrambled.data(), scrambled.data(), key.data(), scrambled.size());
    EXPECT_EQ(scrambled, plain);
  }
}

TEST(TableCipher, RoundTripsEveryLengthInPlaceAndTheKeyMayBeTheBufferItself) {
  const TableKey key = tableKeyOf("k");
  // Lengths 0 through 70 run well past the seven key words that the stream described above cycles
  // through.
  for (size_t n = 0; n <= 70; ++n) {
    std::vector<uint8_t> plain(n);
    for (size_t i = 0; i < n; ++i) plain[i] = uint8_t(255 - i * 3);
    std::vector<uint8_t> bytes = plain;
    cryptEncodeBytes(bytes.data(), bytes.data(), key.data(), n);
    // A change is demanded only from four bytes on; shorter runs are checked for the round trip
    // alone.
    if (n >= 4) {
      EXPECT_NE(bytes, plain) << n;
    }
    cryptDecodeBytes(bytes.data(), bytes.data(), key.data(), n);
    EXPECT_EQ(bytes, plain) << n;
  }
  // Scrambling a key with itself in place reads every key word before it changes.
  TableKey self{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  // The key of an eight-character password is those characters scrambled with themselves, so
  // scrambling in place with the buffer as its own key must give the same eight bytes.
  const TableKey expected = tableKeyOf("abcdefgh");
  cryptEncodeBytes(self.data(), self.data(), self.data(), self.size());
  EXPECT_EQ(self, expected);
}

TEST(TableCipher, KeyOfAPasswordTakesItsFirstEightCharacters) {
  // Characters past the eighth are ignored, while a seven-character password gives a different key
  // from an eight-character one.
  EXPECT_EQ(tableKeyOf("abcdefghXY"), tableKeyOf("abcdefgh"));
  EXPECT_NE(tableKeyOf("abcdefg"), tableKeyOf("abcdefgh"));
  EXPECT_NE(tableKeyOf("a"), tableKeyOf("b"));
  TableKey plain{'a', 'b', 'c', 0, 0, 0, 0, 0};
  TableKey scrambled{};
  // The key of "abc" is the three letters padded with zero bytes to eight and then scrambled with
  // themselves as key.
  cryptEncodeBytes(plain.data(), scrambled.data(), plain.data(), 8);
  EXPECT_EQ(tableKeyOf("abc"), scrambled);
}

// NAME C(10), AMOUNT N(6,2): records of 17 bytes after a 97-byte header.
class DriverEncryption : public ::testing::Test {
 protected:
  // 97 is the 32-byte header plus two 32-byte field descriptors plus the terminating byte; 17 is
  // the one-byte mark plus NAME's 10 and AMOUNT's 6.
  static constexpr size_t kHeader = 97;
  static constexpr size_t kRecord = 17;

  // Leaves three plain records on disk, Anna, Bert (deleted) and Cleo, with the table reopened and
  // placed on record 1 for each test.
  void SetUp() override {
    path = folder.file("enc.dbf");
    area = host.create(path, "ENC", {{"NAME", MXE_VT_STRING, 0, 10, 0}, {"AMOUNT", MXE_VT_NUMERIC, 'N', 6, 2}});
    ASSERT_NE(area, nullptr);
    for (const char* name : {"Anna", "Bert", "Cleo"}) append(name);
    go(2);
    ASSERT_EQ(host.dbf().dbfDelete(area), 1);
    // Shared, the table writes every change straight to the file.
    ASSERT_EQ(host.dbf().dbfClose(area), 1);
    area = host.open(path, "ENC", true);
    ASSERT_NE(area, nullptr);
    go(1);
  }

  // Flushing after each append puts the record into the file, where stored() and allRecords() read
  // it.
  void append(const char* name) {
    ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
    VALUE v{};
    v.type = MXE_VT_STRING;
    v.data.ptr = const_cast<char*>(name);
    ASSERT_EQ(host.dbf().dbfPutValue(area, 1, &v), 1);
    ASSERT_EQ(host.dbf().dbfFlush(area), 1);
  }
  void go(uint32_t n) { ASSERT_EQ(host.dbf().dbfGo(area, n), 1); }
  // Field 1 is NAME. The zeroed 64-byte buffer ends the copied text, which comes back blank-padded
  // to the field's 10 characters.
  std::string name() {
    char buffer[64] = {};
    VALUE v{};
    v.type = MXE_VT_STRING;
    v.data.ptr = buffer;
    host.dbf().dbfGetValue(area, 1, &v, 0);
    return buffer;
  }
  bool deleted() {
    // Starting at 9, neither 0 nor 1, makes a call that leaves out untouched read as not deleted.
    uint16_t out = 9;
    host.dbf().dbfDeleted(area, &out);
    return out == 1;
  }
  // Record n as the file holds it.
  std::vector<uint8_t> stored(int n) {
    // Reads the file again on every call, so it shows what was written and not the driver's
    // buffer. A record past the end of the file comes back empty.
    const std::vector<uint8_t> bytes = readFile(path);
    const size_t at = kHeader + size_t(n - 1) * kRecord;
    if (bytes.size() < at + kRecord) return {};
    return {bytes.begin() + long(at), bytes.begin() + long(at + kRecord)};
  }
  std::vector<uint8_t> allRecords() {
    const std::vector<uint8_t> bytes = readFile(path);
    return {bytes.begin() + long(kHeader), bytes.end()};
  }
  void setPassword(const char* text) {
    // The text is copied so the caller's string is never handed to the driver; nullptr removes the
    // password.
    std::string copy = text ? text : "";
    ASSERT_EQ(host.dbf().dbfSetPassword(area, text ? reinterpret_cast<uint8_t*>(copy.data()) : nullptr), 1);
  }

  // Each fixture loads the CDX driver library; the other library is tried in the version test
  // below.
  DriverHost host{"libmxecdx7.so"};
  TempFolder folder;
  std::string path;
  WORKAREA* area = nullptr;
};

// The password sits in a writable array, so any write into it by the driver would fail the string
// check.
TEST_F(DriverEncryption, PasswordSetsTheKeyOfItsFirstEightCharactersAndNeverWritesIntoTheText) {
  char password[] = "abcdefghXY";
  ASSERT_EQ(host.dbf().dbfSetPassword(area, reinterpret_cast<uint8_t*>(password)), 1);
  EXPECT_STREQ(password, "abcdefghXY");
  EXPECT_EQ(area->passwordSet, 1);
  const TableKey key = tableKeyOf("abcdefgh");
  EXPECT_EQ(std::memcmp(area->tableKey, key.data(), 8), 0);

  // Removing it forgets the key as well.
  ASSERT_EQ(host.dbf().dbfSetPassword(area, nullptr), 1);
  EXPECT_EQ(area->passwordSet, 0);
  const uint8_t zeros[8] = {};
  EXPECT_EQ(std::memcmp(area->tableKey, zeros, 8), 0);
}

// Progress goes to a fake window that the hooks recognise by its address; each of the three
// records reports 100 * n / 3 rounded down: 33, 66, 100.
TEST_F(DriverEncryption, EncryptThenDecryptRestoresEveryRecordByteAndTheVersion) {
  const std::vector<uint8_t> plain = allRecords();
  int window = 0;
  std::vector<int> told;
  os::ui::Hooks hooks;
  hooks.isWindow = [&](void* w) { return w == &window; };
  hooks.windowProgress = [&](void*, int percent) { told.push_back(percent); };
  const os::ui::Hooks saved = os::ui::installHooks(hooks);
  area->progressWindow = &window;
  setPassword("geheim");
  ASSERT_EQ(host.dbf().dbfEncryptDbf(area), 1);
  os::ui::installHooks(saved);
  EXPECT_EQ(told, (std::vector<int>{33, 66, 100}));  // each record, three in all
  // Version byte 0x03 becomes 0x06 once the records are scrambled.
  EXPECT_EQ(readFile(path).at(0), 0x06);
  // Live records carry E and the deleted record 2 carries D in place of their plain marks.
  const char marks[] = {'E', 'D', 'E'};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> record = stored(n);
    ASSERT_EQ(record.size(), kRecord);
    EXPECT_EQ(record[0], marks[n - 1]);
    std::vector<uint8_t> expected(plain.begin() + long((n - 1) * kRecord), plain.begin() + long(n * kRecord));
    // Only the bytes after the mark are scrambled, with the key held in the work area, so the
    // expected record is the plain one with bytes 1 to 16 encoded.
    cryptEncodeBytes(expected.data() + 1, expected.data() + 1, area->tableKey, kRecord - 1);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 1, record.end()),
              std::vector<uint8_t>(expected.begin() + 1, expected.end()));
  }
  // Read through the key: plain values, the deleted record still deleted.
  go(2);
  EXPECT_EQ(name(), "Bert      ");
  EXPECT_TRUE(deleted());
  go(3);
  EXPECT_EQ(name(), "Cleo      ");
  EXPECT_FALSE(deleted());

  // Decrypting writes the plain bytes back, restores 0x03 and drops the key, and the deleted mark
  // survives.
  ASSERT_EQ(host.dbf().dbfDecryptDbf(area), 1);
  EXPECT_EQ(readFile(path).at(0), 0x03);
  EXPECT_EQ(allRecords(), plain);
  EXPECT_EQ(area->passwordSet, 0);
  go(2);
  EXPECT_EQ(name(), "Bert      ");
  EXPECT_TRUE(deleted());
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(DriverEncryption, ScrambledRecordsReadRawWithoutTheKeyAndGarbledWithAWrongOne) {
  setPassword("geheim");
  ASSERT_EQ(host.dbf().dbfEncryptDbf(area), 1);
  go(1);
  setPassword(nullptr);  // the current record is read again, raw
  // Field 0 fills the buffer with the whole 17-byte record, mark included, and it must match the
  // scrambled bytes on disk.
  uint8_t image[kRecord] = {};
  VALUE v{};
  v.data.ptr = image;
  ASSERT_EQ(host.dbf().dbfGetValue(area, 0, &v, 0), 1);
  EXPECT_EQ(std::vector<uint8_t>(image, image + kRecord), stored(1));
  go(2);
  EXPECT_TRUE(deleted());  // "D" stays a deleted mark without the key

  // A wrong key decodes to some other name. Setting the right key again gives the plain name for
  // the current record without moving.
  setPassword("falsch");
  go(1);
  EXPECT_NE(name(), "Anna      ");
  setPassword("geheim");
  EXPECT_EQ(name(), "Anna      ");
  EXPECT_TRUE(host.errors.empty());
}

// With a key set, both an edited plain record and an appended one reach the file scrambled with
// mark E, while reading still gives plain text.
TEST_F(DriverEncryption, WritesWithAKeyStoreScrambledRecordsAndKeepTheBufferPlain) {
  setPassword("geheim");
  go(3);  // a plain record, rewritten with the key
  VALUE v{};
  v.type = MXE_VT_STRING;
  v.data.ptr = const_cast<char*>("Dora");
  ASSERT_EQ(host.dbf().dbfPutValue(area, 1, &v), 1);
  ASSERT_EQ(host.dbf().dbfFlush(area), 1);
  append("Emil");
  EXPECT_EQ(name(), "Emil      ");

  const struct {
    int n;
    char mark;
    const char* name;
  } cases[] = {{3, 'E', "Dora      "}, {4, 'E', "Emil      "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<uint8_t> record = stored(c.n);
    ASSERT_EQ(record.size(), kRecord);
    EXPECT_EQ(record[0], c.mark);
    // Decoding the stored bytes with the area's key must give the blank-padded name.
    cryptDecodeBytes(record.data() + 1, record.data() + 1, area->tableKey, kRecord - 1);
    EXPECT_EQ(std::string(record.begin() + 1, record.begin() + 11), c.name);
  }
  // Delete and recall switch between the scrambled marks.
  go(3);
  ASSERT_EQ(host.dbf().dbfDelete(area), 1);
  ASSERT_EQ(host.dbf().dbfFlush(area), 1);
  EXPECT_EQ(stored(3).at(0), 'D');
  ASSERT_EQ(host.dbf().dbfRecall(area), 1);
  ASSERT_EQ(host.dbf().dbfFlush(area), 1);
  EXPECT_EQ(stored(3).at(0), 'E');
  EXPECT_TRUE(host.errors.empty());
}

// Byte 0 is overwritten after creation with each plain version. Encryption must map it to its
// scrambled value, and decryption must map it back.
TEST(DriverEncryptionVersions, EachTableKindSaysScrambledInItsVersionByteAndBackAgain) {
  const struct {
    const char* library;
    uint8_t plain;
    uint8_t scrambled;
  } cases[] = {{"libmxecdx7.so", 0x03, 0x06}, {"libmxenzr7.so", 0x03, 0x06}, {"libmxenzr7.so", 0xE5, 0xE6},
               {"libmxenzr7.so", 0x83, 0x86}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + std::to_string(c.plain));
    DriverHost host(c.library);
    host.task().allowDbtTables = 1;
    TempFolder folder;
    const std::string path = folder.file("kind.dbf");
    WORKAREA* area = host.create(path, "KIND", {{"NAME", MXE_VT_STRING, 0, 4, 0}});
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
    ASSERT_EQ(host.dbf().dbfClose(area), 1);
    std::vector<uint8_t> bytes = readFile(path);
    bytes[0] = c.plain;
    writeFile(path, bytes);
    area = host.open(path, "KIND", true);  // writes go straight to the file
    ASSERT_NE(area, nullptr);
    std::string password = "geheim";
    ASSERT_EQ(host.dbf().dbfSetPassword(area, reinterpret_cast<uint8_t*>(password.data())), 1);
    ASSERT_EQ(host.dbf().dbfEncryptDbf(area), 1);
    EXPECT_EQ(readFile(path).at(0), c.scrambled);
    ASSERT_EQ(host.dbf().dbfSetPassword(area, reinterpret_cast<uint8_t*>(password.data())), 1);
    ASSERT_EQ(host.dbf().dbfDecryptDbf(area), 1);
    EXPECT_EQ(readFile(path).at(0), c.plain);
    EXPECT_TRUE(host.errors.empty());
  }
}

// A second work area on the same file holds a lock on record 2. Encryption then fails with error
// 8250 and leaves every byte of the file unchanged.
TEST_F(DriverEncryption, ALockOfAnotherUserRefusesTheConversionAndChangesNothing) {
  ASSERT_EQ(host.dbf().dbfClose(area), 1);
  area = host.open(path, "ONE", true);
  WORKAREA* other = host.open(path, "TWO", true);
  ASSERT_NE(area, nullptr);
  ASSERT_NE(other, nullptr);
  DBLOCKINFO lock{2, MXE_LOCK_RECORD, 0, nullptr, 0};
  ASSERT_EQ(host.dbf().dbfLock(other, &lock), 1);
  const std::vector<uint8_t> before = readFile(path);
  setPassword("geheim");
  EXPECT_EQ(host.dbf().dbfEncryptDbf(area), 0);
  EXPECT_TRUE(host.reported(8250));
  EXPECT_EQ(readFile(path), before);
  // Once the lock is gone the conversion goes through.
  ASSERT_EQ(host.dbf().dbfUnlock(other, 0), 1);
  EXPECT_EQ(host.dbf().dbfEncryptDbf(area), 1);
  // Record 2 keeps its deleted state as the scrambled mark D.
  EXPECT_EQ(stored(2).at(0), 'D');
}

// Error 850 comes from each conversion in turn when there is no key, and error 2000 comes from a
// table opened read-only even once a key is set; the file is never touched.
TEST_F(DriverEncryption, ConversionsRefuseReadOnlyTablesAndNeedAKey) {
  const std::vector<uint8_t> before = readFile(path);
  // Without a key nothing is converted, and the caller hears why.
  EXPECT_EQ(host.dbf().dbfEncryptDbf(area), 0);
  EXPECT_EQ(host.dbf().dbfDecryptDbf(area), 0);
  EXPECT_EQ(host.errorNumbers(), (std::vector<int32_t>{850, 850}));
  EXPECT_EQ(readFile(path), before);

  ASSERT_EQ(host.dbf().dbfClose(area), 1);
  area = host.open(path, "RO", false, true);
  ASSERT_NE(area, nullptr);
  setPassword("geheim");
  for (auto convert : {host.dbf().dbfEncryptDbf, host.dbf().dbfDecryptDbf}) {
    host.clearErrors();
    EXPECT_EQ(convert(area), 0);
    EXPECT_EQ(host.errorNumbers(), std::vector<int32_t>{2000});
  }
  EXPECT_EQ(readFile(path), before);
}

}  // namespace
}  // namespace mxe::test
