// "V" fields of FoxPro tables through the engine: values of each kind put and
// read back by the zr_ entry points, long texts whose rest lives in the FPT
// file (across a reopen, a pack and a table key), "V" fields in expressions,
// and the values a field refuses.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

// True when `text` occurs as one unbroken run anywhere in `bytes`; an empty `text` is found at the
// start and so always counts as contained.
bool contains(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// A text of `n` characters that no other test text repeats.
std::string longText(size_t n, char first) {
  // Each character is `first` plus the position modulo 20, so the text repeats every 20
  // characters: from 'a', 30 characters give "abcdefghijklmnopqrstabcdefghij", which the
  // expression test below expects in upper case.
  std::string text(n, ' ');
  for (size_t i = 0; i < n; ++i) text[i] = char(first + i % 20);
  return text;
}

// Each test builds its own FoxPro table in the fixture's folder and skips when the FoxPro driver
// is not there.
class EngineVariableFields : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }

  // NAME C(10), NUM I (4 bytes), TXT V(4) (10 bytes), BIG V(10) (16 bytes): open and current.
  std::string create(const std::string& name) {
    // The table is left open and current with no records, so each test appends the records it
    // needs.
    std::string file = path(name).string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "VF", ZR_TABLE_FOX, 4), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("NUM", "I", 0, 0);
    zr_CreateField("TXT", "V", 4, 0);
    zr_CreateField("BIG", "V", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    return file;
  }

  void reopen(const std::string& file) {
    // Closing first writes the exclusive table and its memo blocks, so the reopen reads what
    // reached the disk and not what the open area still holds.
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_UseEx(file.c_str(), "VF", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  }
};

