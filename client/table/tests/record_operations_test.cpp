// Engine-level record, field and blob operations, and the faults they must
// not have: blobs written to the field named, raw bytes patched into the
// current record only, typed replacements, caller buffers of known size,
// table definitions that stop at the first failure, and tag counts of the
// table asked rather than of the engine's current area.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "engine/mxe_engine.h"
#include "fake_connection.h"
#include "table_fixture.h"

namespace vantor_test {
namespace {

using namespace vantor;
using vcl::Variant;

// NAME is eight wide, so shorter names read back padded to eight. NOTE and EXTRA are both memos,
// which lets a blob written to the wrong memo show up.
const std::vector<FieldSpec> kFields = {{"NAME", "C", 8, 0}, {"AGE", "N", 3, 0}, {"PRICE", "N", 8, 2},
                                        {"BORN", "D", 8, 0}, {"ACTIVE", "L", 1, 0}, {"NOTE", "M", 10, 0},
                                        {"EXTRA", "M", 10, 0}};

// The NAME tag keys on UPPER(NAME), so it orders anton, Carol, Dora and finds DORA case-blind. The
// AGE tag keys on the age itself.
class RecordOperations : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    createTable("people.dbf", kFields,
                {{"Dora", "41", "12.5", "19850412", "T", "dora's note", ""},
                 {"anton", "7", "3.25", "20190101", "F", "", ""},
                 {"Carol", "33", "99.99", "19930301", "T", "", ""}},
                {{"NAME", "UPPER(NAME)"}, {"AGE", "AGE"}});
  }

  // Opens its own area straight through the engine and reads the field as stored in the file,
  // apart from any dataset buffer. Leading blanks stay, as the "  7" expected for AGE shows.
  std::string engineField(int32_t recNo, const char* field) {
    const int16_t area = zr::zr_Use(path("people.dbf").c_str(), "CHECK", ZR_OPEN_SHARED, ZR_TABLE_FOX);
    zr::zr_Go(recNo);
    const std::string value = zr::zr_GetTrimString(field);
    zr::zr_Close();
    (void)area;
    return value;
  }
};

// Only three persistent fields, in the order EXTRA, NAME, NOTE. The table itself holds NOTE before
// EXTRA. PutBlob returns the byte count written, 8 here.
TEST_F(RecordOperations, PutBlobWritesTheFieldItNamesWhateverTheFieldOrder) {
  TVantorTable table;
  table.SetDatabaseName(folder());
  table.SetTableName("people.dbf");
  // Persistent fields in an order of their own: the blob's field number is not its position here.
  table.AddField(std::make_unique<vcl::TMemoField>("EXTRA"));
  table.AddField(std::make_unique<vcl::TStringField>("NAME", 8));
  table.AddField(std::make_unique<vcl::TMemoField>("NOTE"));
  table.Open();
  table.Edit();
  EXPECT_EQ(table.PutBlob("NOTE", "new note", 8), 8);
  table.Post();
  EXPECT_EQ(table.GetMemo("NOTE"), "new note");
  EXPECT_EQ(table.GetMemo("EXTRA"), "");
  EXPECT_THROW(table.PutBlob("NOTE", "x", 1), EVantorError) << "only while editing";
}

TEST_F(RecordOperations, PutBinaryPatchesTheCurrentRecordAsStoredNow) {
  // Opened on the NAME tag, so First lands on anton, record 2.
  TVantorTable& table = openTable("people.dbf", "NAME");
  table.First();
  ASSERT_EQ(table.FieldByName("NAME").AsString(), "anton");
  // An indexed Lookup reads another record's image without moving the dataset.
  EXPECT_EQ(table.Lookup("NAME", Variant("DORA"), "AGE"), Variant(41));
  // The edit and the byte patch go to anton's record. His AGE must stay "  7" and Dora's NAME must
  // stay unchanged, despite the Lookup that just read Dora's image.
  table.Edit();
  const std::array<uint8_t, 8> bytes = {'A', 'N', 'T', 'O', 'N', ' ', ' ', ' '};
  table.PutBinary("NAME", bytes);
  table.Post();
  EXPECT_EQ(engineField(2, "NAME"), "ANTON");
  EXPECT_EQ(engineField(2, "AGE"), "  7") << "the rest of the record is its own, not Dora's";
  EXPECT_EQ(engineField(1, "NAME"), "Dora");

  std::array<uint8_t, 3> small{};
  // NAME is eight bytes, so a three-byte buffer is refused. An eight-byte buffer gets the raw
  // padded bytes, and an unknown field throws.
  EXPECT_THROW(table.GetBinary("NAME", small), EVantorError) << "a buffer shorter than the field is refused";
  std::array<uint8_t, 8> name{};
  EXPECT_EQ(table.GetBinary("NAME", name), 8);
  EXPECT_EQ(std::string(name.begin(), name.end()), "ANTON   ");
  EXPECT_THROW(table.GetBinary("NOSUCH", name), EVantorError);
  // A record buffer one byte short of RecSize is refused as well.
  std::vector<uint8_t> record(size_t(table.RecSize()) - 1);
  EXPECT_THROW(table.VantorGetRecord(record), EVantorError);
}

