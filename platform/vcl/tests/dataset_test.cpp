// The dataset base over a small in-memory kind: the buffer ring as links of
// several buffers see it, editing with its events and error actions,
// calculated fields, bookmarks, and the master link's notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_dataset.h"
#include "vcl/data_link.h"

namespace vcl_test {
namespace {

using namespace vcl;

// A link that records what it saw, with a window of several buffers.
class RecordingLink : public TDataLink {
 public:
  // The notice names in the order they came; the tests compare the whole list, so the order
  // matters.
  std::vector<std::string> events;
  // The running sum of the distances passed to DataSetScrolled.
  int scrolled = 0;

 protected:
  void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
  void DataSetScrolled(int distance) override {
    scrolled += distance;
    events.push_back("scrolled");
  }
  void DataSetChanged() override { events.push_back("changed"); }
  // A null field means the whole record changed; otherwise the entry names the field, as in "field
  // NAME".
  void RecordChanged(TField* field) override { events.push_back(field ? "field " + field->FieldName() : "record"); }
  void EditingChanged() override { events.push_back(Editing() ? "editing" : "browsing"); }
};

// Each test starts on the first of ten rows, NAME "N1" to "N10" and QTY 1 to 10.
class DataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data.AddColumn("NAME", TFieldType::ftString, 10);
    data.AddColumn("QTY", TFieldType::ftInteger);
    data.Open();
    for (int i = 1; i <= 10; ++i) {
      data.Append();
      data.FieldByName("NAME").SetAsString("N" + std::to_string(i));
      data.FieldByName("QTY").SetAsInteger(i);
      data.Post();
    }
    // The appends leave the dataset on the last row, so the fixture goes back to QTY 1.
    data.First();
  }

  // Walks from First until Eof; afterwards the dataset stays on the last record with Eof set.
  std::vector<int64_t> scanForward() {
    std::vector<int64_t> seen;
    for (data.First(); !data.Eof(); data.Next()) seen.push_back(data.FieldByName("QTY").AsInteger());
    return seen;
  }

  MemoryDataSet data;
};

TEST_F(DataSetTest, NavigatesBothWaysThroughAWindowOfBuffers) {
  TDataSource source;
  source.SetDataSet(&data);
  RecordingLink link;
  link.SetDataSource(&source);
  // The link's window of 4 buffers becomes the dataset's buffer count, as the next line checks.
  link.SetBufferCount(4);
  EXPECT_EQ(data.BufferCount(), 4);

  EXPECT_EQ(scanForward(), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 10) << "Next at the end stays on the last record";
  // After a forward scan of 10 records through a window of 4, the last record sits in the window's
  // last slot.
  EXPECT_EQ(link.ActiveRecord(), 3);

  std::vector<int64_t> backwards;
  for (data.Last(); !data.Bof(); data.Prior()) backwards.push_back(data.FieldByName("QTY").AsInteger());
  EXPECT_EQ(backwards, (std::vector<int64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

  data.First();
  // MoveBy returns the distance it actually moved: 6 from record 1 lands on 7, and -100 from 7 can
  // move only 6, back to record 1, setting Bof.
  EXPECT_EQ(data.MoveBy(6), 6);
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 7);
  EXPECT_EQ(data.MoveBy(-100), -6);
  EXPECT_TRUE(data.Bof());
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 1);
  // Every active record lies in the link's window.
  for (data.First(); !data.Eof(); data.Next()) {
    ASSERT_GE(link.ActiveRecord(), 0);
    ASSERT_LT(link.ActiveRecord(), 4);
  }
  // The loop before this left the dataset on record 10.
  link.SetBufferCount(2);
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 10) << "shrinking the ring keeps the active record";
}