TEST_F(EngineVariableFields, ValuesOfEachKindRoundTripThroughTheEntryPoints) {
  const std::string file = create("kinds.dbf");
  ASSERT_GT(zr_AppendBlank(), 0);
  ASSERT_NE(zr_PutLong("NUM", -123456), 0);
  ASSERT_NE(zr_PutString("TXT", "abc"), 0);
  ASSERT_NE(zr_PutDouble("BIG", 19.75), 0);
  ASSERT_GT(zr_AppendBlank(), 0);
  // A double put into the 4-byte integer field is cut toward zero: 42.9 reads back as 42.
  ASSERT_NE(zr_PutDouble("NUM", 42.9), 0);
  // With no century in the date picture, "05/17/10" is stored as 19100517, in the 1900s, as the
  // read below shows.
  ASSERT_NE(zr_PutDateString("TXT", "05/17/10"), 0);
  ASSERT_NE(zr_PutLogical("BIG", 1), 0);
  ASSERT_NE(zr_Commit(), 0);
  reopen(file);

  ASSERT_NE(zr_Go(1), 0);
  EXPECT_EQ(zr_GetLong("NUM"), -123456);
  // The text of the integer field is right-aligned in 10 characters: three blanks before the 7
  // characters of "-123456".
  EXPECT_STREQ(zr_GetString("NUM"), "   -123456");
  EXPECT_STREQ(zr_GetString("TXT"), "abc ");
  EXPECT_STREQ(zr_GetTrimString("TXT"), "abc");
  EXPECT_DOUBLE_EQ(zr_GetDouble("BIG"), 19.75);
  ASSERT_NE(zr_Go(2), 0);
  EXPECT_EQ(zr_GetInteger("NUM"), 42);
  EXPECT_STREQ(zr_GetDateString("TXT"), "05/17/10");
  EXPECT_STREQ(zr_GetString("TXT"), "19100517");
  EXPECT_EQ(zr_GetLogical("BIG"), -1);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineVariableFields, LongTextsKeepTheirRestInTheMemoFileThroughReopenAndPack) {
  const std::string file = create("spill.dbf");
  // Three texts of 20, 500 and 300 characters, each longer than the 4 characters TXT keeps in the
  // record, so each has a rest in the memo file.
  const std::vector<std::string> texts = {longText(20, 'A'), longText(500, 'a'), longText(300, '0')};
  for (const std::string& text : texts) {
    ASSERT_GT(zr_AppendBlank(), 0);
    ASSERT_NE(zr_PutString("TXT", text.c_str()), 0);
    ASSERT_NE(zr_PutString("BIG", text.c_str()), 0);
    EXPECT_EQ(std::string(zr_GetString("TXT")), text);  // before the record is written
  }
  ASSERT_NE(zr_Commit(), 0);
  reopen(file);  // the exclusive table's memo blocks reach the disk
  const std::vector<uint8_t> memos = readFile(path("spill.fpt"));
  // Only the part beyond the record's own 4 characters is looked for in the FPT file.
  EXPECT_TRUE(contains(memos, texts[1].substr(4)));  // all but the 4 characters in the record

  ASSERT_NE(zr_Go(2), 0);
  ASSERT_NE(zr_Delete(), 0);
  ASSERT_NE(zr_Commit(), 0);
  // Record 2 is deleted and packed away, so the old record 3 becomes record 2 and must still reach
  // its memo rest: records 1 and 2 then read texts[0] and texts[2].
  ASSERT_NE(zr_Pack(), 0);
  reopen(file);
  ASSERT_EQ(zr_RecCount(), 2);
  for (int32_t r : {1, 2}) {
    SCOPED_TRACE(r);
    const std::string& text = texts[r == 1 ? 0 : 2];
    ASSERT_NE(zr_Go(r), 0);
    EXPECT_EQ(std::string(zr_GetString("TXT")), text);
    EXPECT_EQ(std::string(zr_GetString("BIG")), text);
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineVariableFields, SpilledTextsAreScrambledUnderTheTableKey) {
  // A converted table, and a plain record that first gets the key with this change.
  for (const bool convert : {true, false}) {
    SCOPED_TRACE(convert ? "converted table" : "plain record");
    // The converted pass sets the key, encrypts the table and only then appends its record; the
    // plain pass commits its record before any key is set.
    const std::string name = convert ? "keyed" : "mixed";
    const std::string file = create(name + ".dbf");
    if (!convert) {
      ASSERT_GT(zr_AppendBlank(), 0);
      ASSERT_NE(zr_Commit(), 0);
    }
    ASSERT_EQ(zr_SetPassword("geheim"), -1);
    if (convert) {
      ASSERT_EQ(zr_DbfEncrypt(), -1);
      ASSERT_GT(zr_AppendBlank(), 0);
    }
    ASSERT_NE(zr_Go(1), 0);
    const std::string text = longText(40, 'K');
    ASSERT_NE(zr_PutString("TXT", text.c_str()), 0);
    // TXT first takes the long text, then a number, so the number replaces a spilled text in the
    // same field.
    ASSERT_NE(zr_PutDouble("TXT", 0.5), 0);  // a number record in the memo file
    ASSERT_NE(zr_PutString("BIG", text.c_str()), 0);
    EXPECT_EQ(std::string(zr_GetString("BIG")), text);
    EXPECT_DOUBLE_EQ(zr_GetDouble("TXT"), 0.5);
    ASSERT_NE(zr_Commit(), 0);
    // After the commit, the last 30 characters of the text must not stand readable in the memo
    // file.
    EXPECT_FALSE(contains(readFile(path(name + ".fpt")), text.substr(10)));
    reopen(file);
    // A reopened table needs the key set again before its scrambled values read back.
    ASSERT_EQ(zr_SetPassword("geheim"), -1);
    ASSERT_NE(zr_Go(1), 0);
    EXPECT_EQ(std::string(zr_GetString("BIG")), text);
    EXPECT_DOUBLE_EQ(zr_GetDouble("TXT"), 0.5);
    ASSERT_NE(zr_Close(), 0);
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineVariableFields, TheMemoPartsFollowATableThroughEncryptionAndBack) {
  const std::string file = create("convert.dbf");
  const std::string text = longText(40, 'Q');
  ASSERT_GT(zr_AppendBlank(), 0);
  ASSERT_NE(zr_PutString("BIG", text.c_str()), 0);
  ASSERT_NE(zr_PutDouble("TXT", 0.25), 0);  // a number record in the memo file
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_EQ(zr_SetPassword("geheim"), -1);
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_NE(zr_Go(1), 0);
    EXPECT_EQ(std::string(zr_GetString("BIG")), text);
    EXPECT_DOUBLE_EQ(zr_GetDouble("TXT"), 0.25);
  };
  ASSERT_EQ(zr_DbfEncrypt(), -1);
  check("encrypted");
  reopen(file);
  ASSERT_EQ(zr_SetPassword("geheim"), -1);
  check("encrypted, reopened");
  ASSERT_EQ(zr_DbfDecrypt(), -1);
  // After decrypting, the key is cleared, and the reads must still give the same values.
  ASSERT_EQ(zr_SetPassword(""), -1);
  check("decrypted, without the key");
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineVariableFields, ACopiedRecordKeepsItsValuesInBlocksOfItsOwn) {
  create("copy.dbf");
  const std::string text = longText(40, 'C');
  ASSERT_GT(zr_AppendBlank(), 0);
  ASSERT_NE(zr_PutString("TXT", "ABC"), 0);
  ASSERT_NE(zr_PutString("BIG", text.c_str()), 0);
  ASSERT_NE(zr_Commit(), 0);
  // The new record's number is 2; the test goes on to check that it carries record 1's values.
  ASSERT_EQ(zr_Append(), 2);
  ASSERT_NE(zr_Commit(), 0);
  EXPECT_EQ(std::string(zr_GetTrimString("TXT")), "ABC");
  EXPECT_EQ(std::string(zr_GetString("BIG")), text);
  // Changing the copy leaves the original alone.
  const std::string other = longText(30, 'a');
  // A new value in the copy's BIG must land in blocks of its own: record 1 still reads its old
  // text.
  ASSERT_NE(zr_PutString("BIG", other.c_str()), 0);
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_NE(zr_Go(1), 0);
  EXPECT_EQ(std::string(zr_GetString("BIG")), text);
  ASSERT_NE(zr_Go(2), 0);
  EXPECT_EQ(std::string(zr_GetString("BIG")), other);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineVariableFields, ExpressionsReadTheValueNotTheStoredBytes) {
  create("expr.dbf");
  ASSERT_GT(zr_AppendBlank(), 0);
  ASSERT_NE(zr_PutString("NAME", "Anna"), 0);
  ASSERT_NE(zr_PutLong("NUM", 41), 0);
  const std::string text = longText(30, 'a');
  ASSERT_NE(zr_PutString("TXT", text.c_str()), 0);
  ASSERT_NE(zr_PutString("BIG", "short"), 0);
  EXPECT_DOUBLE_EQ(zr_EvalNumeric("NUM + 1"), 42.0);
  // UPPER and LEN see the whole 30-character value of TXT, not only the 4 characters kept in the
  // record.
  EXPECT_EQ(std::string(zr_EvalString("UPPER(TXT)")), "ABCDEFGHIJKLMNOPQRSTABCDEFGHIJ");
  EXPECT_DOUBLE_EQ(zr_EvalNumeric("LEN(TXT)"), 30.0);
  EXPECT_STREQ(zr_EvalString("TRIM(BIG) + '!'"), "short!");
  EXPECT_NE(zr_EvalLogical("NUM > 40 .AND. TRIM(NAME) == 'Anna'"), 0);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineVariableFields, RefusedValuesReportAndKeepTheField) {
  create("refused.dbf");
  ASSERT_GT(zr_AppendBlank(), 0);
  ASSERT_NE(zr_PutDouble("BIG", 1.5), 0);
  ASSERT_NE(zr_PutLong("NUM", 7), 0);
  // A text into a field that holds a number is refused with 2800, and the field keeps 1.5.
  EXPECT_EQ(zr_PutString("BIG", "text"), 0);  // a text cannot replace a number
  EXPECT_TRUE(reported(2800));
  EXPECT_EQ(zr_PutLogical("NUM", 1), 0);
  // 1e12 does not fit the 4 bytes of NUM, so the put gives 0 and NUM still reads 7.
  EXPECT_EQ(zr_PutDouble("NUM", 1e12), 0);
  EXPECT_DOUBLE_EQ(zr_GetDouble("BIG"), 1.5);
  EXPECT_EQ(zr_GetLong("NUM"), 7);
}

}  // namespace
}  // namespace mxe7_test
