// The table component in server mode: the same scenario run once on local
// tables and once through a TVantorConnection against the stand-in server
// program, which serves copies of the same tables through its own engine.
// What the dataset shows, and the tables it leaves behind, must not differ.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/mxe_engine.h"
#include "server_fixture.h"

namespace vantor_test {
namespace {

using namespace vantor;
using vcl::TLocateOption;
using vcl::Variant;

namespace fs = std::filesystem;

const std::vector<FieldSpec> kNotes = {{"TITLE", "C", 10, 0}, {"NOTE", "M", 10, 0}};
const std::vector<std::vector<std::string>> kNotesRows = {{"first", "a short note"}, {"second", ""}};

class ServerModeTest : public ServerTableTest {
 protected:
  void SetUp() override {
    ServerTableTest::SetUp();
    createTable("people.dbf", kPeople, kPeopleRows, {{"NAME", "UPPER(NAME)"}, {"AGE", "AGE"}});
    createTable("notes.dbf", kNotes, kNotesRows);
    fs::create_directory(path("pristine"));
    for (const char* file : {"people.dbf", "people.cdx"}) fs::copy_file(path(file), path("pristine") / file);
    startServer();
  }
};

// Opening, moving both ways, orders, seeks and locates.
Transcript browse(TVantorTable& table) {
  Transcript t;
  t.push_back("active " + std::to_string(table.Active()) + " area>0 " + std::to_string(table.WorkArea() > 0));
  for (int i = 0; i < table.FieldCount(); ++i)
    t.push_back(table.Fields(i)->FieldName() + " " + std::to_string(int(table.Fields(i)->DataType())) + " " +
                std::to_string(table.FieldOffset(table.Fields(i)->FieldName())));
  t.push_back("count " + std::to_string(table.RecordCount()));
  t.push_back(names(table));
  t.push_back(names(table, true));
  table.First();
  t.push_back(at(table));
  table.MoveBy(3);
  t.push_back(at(table));
  table.MoveBy(-2);
  t.push_back(at(table));
  table.Last();
  table.Next();
  t.push_back("eof " + std::to_string(table.Eof()) + " " + at(table));
  table.First();
  table.Prior();
  t.push_back("bof " + std::to_string(table.Bof()) + " " + at(table));
  table.Go(4);
  t.push_back(at(table));

  table.SetIndexName("NAME");
  t.push_back("by name " + names(table));
  t.push_back("seek CAROL " + std::to_string(table.Seek("CAROL")) + " " + at(table));
  t.push_back("seek ZACK " + std::to_string(table.Seek("ZACK")) + " " + at(table));
  table.SetIndexName("AGE");
  t.push_back("by age " + names(table) + " back " + names(table, true));
  t.push_back("order " + std::to_string(table.IndexOrd()) + " key " + table.IndexKey());
  vcl::TStringList tags;
  table.GetIndexNames(tags);
  for (const std::string& tag : tags.Items()) t.push_back("tag " + tag);
  table.SetIndexName("");
  t.push_back("natural " + names(table));

  table.First();
  t.push_back("locate carol " +
              std::to_string(table.Locate("NAME", Variant("carol"), {TLocateOption::loCaseInsensitive})) + " " +
              at(table));
  t.push_back("locate Em " + std::to_string(table.Locate("NAME", Variant("Em"), {TLocateOption::loPartialKey})) +
              " " + at(table));
  t.push_back("locate Car " + std::to_string(table.Locate("NAME", Variant("Car"), {})) + " " + at(table));
  t.push_back("locate price;active " +
              std::to_string(table.Locate("PRICE;ACTIVE", Variant::FromArray({Variant(12.5), Variant(true)}), {})) +
              " " + at(table));
  t.push_back("lookup " + table.Lookup("NAME", Variant("Bert"), "AGE").AsString());
  return t;
}

// Editing, appending, inserting, deleting and the record locks.
Transcript change(TVantorTable& table) {
  Transcript t;
  table.First();
  table.MoveBy(1);
  table.Edit();
  table.FieldByName("AGE").SetAsInteger(8);
  table.FieldByName("NAME").SetAsString("Anton");
  table.Post();
  t.push_back("edited " + at(table));

  table.Append();
  table.FieldByName("NAME").SetAsString("Fritz");
  table.FieldByName("AGE").SetAsInteger(19);
  table.FieldByName("BORN").SetAsString("03/04/2007");
  table.FieldByName("ACTIVE").SetAsBoolean(true);
  table.Post();
  t.push_back("appended " + at(table) + " count " + std::to_string(table.RecordCount()));

  table.First();
  table.Insert();
  table.FieldByName("NAME").SetAsString("Nobody");
  table.Cancel();
  t.push_back("cancelled " + at(table) + " count " + std::to_string(table.RecCount()));

  table.Go(3);
  table.Delete();
  t.push_back("after delete " + at(table));
  table.Go(3);
  t.push_back("deleted " + std::to_string(table.Deleted()));
  table.Recall();
  t.push_back("recalled " + std::to_string(table.Deleted()));
  table.Go(4);
  table.VantorDelete();
  t.push_back("deleted 4 " + std::to_string(table.Deleted()));

  t.push_back("rlock 2 " + std::to_string(table.RLock(2)));
  t.push_back("locked 2 " + std::to_string(table.Locked(2)) + " count " + std::to_string(table.LockCount()));
  table.Unlock(2);
  t.push_back("unlocked 2 " + std::to_string(table.Locked(2)) + " count " + std::to_string(table.LockCount()));
  t.push_back("flock " + std::to_string(table.FLock()));
  table.Unlock(0);

  t.push_back(names(table));
  table.Close();
  t.push_back("closed area " + std::to_string(table.WorkArea()));
  return t;
}

// Memo fields as blobs: read, written through the blob calls and through
// the dataset's field.
Transcript blobs(TVantorTable& table) {
  Transcript t;
  table.First();
  t.push_back("length " + std::to_string(table.GetBlobLength("NOTE")) + " blob " + table.GetBlob("NOTE"));
  t.push_back("field " + table.FieldByName("NOTE").AsString());
  std::vector<uint8_t> small(4);
  try {
    table.GetBlob("NOTE", small);
    t.push_back("a short buffer was filled");
  } catch (const EVantorError& e) {
    t.push_back(std::string("refused: ") + e.what());
  }
  const std::string longer(3000, 'x');
  table.Next();
  t.push_back("empty " + std::to_string(table.GetBlobLength("NOTE")));
  table.Edit();
  table.PutBlob("NOTE", longer.data(), int32_t(longer.size()));
  table.Post();
  table.Refresh();
  t.push_back("read back " + std::to_string(table.GetBlob("NOTE") == longer));
  table.First();
  table.Edit();
  table.FieldByName("NOTE").SetAsString("changed through the field");
  table.Post();
  table.Refresh();
  t.push_back("field now " + table.FieldByName("NOTE").AsString());
  table.Close();
  return t;
}

// The local run goes first, then the same scenario on the server's copy of people.dbf. Both start
// from the rows made in SetUp, because the server serves its own copies and the local run changes
// only the test's folder.
TEST_F(ServerModeTest, BrowsingAServerTableShowsWhatTheLocalTableShows) {
  const Transcript local = browse(localTable("people.dbf"));
  const Transcript served = browse(serverTable("people.dbf"));
  EXPECT_EQ(served, local);
  // The local run itself is checked by the local scenarios; a few anchors
  // make sure both runs did not fail alike.
  ASSERT_GE(local.size(), 4u);
  EXPECT_EQ(local[0], "active 1 area>0 1");
  // Index 7 is the first names() line. Index 0 is the "active" line, and the five fields (NAME,
  // AGE, PRICE, BORN, ACTIVE) take indexes 1 to 5. The count line takes 6. The string therefore
  // shows natural record order with no tag set.
  EXPECT_EQ(local[7], "Dora,anton,Carol,Bert,Emil,");
}

// change() edits, appends, deletes and closes, so each side is left with its own altered
// people.dbf. Those two files are compared record by record afterwards.
TEST_F(ServerModeTest, ChangesThroughTheServerLeaveTheSameTableBehind) {
  const Transcript local = change(localTable("people.dbf"));
  const Transcript served = change(serverTable("people.dbf"));
  EXPECT_EQ(served, local);
  // First and then MoveBy(1) in natural order land on record 2, which starts as "anton". The edit
  // writes AGE 8 and NAME "Anton", and the other three fields keep their made values.
  EXPECT_EQ(local.front(), "edited 2:Anton|8|3.25|01/01/2019|False");
  // The server's copy in served_ is compared with the local file in the test's folder, after each
  // run has made its changes.
  EXPECT_EQ(contents(served_ / "people.dbf"), contents(path("people.dbf")));
}

// The notes table's first memo is 12 bytes, "a short note". The second memo starts empty and is
// filled with 3000 bytes. The first is then rewritten through the field.
TEST_F(ServerModeTest, BlobsAndMemosTravelWhole) {
  const Transcript local = blobs(localTable("notes.dbf"));
  const Transcript served = blobs(serverTable("notes.dbf"));
  EXPECT_EQ(served, local);
  EXPECT_EQ(local.front(), "length 12 blob a short note");
  // NOTE is named so that memo text is compared in place of block numbers. The long write may land
  // in different blocks on the two sides.
  EXPECT_EQ(contents(served_ / "notes.dbf", "NOTE"), contents(path("notes.dbf"), "NOTE"));
}

// The table is moved from connection_ to a connection that lives only in the inner block. This
// checks two things: re-linking removes the table from its old connection's DataSets, and
// destroying a connection leaves its tables with a null connection.
TEST_F(ServerModeTest, ClosingTheConnectionLetsGoOfItsTables) {
  TVantorTable& table = serverTable("people.dbf");
  ASSERT_EQ(connection_.DataSets().size(), 1u);
  EXPECT_EQ(connection_.DataSets()[0], &table);
  {
    TVantorConnection passing;
    // The table is closed before it changes connection, so no server work area is open while it is
    // linked elsewhere.
    table.Close();
    table.SetVantorConnection(&passing);
    EXPECT_TRUE(connection_.DataSets().empty());
  }
  EXPECT_EQ(table.VantorConnection(), nullptr) << "the connection unlinked the table when it went";
}

// The server reads a block of records ahead of the one the dataset shows, so
// its cursor stands elsewhere after every fetch: each operation on the
// current record must place it first. Each case runs after First().
TEST_F(ServerModeTest, OperationsOnTheCurrentRecordActOnTheOneShown) {
  // Each case has a label for the trace, an action on a table already moved to First(), and the
  // text that action must return on both sides.
  struct Case {
    const char* name;
    std::function<std::string(TVantorTable&)> run;
    std::string expected;
  };
  const Case cases[] = {
      {"delete",
       [](TVantorTable& t) {
         t.Delete();
         std::string marks;
         // Records 1 to 5 are visited by number, giving one mark per record. The expected "*...."
         // means only record 1, the one shown after First(), was deleted.
         for (int32_t r = 1; r <= 5; ++r) {
           t.Go(r);
           marks += t.Deleted() ? "*" : ".";
         }
         return marks;
       },
       "*...."},
      {"order record number",
       [](TVantorTable& t) {
         // Under the AGE tag, First() must report ordinal 1 from the record shown, not from
         // wherever the server's read-ahead left its cursor.
         t.SetIndexName("AGE");
         t.First();
         return std::to_string(t.OrderRecNo());
       },
       "1"},
      {"record image",
       [](TVantorTable& t) {
         t.Next();
         std::vector<uint8_t> image(size_t(t.RecSize()));
         t.VantorGetRecord(image);
         // Byte 0 of the image is the deletion mark, so bytes 1 to 5 are the start of NAME. After
         // Next() from record 1, that is record 2's "anton".
         return std::string(image.begin() + 1, image.begin() + 6);
       },
       "anton"},
      {"locate", [](TVantorTable& t) { return std::to_string(t.VantorLocate("AGE>30", false, false)); }, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs once locally and once through the server. Both traces name the failing case
    // and side.
    for (const bool onServer : {false, true}) {
      SCOPED_TRACE(onServer ? "server" : "local");
      // Every case starts from the table as it was made.
      const fs::path folder = onServer ? served_ : path("");
      // The pristine copies are written over both files so that an earlier case's deletion or tag
      // change does not carry into this one. The server's copy is replaced in served_ directly.
      for (const char* file : {"people.dbf", "people.cdx"})
        fs::copy_file(path("pristine") / file, folder / file,
                      fs::copy_options::overwrite_existing);
      TVantorTable& table = onServer ? serverTable("people.dbf") : localTable("people.dbf");
      table.First();
      EXPECT_EQ(c.run(table), c.expected);
      // The table is closed here so that the next iteration's copy overwrites files this table no
      // longer has open.
      table.Close();
    }
  }
}

// The same component is reopened exclusively over the same connection. The test expects the
// earlier open to be gone, and it expects all five people rows.
TEST_F(ServerModeTest, ClosingAServerTableReleasesItsWorkArea) {
  TVantorTable& table = serverTable("people.dbf");
  table.Close();
  table.SetExclusive(true);
  table.Open();
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.RecordCount(), 5);
}

// The server gives every open a work area and an alias of its own, so two
// components over one table of one connection each keep their own order and
// position, and a change through one shows through the other.
TEST_F(ServerModeTest, TwoComponentsOverOneServerTableKeepTheirOwnPlaces) {
  TVantorTable& natural = serverTable("people.dbf");
  // The second component over the same file opens with the NAME tag as its order. Its work area
  // must differ from the first one's.
  TVantorTable& byName = serverTable("people.dbf", "NAME");
  ASSERT_TRUE(byName.Active()) << byName.ErrorMsg();
  EXPECT_NE(natural.WorkArea(), byName.WorkArea());
  natural.First();
  // The two components are moved to opposite ends before reading. Each one's position and order
  // must stay its own.
  byName.Last();
  // NAME's key is UPPER(NAME), so "anton" sorts first despite its lowercase letter.
  EXPECT_EQ(names(byName), "anton,Bert,Carol,Dora,Emil,");
  EXPECT_EQ(natural.FieldByName("NAME").AsString(), "Dora");
  natural.Edit();
  natural.FieldByName("NAME").SetAsString("Alma");
  natural.Post();
  // The edit went through the other component. Refresh makes byName reread, so the renamed Dora,
  // now "Alma", moves to the front of the name order.
  byName.Refresh();
  EXPECT_EQ(names(byName), "Alma,anton,Bert,Carol,Emil,");
  EXPECT_EQ(names(natural), "Alma,anton,Carol,Bert,Emil,");
}

}  // namespace
}  // namespace vantor_test