TEST_F(DataSetTest, EditingRunsItsEventsAndKeepsRowsRight) {
  std::vector<std::string> events;
  // Each handler keeps its own name by value and adds it to the shared events list.
  auto log = [&](const char* name) { return [&events, name](TDataSet&) { events.push_back(name); }; };
  data.BeforeInsert = log("BeforeInsert");
  data.AfterInsert = log("AfterInsert");
  // Runs between BeforeInsert and AfterInsert and sets a default on the new record: QTY 99, while
  // NAME stays null.
  data.OnNewRecord = [&](TDataSet& ds) {
    events.push_back("OnNewRecord");
    ds.FieldByName("QTY").SetAsInteger(99);
  };
  data.BeforePost = log("BeforePost");
  data.AfterPost = log("AfterPost");
  data.BeforeCancel = log("BeforeCancel");
  data.AfterCancel = log("AfterCancel");

  // From QTY 1 this lands on QTY 3, so Insert places the new row before that record.
  data.MoveBy(2);
  data.Insert();
  EXPECT_EQ(data.State(), TDataSetState::dsInsert);
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 99);
  EXPECT_TRUE(data.FieldByName("NAME").IsNull());
  data.Cancel();
  EXPECT_EQ(data.RowCount(), 10);
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 3) << "cancel returns to the record of before";

  data.Insert();
  data.FieldByName("NAME").SetAsString("NEW");
  // The posted row keeps OnNewRecord's QTY 99 and becomes the third row, ahead of QTY 3.
  data.Post();
  EXPECT_EQ(data.RowCount(), 11);
  EXPECT_EQ(data.FieldByName("NAME").AsString(), "NEW");
  data.Next();
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 3) << "Insert puts the row before the record it was on";
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforeCancel",
                                              "AfterCancel", "BeforeInsert", "OnNewRecord", "AfterInsert",
                                              "BeforePost", "AfterPost"}));

  // This edits the QTY 3 row that Next reached; the same row is deleted later in the test.
  data.Edit();
  data.FieldByName("NAME").SetAsString("CHANGED");
  data.Next();  // moving posts the edit
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
  data.Prior();
  EXPECT_EQ(data.FieldByName("NAME").AsString(), "CHANGED");

  data.Delete();
  EXPECT_EQ(data.RowCount(), 10);
  // Delete leaves the dataset in browse state, in which SetFieldData refuses data fields.
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 4) << "Delete moves to the next record";
  EXPECT_THROW(data.FieldByName("NAME").SetAsString("x"), EDatabaseError) << "browse state refuses writes";
}

TEST_F(DataSetTest, RefusedValuesAndFailedPostsLeaveTheEditOpen) {
  // OnValidate is reached through SetFieldData's Validate, before the value is written.
  data.FieldByName("QTY").OnValidate = [](TField& field) {
    if (field.AsInteger() < 0) throw EDatabaseError("negative");
  };
  data.Edit();
  EXPECT_THROW(data.FieldByName("QTY").SetAsInteger(-5), EDatabaseError);
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 1) << "a refused value is not stored";
  EXPECT_THROW(data.FieldByName("QTY").SetAsInteger(int64_t(1) << 40), EDatabaseError) << "out of range";

  data.FieldByName("QTY").SetAsInteger(5);
  // A throwing BeforePost stops the post before anything is stored, so the edit stays open with
  // its value of 5.
  data.BeforePost = [](TDataSet&) { throw EDatabaseError("not now"); };
  EXPECT_THROW(data.Post(), EDatabaseError);
  EXPECT_EQ(data.State(), TDataSetState::dsEdit);
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 5);
  data.BeforePost = nullptr;
  // With the handler removed the post goes through; First then reads the row again to show that 5
  // was stored.
  data.Post();
  data.First();
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 5);
}

TEST_F(DataSetTest, CalculatedFieldsFollowEveryRecordAndEveryChange) {
  // Fields can be added only while the dataset is closed; with fields added, DefaultFields is
  // false, and closing neither replaces nor destroys them.
  data.Close();
  data.AddField(std::make_unique<TStringField>("NAME", 10));
  data.AddField(std::make_unique<TIntegerField>("QTY"));
  TField* doubled = data.AddField(std::make_unique<TIntegerField>("DOUBLED"));
  doubled->SetFieldKind(TFieldKind::fkCalculated);
  // Each record GetRecord fetches, and each field change, runs this and fills DOUBLED.
  data.OnCalcFields = [](TDataSet& ds) {
    ds.FieldByName("DOUBLED").SetAsInteger(ds.FieldByName("QTY").AsInteger() * 2);
  };
  data.Open();
  EXPECT_FALSE(data.DefaultFields());
  for (data.First(); !data.Eof(); data.Next())
    ASSERT_EQ(doubled->AsInteger(), data.FieldByName("QTY").AsInteger() * 2);
  data.Edit();
  data.FieldByName("QTY").SetAsInteger(21);
  EXPECT_EQ(doubled->AsInteger(), 42) << "a field change recalculates";
  data.Cancel();
}