// A raw write of the record during an edit or insert keeps what the edit
// had changed: the edit is posted first (the new record appended, never
// written over the record the dataset stood on), and the dataset goes on
// editing the record as written.
TEST_F(RecordOperations, RawWritesKeepTheEditInProgress) {
  // The dataset's new NAME and the raw AGE bytes must both reach record 1, and the state stays
  // dsEdit between them.
  TVantorTable& table = openTable("people.dbf");
  table.First();
  table.Edit();
  table.FieldByName("NAME").SetAsString("Doris");
  const std::array<uint8_t, 3> age = {' ', '4', '2'};
  table.PutBinary("AGE", age);
  EXPECT_EQ(table.State(), vcl::TDataSetState::dsEdit);
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "Doris");
  table.Post();
  EXPECT_EQ(engineField(1, "NAME"), "Doris");
  EXPECT_EQ(engineField(1, "AGE"), " 42");

  // On an insert, the raw write goes to the new record 4, together with the name set through the
  // dataset.
  table.Append();
  table.FieldByName("NAME").SetAsString("Emil");
  table.PutBinary("AGE", age);
  table.Post();
  EXPECT_EQ(table.RecordCount(), 4);
  EXPECT_EQ(engineField(4, "NAME") + "," + engineField(4, "AGE"), "Emil, 42");

  // Record 3's image is copied. After Append and a dataset write of AGE 5, PutRecord lays the
  // whole image over the new record, so record 5 reads Carol, 33, not 5. Records 2 and 3 stay as
  // they were.
  std::vector<uint8_t> image(size_t(table.RecSize()));
  table.Go(3);
  table.VantorGetRecord(image);
  table.Append();
  table.FieldByName("AGE").SetAsInteger(5);
  table.PutRecord(image);
  table.Post();
  EXPECT_EQ(table.RecordCount(), 5);
  EXPECT_EQ(engineField(5, "NAME") + "," + engineField(5, "AGE"), "Carol, 33") << "the image went to the new record";
  EXPECT_EQ(engineField(3, "NAME") + "," + engineField(3, "AGE"), "Carol, 33");
  EXPECT_EQ(engineField(2, "NAME") + "," + engineField(2, "AGE"), "anton,  7");
}

TEST_F(RecordOperations, TypedReplacementsAndReads) {
  TVantorTable& table = openTable("people.dbf");
  table.Edit();
  // Each Replace overload writes its own type; the reads below return the same values through the
  // matching getters.
  table.Replace("NAME", "Zoe");
  table.Replace("AGE", int32_t(42));
  table.Replace("PRICE", 7.25);
  table.Replace("ACTIVE", false);
  table.ReplaceJulian("BORN", 2451545);  // 1 January 2000
  table.ReplaceMemo("NOTE", "memo text");
  table.Post();
  // GetString keeps the padding up to the field width of eight; false reads back as 0.
  EXPECT_EQ(table.GetString("NAME"), "Zoe     ") << "a character field padded to its size";
  EXPECT_EQ(table.GetInteger("AGE"), 42);
  EXPECT_EQ(table.GetDouble("PRICE"), 7.25);
  EXPECT_EQ(table.GetLogical("ACTIVE"), 0);
  EXPECT_EQ(table.GetDateJulian("BORN"), 2451545);
  EXPECT_EQ(table.GetMemo("NOTE"), "memo text");

  // In speed mode, Replace writes record 2 without an Edit, and Commit makes the change visible to
  // the reads that follow.
  table.SetSpeedMode(true);
  table.Go(2);
  table.Replace("NAME", 'Q');
  table.Commit();
  EXPECT_EQ(table.GetTrimString("NAME"), "Q");
  EXPECT_EQ(table.GetLong("AGE"), 7);
  EXPECT_STREQ(table.GetStringEx("NAME"), "Q       ");
  // The evaluators run against the current record 2: age 7, so AGE < 10 is true and AGE * 2 is 14.
  // EvalTest gives the same result for the NAME field and a string literal, and 0 for an
  // incomplete expression.
  EXPECT_TRUE(table.EvalLogical("AGE < 10"));
  EXPECT_EQ(table.EvalNumeric("AGE * 2"), 14.0);
  EXPECT_EQ(table.EvalTest("NAME"), table.EvalTest("\"x\""));
  EXPECT_EQ(table.EvalTest("NOSUCHFIELD + "), 0);
  table.SetSpeedMode(false);

  const std::string picture = path("memo.txt").string();
  // The file's bytes are loaded into the EXTRA memo unchanged, and GetBlob returns them as
  // written.
  std::ofstream(picture, std::ios::binary) << "loaded from a file";
  table.Edit();
  table.ReplaceFromFile("EXTRA", picture);
  table.Post();
  EXPECT_EQ(table.GetBlob("EXTRA"), "loaded from a file");
}

