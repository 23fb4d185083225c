// Table passwords through the engine: a FoxPro table with memo texts and
// binary data converted to scrambled records and back, the memo file's bytes
// under a key, orders kept through a conversion, and a caller's buffer
// scrambled with the key of a password.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "os/endian.h"

namespace mxe7_test {
namespace {

bool contains(const std::vector<uint8_t>& haystack, const std::string& needle) {
  const std::vector<uint8_t> bytes(needle.begin(), needle.end());
  return std::search(haystack.begin(), haystack.end(), bytes.begin(), bytes.end()) != haystack.end();
}

// `text` as a table with `password` stores it.
std::string scrambled(std::string text, const char* password) {
  zr_Encrypt(text.data(), password, int32_t(text.size()));
  return text;
}

class EngineEncryption : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }

  // NAME C(12), NOTES M, DATA M: rows with a text memo each, the second also
  // with binary data; the second row deleted.
  std::string create(const std::string& name) {
    const std::string file = path(name).string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "ENC", ZR_TABLE_FOX, 3), 0);
    zr_CreateField("NAME", "C", 12, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    zr_CreateField("DATA", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (size_t i = 0; i < std::size(kNames); ++i) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", kNames[i]);
      EXPECT_NE(zr_PutMemo("NOTES", kTexts[i]), 0);
      if (i == 1) {
        // With its content header binary data is told apart from a text.
        int32_t on = 1;
        zr_SysProp(ZR_SYSPROP_BLOB_HEADER, &on);
        EXPECT_EQ(zr_PutBlob("DATA", kBlob.data(), int32_t(kBlob.size())), int32_t(kBlob.size()));
        on = 0;
        zr_SysProp(ZR_SYSPROP_BLOB_HEADER, &on);
        EXPECT_NE(zr_Delete(), 0);
      }
    }
    EXPECT_NE(zr_Commit(), 0);
    return file;
  }

  std::string memoFile(const std::string& table) const {
    return table.substr(0, table.size() - 4) + ".fpt";
  }

  static constexpr const char* kNames[] = {"Anna", "Bert", "Cleo"};
  // The soft line break reads as a blank but is stored as it was put.
  static constexpr const char* kTexts[] = {"Erste Notiz mit Inhalt", "Zweite Notiz\x8D\nweiter",
                                           "Dritte Notiz, etwas laenger als die anderen"};
  static constexpr const char* kRead[] = {kTexts[0], "Zweite Notiz weiter", kTexts[2]};
  const std::string kBlob = std::string("BLOB\0binary bytes stay plain", 28);
};

TEST_F(EngineEncryption, EncryptAndDecryptConvertRecordsAndMemoTextsButNeverBinaryMemos) {
  const std::string file = create("memo.dbf");
  // Shared, the table writes every change through: its files show each step.
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(zr_UseEx(file.c_str(), "ENC", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  const std::vector<uint8_t> plainTable = readFile(file);
  EXPECT_EQ(zr_IsEncrypted(0), 0);

  ASSERT_EQ(zr_SetPassword("Geheimnis!"), -1);  // acts as "Geheimni"
  ASSERT_EQ(zr_DbfEncrypt(), -1);
  EXPECT_EQ(readFile(file).at(0), 0xF6);
  EXPECT_EQ(zr_IsEncrypted(0), -1);
  const std::vector<uint8_t> memos = readFile(memoFile(file));
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(contains(memos, text));
    EXPECT_TRUE(contains(memos, scrambled(text, "Geheimni")));
  }
  EXPECT_TRUE(contains(memos, kBlob));
  for (int32_t r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    ASSERT_NE(zr_Go(r), 0);
    EXPECT_EQ(zr_IsEncrypted(1), -1);
    EXPECT_EQ(std::string(zr_GetTrimString("NAME")), kNames[r - 1]);
    EXPECT_EQ(memo("NOTES"), kRead[r - 1]);
    EXPECT_EQ(zr_Deleted() != 0, r == 2);
  }
  std::string blob(kBlob.size(), '?');
  ASSERT_NE(zr_Go(2), 0);
  EXPECT_EQ(zr_GetBlob("DATA", blob.data()), int32_t(kBlob.size()));
  EXPECT_EQ(blob, kBlob);

  ASSERT_EQ(zr_DbfDecrypt(), -1);
  EXPECT_EQ(zr_IsEncrypted(0), 0);
  const std::vector<uint8_t> table = readFile(file);
  ASSERT_EQ(table.size(), plainTable.size());
  EXPECT_EQ(table[0], 0xF5);
  // Every byte but the header's date and the text memos' references is as
  // before. A converted text goes to blocks of its own, never over the old
  // one, so that a conversion that fails or is cut half-way leaves every
  // record with its texts in the form its mark says; the record then points
  // to them. The binary memo is never converted and stays where it was.
  const size_t header = os::load_le16(&table[8]), length = os::load_le16(&table[10]);
  // NOTES follows the mark and NAME C(12); its width is in its descriptor.
  const size_t notesAt = 1 + 12, notesWidth = table[32 + 32 + 16];
  for (size_t at = 4; at < table.size(); ++at) {
    const bool reference = at >= header && at < header + 3 * length && (at - header) % length >= notesAt &&
                           (at - header) % length < notesAt + notesWidth;
    if (!reference) EXPECT_EQ(table[at], plainTable[at]) << "byte " << at;
  }
  for (int32_t r = 1; r <= 3; ++r) {
    ASSERT_NE(zr_Go(r), 0);
    EXPECT_EQ(memo("NOTES"), kRead[r - 1]);
  }
  const std::vector<uint8_t> decrypted = readFile(memoFile(file));
  for (const char* text : kTexts) EXPECT_TRUE(contains(decrypted, text)) << text;
  EXPECT_TRUE(contains(decrypted, kBlob));

  // A memo written with the key is stored scrambled, the caller's text kept.
  // (A shared table's rewritten memo takes new blocks: this comes after the
  // comparison of every byte.)
  ASSERT_EQ(zr_SetPassword("Geheimnis!"), -1);
  ASSERT_EQ(zr_DbfEncrypt(), -1);
  ASSERT_NE(zr_Go(2), 0);
  std::string text = "neuer Text";
  ASSERT_NE(zr_PutMemo("NOTES", text.c_str()), 0);
  ASSERT_NE(zr_Commit(), 0);
  EXPECT_EQ(text, "neuer Text");
  EXPECT_TRUE(contains(readFile(memoFile(file)), scrambled(text, "Geheimni")));
  EXPECT_EQ(memo("NOTES"), text);
  EXPECT_TRUE(codes().empty());
}

// A Visual FoxPro table whose header does not flag its memo file (as
// python3-dbf writes one): a memo written under the password is stored
// scrambled all the same, and the whole-table conversions take the memos
// as that write does. Encrypted and decrypted again, every memo reads as
// it was written, and dbfread reads the table.
TEST_F(EngineEncryption, MemosOfATableWhoseHeaderDoesNotFlagThemAreConvertedWithTheirRecords) {
  const std::string file = path("vfp.dbf").string();
  std::ofstream(path("write.py")) << R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(8); NOTE M', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append(('one', 'the first note'))
t.append(('two', 'the second note, a little longer'))
t.close()
)";
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + path("write.py").string() + "' '" + file + "' 2>&1"), "");
  const std::vector<uint8_t> header = readFile(file);
  ASSERT_EQ(header.at(0), 0x30);
  ASSERT_EQ(header.at(28) & 0x02, 0) << "the header flags its memo file: no case";
  ASSERT_GT(zr_Use(file.c_str(), "VFP", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  ASSERT_EQ(zr_SetPassword("Geheimni"), -1);
  ASSERT_NE(zr_Go(2), 0);
  ASSERT_NE(zr_PutMemo("NOTE", "a note written with the key"), 0);
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_EQ(zr_DbfEncrypt(), -1);
  ASSERT_EQ(zr_DbfDecrypt(), -1);
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(zr_Use(file.c_str(), "VFP", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  const char* notes[] = {"the first note", "a note written with the key"};
  for (int32_t r = 1; r <= 2; ++r) {
    ASSERT_NE(zr_Go(r), 0);
    EXPECT_EQ(memo("NOTE"), notes[r - 1]) << r;
  }
  ASSERT_NE(zr_Close(), 0);
  std::ofstream(path("read.py")) << R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1]):
    print(r['NAME'], r['NOTE'])
)";
  EXPECT_EQ(runCommand("/usr/bin/python3 '" + path("read.py").string() + "' '" + file + "' 2>&1"),
            "one the first note\ntwo a note written with the key\n");
}

