// Memos through blob streams, the master-detail link, and tables that an
// independent program (python3-dbf) made, read back by python3-dbfread.
#include <gtest/gtest.h>

#include "engine/mxe_engine.h"
#include "table_fixture.h"
#include "vcl/data_link.h"

namespace vantor_test {
namespace {

using namespace vantor;
using vcl::Variant;

class TableLinks : public TableTest {
 protected:
  // The loop runs from First to Eof and leaves the table at Eof; on a linked detail it collects
  // only the records that the master's key lets through.
  std::vector<std::string> column(TVantorTable& table, const char* field) {
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next()) values.push_back(table.FieldByName(field).AsString());
    return values;
  }
};

TEST_F(TableLinks, MemosAreWrittenThroughBlobStreamsAndStoredAtThePost) {
  // The second row's memo text is empty, and its NOTES field then reads as null.
  createTable("notes.dbf", {{"NAME", "C", 10, 0}, {"NOTES", "M", 10, 0}},
              {{"first", "old text"}, {"second", ""}});
  TVantorTable& table = openTable("notes.dbf");
  vcl::TField& notes = table.FieldByName("NOTES");
  EXPECT_EQ(notes.AsString(), "old text");
  table.Next();
  EXPECT_TRUE(notes.IsNull());
  EXPECT_EQ(notes.AsString(), "");

  // The write stream needs the table in edit state; the inner block ends the stream's life before
  // the checks that follow.
  table.Edit();
  {
    std::unique_ptr<vcl::TBlobStream> stream = table.CreateBlobStream(&notes, vcl::TBlobStreamMode::bmWrite);
    stream->WriteText("Gr\xFC\xDF" "e,\r\nzweite Zeile");
    stream->Finish();
  }
  EXPECT_FALSE(notes.IsNull());
  // A second work area on the same file, opened shared, shows what the engine holds while the
  // component is still editing.
  const int16_t other = zr::zr_Use(path("notes.dbf").c_str(), "OTHER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  zr::zr_Go(2);
  char* before = zr::zr_GetMemo("NOTES", 0);
  EXPECT_STREQ(before, "") << "nothing reaches the engine before the post";
  // The memo text comes from the engine's own allocation and is given back through zr_MemDealloc.
  zr::zr_MemDealloc(before);
  table.Post();
  EXPECT_EQ(notes.AsString(), "Gr\xFC\xDF" "e,\r\nzweite Zeile");

  table.First();
  table.Edit();
  // A 2000-byte memo is set and then cancelled; the first record must keep its stored text.
  notes.SetAsString(std::string(2000, 'x'));
  table.Cancel();
  EXPECT_EQ(notes.AsString(), "old text") << "a cancelled memo is not stored";
  EXPECT_THROW(notes.SetAsString("browse"), EVantorError) << "outside an edit a written memo could never be posted";
  // The second area is made current before zr_Close, so that area is the one closed.
  zr::zr_Select(other);
  zr::zr_Close();
  table.Close();

  // dbfread decodes with cp1252 and the script writes the same encoding back, so the comparison
  // checks the exact bytes the component stored, CR LF included.
  const std::string read = runPython(
      "import sys, dbfread\n"
      "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
      "    sys.stdout.buffer.write((r['NAME'] + '|' + (r['NOTES'] or '') + '\\n').encode('cp1252'))\n",
      path("notes.dbf").string());
  EXPECT_EQ(read, "first|old text\nsecond|Gr\xFC\xDF" "e,\r\nzweite Zeile\n");
}

TEST_F(TableLinks, DetailFollowsItsMasterWithPaddedNumericKeys) {
  // In natural order the master IDs are 42, 7 and 99; orders holds two records for 42, two for 7
  // and one for 99, and notes has none for 99.
  createTable("cust.dbf", {{"ID", "N", 6, 0}, {"NAME", "C", 10, 0}}, {{"42", "Ada"}, {"7", "Bob"}, {"99", "Cy"}});
  // One detail keys STR(CUSTID,6): blanks before the digits; the other a
  // character field holding the digits with leading zeros.
  createTable("orders.dbf", {{"CUSTID", "N", 6, 0}, {"ITEM", "C", 10, 0}},
              {{"7", "b1"}, {"42", "a1"}, {"42", "a2"}, {"99", "c1"}, {"7", "b2"}}, {{"CUST", "STR(CUSTID,6)"}});
  createTable("notes.dbf", {{"CUSTNO", "C", 6, 0}, {"TEXT", "C", 10, 0}},
              {{"000042", "n-ada"}, {"000007", "n-bob"}}, {{"CUSTNO", "CUSTNO"}});
  TVantorTable& master = openTable("cust.dbf");
  TVantorTable& orders = openTable("orders.dbf", "CUST");
  TVantorTable& notes = openTable("notes.dbf", "CUSTNO");
  vcl::TDataSource source;
  source.SetDataSet(&master);
  for (TVantorTable* detail : {&orders, &notes}) {
    // Each detail links on the master's numeric ID and matches it against the tag it was opened
    // with, CUST or CUSTNO.
    detail->SetMasterFields("ID");
    detail->SetMasterSource(&source);
  }
  // With the master on 42, orders shows a1 and a2 in tag order, and notes shows its single 000042
  // record.
  EXPECT_EQ(column(orders, "ITEM"), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(column(notes, "TEXT"), (std::vector<std::string>{"n-ada"}));
  master.Next();
  EXPECT_EQ(column(orders, "ITEM"), (std::vector<std::string>{"b1", "b2"}));
  EXPECT_EQ(column(notes, "TEXT"), (std::vector<std::string>{"n-bob"}));
  master.Next();
  // With the master on 99, no note carries 000099, so the notes detail is empty.
  EXPECT_EQ(column(notes, "TEXT"), (std::vector<std::string>{}));

  orders.Append();
  // Append on a linked detail fills CUSTID from the master's current ID.
  EXPECT_EQ(orders.FieldByName("CUSTID").AsInteger(), 99) << "a new detail record takes the master's key";
  orders.FieldByName("ITEM").SetAsString("c2");
  orders.Post();
  EXPECT_EQ(column(orders, "ITEM"), (std::vector<std::string>{"c1", "c2"}));

  // The source that links the master back to its detail is static so that it outlives the lambda;
  // setting it must be refused with EVantorError.
  EXPECT_THROW(master.SetMasterSource([&] {
                 static vcl::TDataSource back;
                 back.SetDataSet(&orders);
                 return &back;
               }()),
               EVantorError)
      << "a master that follows its own detail would never settle";

  master.Close();
  // Six records: the five created plus the c2 posted above.
  EXPECT_EQ(column(orders, "ITEM").size(), 6u) << "without its master the detail shows every record";
  master.Open();
  EXPECT_EQ(column(orders, "ITEM"), (std::vector<std::string>{"a1", "a2"})) << "the same key is set again";
}

TEST_F(TableLinks, TablesMadeByPythonDbfAreReadAndWrittenBack) {
  struct Kind {
    const char* dbfType;
    uint8_t version;  // 0x30 tables keep 4-byte binary memo references
  };
  // One kind is listed; the vfp table is expected to start with the byte 0x30.
  for (const Kind& kind : {Kind{"vfp", 0x30}}) {
    SCOPED_TRACE(kind.dbfType);
    const std::string file = std::string(kind.dbfType) + ".dbf";
    const std::string made = runPython(
        std::string("import sys, datetime, dbf\n"
                    "t = dbf.Table(sys.argv[1], 'NAME C(10); QTY N(6,2); DAY D; OK L; MEMO M', dbf_type='") +
            kind.dbfType +
            "', codepage='cp1252')\n"
            "t.open(dbf.READ_WRITE)\n"
            "t.append(('Zoe', 1.5, datetime.date(2026, 4, 3), True, 'memo one'))\n"
            "t.append(('Al', -2.25, None, False, ''))\n"
            "t.close()\n"
            "print(open(sys.argv[1], 'rb').read(1)[0])\n",
        path(file).string());
    // The script prints the first byte as a decimal number, so kind.version is compared in its
    // decimal text form.
    ASSERT_EQ(made, std::to_string(kind.version) + "\n");
    // The engine builds the compound index of the table.
    ASSERT_GT(zr::zr_Use(path(file).c_str(), "INDEXING", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    ASSERT_GT(zr::zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    zr::zr_Close();

    TVantorTable& table = openTable(file, "NAME");
    EXPECT_EQ(table.GetTableType(), TVantorTableType::ttZRFOX);
    table.First();
    // In NAME order Al comes before Zoe; Al's missing date reads as null and the empty memo as "".
    EXPECT_EQ(recordText(table), "Al|-2.25|<null>|False|");
    table.Next();
    EXPECT_EQ(recordText(table), "Zoe|1.5|04/03/2026|True|memo one");
    table.Edit();
    // A memo longer than the stored one is followed by a short one on the other record, so both a
    // growing and a shrinking memo are read back by dbfread.
    table.FieldByName("MEMO").SetAsString("rewritten memo, longer than before: " + std::string(100, '.'));
    table.FieldByName("QTY").SetAsFloat(123.45);
    table.Post();
    table.First();
    table.Edit();
    table.FieldByName("MEMO").SetAsString("new");
    table.Post();
    table.Close();

    const std::string read = runPython(
        "import sys, dbfread\n"
        "for r in dbfread.DBF(sys.argv[1]):\n"
        "    print(r['NAME'], r['QTY'], r['DAY'], r['OK'], r['MEMO'])\n",
        path(file).string());
    // dbfread lists records in natural order, so Zoe comes first here although the component read
    // Al first.
    EXPECT_EQ(read, "Zoe 123.45 2026-04-03 True rewritten memo, longer than before: " + std::string(100, '.') +
                        "\nAl -2.25 None False new\n");
  }
}

}  // namespace
}  // namespace vantor_test