TEST_F(RecordOperations, TableDefinitionsStopAtTheFirstFailure) {
  TVantorTable table;
  table.SetDatabaseName(folder());
  // CreateField is refused until CreateNew starts a definition. During the definition, WorkArea is
  // negative.
  EXPECT_THROW(table.CreateField("NAME", "C", 5, 0), EVantorError);
  EXPECT_EQ(table.ErrorMsg(), "Must call CreateNew before CreateField");
  ASSERT_TRUE(table.CreateNew("fresh.dbf", ZR_TABLE_FOX, 2));
  EXPECT_LT(table.WorkArea(), 0);
  // A name starting with a digit is refused, and so is an empty type. The type is checked before
  // the zero length.
  EXPECT_THROW(table.CreateField("1ST", "C", 5, 0), EVantorError);
  EXPECT_THROW(table.CreateField("NAME", "", 0, 0), EVantorError);
  EXPECT_EQ(table.ErrorMsg(), "Invalid field type") << "the type is looked at before the length";
  table.CreateField("NAME", "C", 5, 0);
  table.CreateField("QTY", "N", 4, 0);
  // CreateExec builds the file and closes it again: WorkArea returns to 0 and no area named FRESH
  // stays open.
  EXPECT_TRUE(table.CreateExec());
  EXPECT_EQ(table.WorkArea(), 0);
  EXPECT_EQ(zr::zr_WorkArea("FRESH"), 0) << "the new table is closed again";
  EXPECT_TRUE(std::filesystem::exists(path("fresh.dbf")));

  TVantorTable& people = openTable("people.dbf");
  const std::string nowhere = path("missing/struct.dbf").string();
  // The target folder does not exist: the copy throws, leaves no file and keeps people open on
  // Dora.
  EXPECT_THROW(people.CopyStructureExtended(nowhere), EVantorError) << "a structure table that cannot be made";
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  EXPECT_TRUE(people.Active());
  EXPECT_EQ(people.FieldByName("NAME").AsString(), "Dora");

  // The structure table is missing, and the error message names it by its full path.
  EXPECT_THROW(people.CreateFrom(path("copy.dbf").string(), path("nostruct.dbf").string(), 2), EVantorError);
  EXPECT_EQ(people.ErrorMsg(), "Table, file or directory does not exist.\rFile: " + path("nostruct.dbf").string());

  // The folder does not exist, so CreateTable fails. The new table keeps WorkArea 0, while people
  // stays open and still moves to its next record.
  TVantorTable unmade;
  unmade.SetDatabaseName(path("missing").string() + "/");
  unmade.SetTableName("never.dbf");
  unmade.FieldDefs().Add("NAME", vcl::TFieldType::ftString, 4);
  EXPECT_THROW(unmade.CreateTable(), EVantorError);
  EXPECT_EQ(unmade.WorkArea(), 0);
  EXPECT_TRUE(people.Active()) << "a failed create leaves other tables open";
  people.Next();
  EXPECT_EQ(people.FieldByName("NAME").AsString(), "anton");
}