TEST_F(EngineEncryption, OrdersStayOpenAndRightThroughAConversion) {
  create("orders.dbf");
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  const int16_t order = zr_IndexOrd();
  zr_SetPassword("geheim");
  ASSERT_EQ(zr_DbfEncrypt(), -1);
  EXPECT_EQ(zr_IndexOrd(), order);
  // Keys come from the plain values, before and after a change with the key.
  EXPECT_NE(zr_Seek("Cleo"), 0);
  EXPECT_EQ(zr_RecNo(), 3);
  zr_PutString("NAME", "Aaron");
  ASSERT_NE(zr_Commit(), 0);
  zr_GoTop();
  EXPECT_EQ(zr_RecNo(), 3);
  EXPECT_EQ(zr_Seek("Cleo"), 0);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineEncryption, RemovingThePasswordShowsScrambledRecordsAsStored) {
  create("raw.dbf");
  zr_SetPassword("geheim");
  ASSERT_EQ(zr_DbfEncrypt(), -1);
  ASSERT_NE(zr_Go(1), 0);
  for (const char* none : {"", static_cast<const char*>(nullptr)}) {
    ASSERT_EQ(zr_SetPassword(none), -1);
    EXPECT_EQ(zr_IsEncrypted(1), -1);  // the mark is still "E"
    EXPECT_NE(std::string(zr_GetTrimString("NAME")), "Anna");
    clearReports();
    // Nothing to convert with: said, lest the table be taken for plain.
    EXPECT_EQ(zr_DbfDecrypt(), 0);
    EXPECT_EQ(zr_DbfEncrypt(), 0);
    EXPECT_EQ(codes(), (std::vector<int32_t>{850, 850}));
  }
  zr_SetPassword("geheim");
  EXPECT_EQ(std::string(zr_GetTrimString("NAME")), "Anna");
}

TEST_F(EngineEncryption, BufferScrambledWithAPasswordComesBackWithTheSamePassword) {
  const std::string plain = std::string("Klartext mit \0 Nullbyte", 23);
  std::string buffer = plain;
  EXPECT_EQ(zr_Encrypt(buffer.data(), "pass", int32_t(buffer.size())), buffer.data());
  EXPECT_NE(buffer, plain);
  std::string wrong = buffer;
  zr_Decrypt(wrong.data(), "pasS", int32_t(wrong.size()));
  EXPECT_NE(wrong, plain);
  EXPECT_EQ(zr_Decrypt(buffer.data(), "pass", int32_t(buffer.size())), buffer.data());
  EXPECT_EQ(buffer, plain);
  EXPECT_EQ(zr_Encrypt(nullptr, "pass", 5), nullptr);
  EXPECT_TRUE(codes().empty());
}

}  // namespace
}  // namespace mxe7_test