TEST_F(DataSetTest, BookmarksFindTheirRecordAgain) {
  // Moves from QTY 1 to QTY 5; the bookmark holds that row's id.
  data.MoveBy(4);
  const TBookmark mark = data.GetBookmark();
  ASSERT_FALSE(mark.empty());
  data.Last();
  data.GotoBookmark(mark);
  EXPECT_EQ(data.FieldByName("QTY").AsInteger(), 5);
  data.Insert();
  EXPECT_TRUE(data.GetBookmark().empty()) << "a record being inserted has no bookmark";
  data.Cancel();
}

TEST_F(DataSetTest, LinksHearStateChangesAndDisabledControlsHearOneChange) {
  TDataSource source;
  std::vector<TDataSetState> states;
  // The handler sees the dataset's state when it is attached, then after Edit and after Cancel.
  source.OnStateChange = [&](TDataSource& s) { states.push_back(s.State()); };
  source.SetDataSet(&data);
  RecordingLink link;
  link.SetDataSource(&source);
  data.Edit();
  data.FieldByName("NAME").SetAsString("X");
  data.Cancel();
  EXPECT_EQ(states, (std::vector<TDataSetState>{TDataSetState::dsBrowse, TDataSetState::dsEdit,
                                                TDataSetState::dsBrowse}));
  // Attaching gives "active"; Edit gives "editing" and "record"; setting NAME gives "field NAME";
  // Cancel gives "browsing" and "changed".
  EXPECT_EQ(link.events, (std::vector<std::string>{"active", "editing", "record", "field NAME", "browsing",
                                                   "changed"}));

  link.events.clear();
  // While controls are disabled, the five moves reach the link as no notices; enabling controls
  // sends a single "changed".
  data.DisableControls();
  for (int i = 0; i < 5; ++i) data.Next();
  EXPECT_TRUE(link.events.empty());
  data.EnableControls();
  EXPECT_EQ(link.events, (std::vector<std::string>{"changed"}));

  data.Close();
  EXPECT_FALSE(link.Active());
}

TEST(MasterDataLink, FollowsTheMastersKeyFields) {
  MemoryDataSet master, detail;
  master.AddColumn("ID", TFieldType::ftInteger);
  master.AddColumn("NOTE", TFieldType::ftString, 5);
  detail.AddColumn("X", TFieldType::ftInteger);
  master.Open();
  detail.Open();
  for (int id : {1, 2}) {
    master.Append();
    master.FieldByName("ID").SetAsInteger(id);
    master.Post();
  }
  TDataSource source;
  source.SetDataSet(&master);
  TMasterDataLink link(&detail);
  std::vector<int64_t> keys;
  int disabled = 0;
  // Reads the first key field of the master each time the link is told of a change.
  link.OnMasterChange = [&](TMasterDataLink& l) { keys.push_back(l.Fields()[0]->AsInteger()); };
  link.OnMasterDisable = [&](TMasterDataLink&) { ++disabled; };
  link.SetFieldNames("ID");
  link.SetDataSource(&source);
  ASSERT_EQ(link.Fields().size(), 1u);

  master.First();
  master.Next();
  master.Edit();
  master.FieldByName("NOTE").SetAsString("n");  // not a key field: no change
  master.FieldByName("ID").SetAsInteger(7);
  master.Cancel();
  // Attaching while the master is on ID 2 gives 2, First gives 1, Next gives 2, Edit gives 2,
  // setting ID gives 7, and Cancel gives 2 again.
  EXPECT_EQ(keys, (std::vector<int64_t>{2, 1, 2, 2, 7, 2}));  // Edit tells its links too
  disabled = 0;
  // Closing the master reaches the link as exactly one disable.
  master.Close();
  EXPECT_EQ(disabled, 1);
}

// Destroying a dataset detaches it from its source, and the source then reports dsInactive.
TEST(DataSource, ADatasetDestroyedFirstLeavesItsSourcesEmpty) {
  TDataSource source;
  {
    MemoryDataSet data;
    data.AddColumn("A", TFieldType::ftInteger);
    data.Open();
    source.SetDataSet(&data);
    EXPECT_EQ(source.State(), TDataSetState::dsBrowse);
  }
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_EQ(source.State(), TDataSetState::dsInactive);
}

}  // namespace
}  // namespace vcl_test