TEST_F(RecordOperations, TagCountAndTagInfoDescribeTheirOwnTable) {
  createTable("other.dbf", kFields, {{"x", "1", "1", "20000101", "T", "", ""}},
              {{"A", "NAME"}, {"B", "AGE"}, {"C", "PRICE"}});
  // people is opened on AGE, and other, opened second, has three tags of its own. Every query
  // below must answer for people even while other's area is the current one.
  TVantorTable& people = openTable("people.dbf", "AGE");
  TVantorTable& other = openTable("other.dbf");
  other.First();  // the engine's current area is now the other table's
  EXPECT_EQ(people.TagCount(), 2);
  const TTagStructure* tags = people.TagInfo();
  ASSERT_NE(tags, nullptr);
  // Entries follow tag order, NAME then AGE. AGE is marked active because people was opened on it.
  ASSERT_EQ(tags->_TagCount, 2);
  EXPECT_EQ(tags->entries[0].cpTagName, "NAME");
  EXPECT_EQ(tags->entries[1].cpKeyExpr, "AGE");
  EXPECT_TRUE(tags->entries[1].bActive);
  EXPECT_EQ(other.TagCount(), 3);
  // Tag numbers start at 1, so tag 2 is AGE. Calling SetOrder(1) twice returns the same value both
  // times, and afterwards NAME is the current order, giving anton first.
  EXPECT_EQ(people.TagName(2), "AGE");
  EXPECT_EQ(people.TagArea("NAME"), 1);
  EXPECT_EQ(people.IndexKeyField(), "AGE");
  EXPECT_EQ(people.SetOrder(1), people.SetOrder(1));
  EXPECT_EQ(people.IndexName(), "NAME");
  people.First();
  EXPECT_EQ(people.FieldByName("NAME").AsString(), "anton");
}

TEST_F(RecordOperations, IndexFilesOpenCloseAndDeleteByNameInAnyCase) {
  TVantorTable table;
  table.SetDatabaseName(folder());
  table.SetTableName("people.dbf");
  table.SetExclusive(true);
  table.Open();
  // The file name is checked before the expression, and an incomplete expression is refused with
  // its own text quoted.
  EXPECT_THROW(table.Index("", "AGE", 0, false, ""), EVantorError);
  EXPECT_EQ(table.ErrorMsg(), "Missing Parameter to Index Method: Index File Name");
  const std::string file = path("age.idx").string();
  EXPECT_THROW(table.Index(file, "AGE +", 0, false, ""), EVantorError);
  EXPECT_EQ(table.ErrorMsg(), "Invalid index expression [AGE +]");
  int16_t made = 0;
  // The new .idx becomes the current order at once: age 7 (anton) comes first. Closing the file
  // returns the table to record order.
  ASSERT_NO_THROW(made = table.Index(file, "AGE", 0, false, ""));
  ASSERT_GT(made, 0);
  EXPECT_EQ(table.IndexName(), file);
  table.First();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "anton");
  ASSERT_NO_THROW(table.CloseIndexFile(file));
  table.First();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "Dora") << "natural order again";
  // The engine numbers an order opened again after a close past its order count: open afresh.
  table.Close();
  table.Open();
  // The file was made as age.idx; opening it as AGE.IDX must still find it. DeleteIndex under that
  // spelling removes the file.
  EXPECT_GT(table.IndexOpen(path("AGE.IDX").string()), 0) << "the file's own name differs in case";
  table.First();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "anton") << "an .idx file becomes the current order";
  table.DeleteIndex(path("AGE.IDX").string());
  EXPECT_FALSE(std::filesystem::exists(file));
  table.Close();
  table.SetExclusive(false);
  table.Open();
  // Once the table is reopened shared, deleting its .cdx is refused with the exclusive-mode
  // message.
  EXPECT_THROW(table.DeleteIndex(path("people.cdx").string()), EVantorError);
  EXPECT_EQ(table.ErrorMsg(), "Table must be opened in Exclusive mode to perform this operation");
}

TEST(RecordOperationsOnAServer, TagCountAsksTheServerForItsOrders) {
  FakeConnection connection;
  TVantorTable table;
  table.SetVantorConnection(&connection);
  table.SetAccessMethod(TAccessMethod::amServer);
  table.SetDatabaseName("SALES");
  table.SetTableName("orders.dbf");
  table.Open();
  // The calls made by Open are cleared, so only the two requests sent for TagCount remain.
  connection.calls.clear();
  table.TagCount();
  EXPECT_EQ(connection.calls, (std::vector<std::string>{"vn_Select", "vn_SysProp"}));
}

}  // namespace
}  // namespace vantor_test
