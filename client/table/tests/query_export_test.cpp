// Queries, engine filters and expression search; pack and zap only on an
// exclusive table; record and file locks that hold against another
// process; and the CSV export read back by Python's csv module.
#include <gtest/gtest.h>
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/mxe_engine.h"
#include "os/filter_builder.h"
#include "table_fixture.h"
#include "vcl/format_settings.h"

namespace vantor_test {
namespace {

using namespace vantor;

// Five fields, one of each type the export must render. PRICE keeps two decimals, so 12.5 is
// stored and exported as 12.50.
const std::vector<FieldSpec> kFields = {{"NAME", "C", 20, 0}, {"AGE", "N", 3, 0}, {"PRICE", "N", 8, 2},
                                        {"BORN", "D", 8, 0}, {"ACTIVE", "L", 1, 0}};
// The ages in record order are 41, 7, 33, 60, 25, and every expected age list below is a subset of
// them in that order. Row 3 carries quotes, a comma and an empty date for the CSV quoting; row 4
// has an empty NAME.
const std::vector<std::vector<std::string>> kRows = {
    {"Dora", "41", "12.5", "19850412", "T"}, {"anton", "7", "3.25", "20190101", "F"},
    {"Carol \"C\", Jr.", "33", "99.99", "", "T"}, {"", "60", "0", "19660615", "F"},
    {"Emil", "25", "12.75", "20010911", "T"}};

// SetUp writes a fresh people.dbf before each test, so a Pack, Zap or edit in one test never
// reaches another.
class QueryAndExport : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    createTable("people.dbf", kFields, kRows);
  }

  // The table is created inside tables_ and returned by reference. Exclusive and read-only are set
  // before Open because Open is the step that takes the file in that mode.
  TVantorTable& open(bool exclusive, bool readOnly = false) {
    tables_.push_back(std::make_unique<TVantorTable>());
    TVantorTable& table = *tables_.back();
    table.SetDatabaseName(folder());
    table.SetTableName("people.dbf");
    table.SetExclusive(exclusive);
    table.SetReadOnly(readOnly);
    table.Open();
    return table;
  }

  // Walks from First to Eof, so it leaves the cursor at the end and sees only the records the
  // current query or filter lets through. That is what the tests use as "the visible rows".
  static std::vector<int64_t> ages(TVantorTable& table) {
    std::vector<int64_t> seen;
    for (table.First(); !table.Eof(); table.Next()) seen.push_back(table.FieldByName("AGE").AsInteger());
    return seen;
  }

  // Each table sits behind a unique_ptr, so a later push_back that reallocates the vector does not
  // move the tables that earlier open() calls handed out by reference.
  std::vector<std::unique_ptr<TVantorTable>> tables_;
};

TEST_F(QueryAndExport, QueriesFiltersAndExpressionSearch) {
  TVantorTable& table = open(false);
  // Only 41, 33 and 60 exceed 30 among the five ages.
  table.Query("AGE > 30");
  EXPECT_EQ(ages(table), (std::vector<int64_t>{41, 33, 60}));
  EXPECT_THROW(table.Query("1+1"), EVantorError);
  EXPECT_EQ(table.ErrorMsg(), "Invalid Query Expression\r\r1+1");
  EXPECT_EQ(ages(table), (std::vector<int64_t>{41, 33, 60})) << "a refused query changes nothing";
  // An empty query lifts the restriction, so all five records come back.
  table.Query("");
  EXPECT_EQ(ages(table).size(), 5u);

  // The filter text is only stored here. Until SetFiltered(true), all five records stay visible.
  // Once on, AGE < 30 leaves 7 and 25.
  table.SetFilterText("AGE < 30");
  EXPECT_EQ(ages(table).size(), 5u) << "stored while Filtered is off";
  table.SetFiltered(true);
  EXPECT_EQ(ages(table), (std::vector<int64_t>{7, 25}));
  table.SetFiltered(false);

  // SetFilter takes effect at once, without SetFiltered. ACTIVE on its own is the condition,
  // keeping the three T rows (41, 33, 25), and DBFilter reports the same text. An empty Variant
  // clears it for the locate steps below.
  table.SetFilter(vcl::Variant("ACTIVE"));
  EXPECT_EQ(ages(table), (std::vector<int64_t>{41, 33, 25}));
  EXPECT_EQ(table.DBFilter(), "ACTIVE");
  table.SetFilter(vcl::Variant(""));

  table.First();
  // The search starts from the current record and returns a record number: 1 for Dora (41). The
  // next match is record 4 (60), and after that 0, with the cursor left on record 4.
  EXPECT_EQ(table.VantorLocate("AGE > 40", false, false), 1);
  EXPECT_EQ(table.VantorLocateNext(), 4);
  EXPECT_EQ(table.FieldByName("AGE").AsInteger(), 60);
  EXPECT_EQ(table.VantorLocateNext(), 0);
  EXPECT_EQ(table.FieldByName("AGE").AsInteger(), 60) << "a failed search stays";
}

TEST_F(QueryAndExport, FilterDlgShowsTheDriversFilterBuilderThroughTheHostsForm) {
  TVantorTable& table = open(false);
  int parent = 0;
  void* seenParent = nullptr;
  std::string seenCaption;
  std::vector<std::string> seenFields;
  const os::ui::FilterBuilderHook before =
      os::ui::installFilterBuilder([&](os::ui::FilterBuilder& builder, void* owner) {
        seenParent = owner;
        seenCaption = builder.caption();
        seenFields = builder.entries(os::ui::kFilterFieldList);
        const std::string text = "AGE > 40";
        builder.edit(text, text.size(), text.size());
        const std::vector<int> controls = builder.controls();
        const bool executes =
            std::find(controls.begin(), controls.end(), os::ui::kFilterExecute) != controls.end();
        builder.press(executes ? os::ui::kFilterExecute : os::ui::kFilterGo);
      });
  EXPECT_EQ(table.FilterDlg(&parent, "AGE", "Pick", false), "AGE > 40");
  EXPECT_EQ(seenParent, &parent);
  EXPECT_EQ(seenCaption, "Pick");
  // One list entry per field of the five, each beginning with the field name and a tab.
  ASSERT_EQ(seenFields.size(), 5u);
  EXPECT_EQ(seenFields.front().substr(0, 5), "NAME\t");
  EXPECT_EQ(ages(table).size(), 5u) << "without the tag list the expression is only handed back";
  // With the last argument on, the same text is also applied, leaving the two ages above 40.
  EXPECT_EQ(table.FilterDlg(nullptr, "", "", true), "AGE > 40");
  EXPECT_EQ(ages(table), (std::vector<int64_t>{41, 60})) << "with it the builder executes the filter";
  table.SetFilter(vcl::Variant(""));
  os::ui::installFilterBuilder(before);
  // With the previous hook back in place, the dialog hands back the expression it was given
  // unchanged.
  EXPECT_EQ(table.FilterDlg(nullptr, "AGE", "", true), "AGE") << "no host form: the expression as it was";
}

// The user counts or executes another condition and then cancels: the
// table keeps the filter it had before the dialog.
TEST_F(QueryAndExport, FilterDlgCancelLeavesTheTableItsFilter) {
  TVantorTable& table = open(false);
  table.SetFilter(vcl::Variant("AGE > 30"));
  // Two passes: Count on a valid condition, and Execute on the incomplete "AGE <". Each pass ends
  // with Cancel. Both must return empty text and leave AGE > 30 in force.
  for (const int button : {os::ui::kFilterCount, os::ui::kFilterExecute}) {
    SCOPED_TRACE(button == os::ui::kFilterCount ? "Count" : "a refused Execute");
    const std::string typed = button == os::ui::kFilterCount ? "AGE < 10" : "AGE <";
    const os::ui::FilterBuilderHook before =
        os::ui::installFilterBuilder([&](os::ui::FilterBuilder& builder, void*) {
          builder.edit(typed, typed.size(), typed.size());
          builder.press(button);
          builder.press(os::ui::kFilterCancel);
        });
    EXPECT_EQ(table.FilterDlg(nullptr, "", "", true), "");
    // The hook is restored before the checks, so a failed expectation does not leave it installed
    // for the next pass.
    os::ui::installFilterBuilder(before);
    EXPECT_EQ(table.DBFilter(), "AGE > 30");
    EXPECT_EQ(ages(table), (std::vector<int64_t>{41, 33, 60}));
  }
}

// A refused Execute over a table with a query in force: the dialog does
// not end, says no filter is set, and its Cancel hands back no text and
// leaves the query in force.
TEST_F(QueryAndExport, FilterDlgOverAQueryTakesARefusedExecuteForNone) {
  TVantorTable& table = open(false);
  table.Query("AGE > 30");
  bool endedByExecute = false;
  std::string status;
  // endedByExecute captures whether pressing Execute gave the builder a result. The status text is
  // read before Cancel closes the dialog.
  const os::ui::FilterBuilderHook before = os::ui::installFilterBuilder([&](os::ui::FilterBuilder& builder, void*) {
    builder.edit("AGE <", 5, 5);
    builder.press(os::ui::kFilterExecute);
    endedByExecute = builder.result().has_value();
    status = builder.statusText();
    builder.press(os::ui::kFilterCancel);
  });
  EXPECT_EQ(table.FilterDlg(nullptr, "", "", true), "");
  os::ui::installFilterBuilder(before);
  EXPECT_FALSE(endedByExecute);
  EXPECT_EQ(status, "Error. No filter set.");
  EXPECT_EQ(table.DBFilter(), "AGE > 30") << "the query stays";
}

// Record 2 (anton, 7) is marked deleted while shared. Pack and Zap are then refused, and RecCount
// still counts all five. The mark stays in the file, so the later exclusive Pack removes exactly
// that record.
TEST_F(QueryAndExport, PackAndZapOnlyOnAnExclusiveTable) {
  {
    TVantorTable& shared = open(false);
    shared.Go(2);
    shared.VantorDelete();
    EXPECT_THROW(shared.Pack(), EVantorError);
    EXPECT_EQ(shared.ErrorMsg(), "Table must be opened in Exclusive mode to perform this operation");
    EXPECT_THROW(shared.Zap(), EVantorError);
    EXPECT_EQ(shared.RecCount(), 5);
    shared.Close();
  }
  // A table that was never opened: Zap does nothing and raises nothing.
  TVantorTable closed;
  closed.SetExclusive(true);
  EXPECT_NO_THROW(closed.Zap()) << "a closed table is left alone";

  // Opened shared but read-only, Pack fails with the read-only message, not the exclusive-mode
  // one.
  TVantorTable& readOnly = open(false, true);
  EXPECT_THROW(readOnly.Pack(), EVantorError);
  EXPECT_EQ(readOnly.ErrorMsg(), "Cannot modify a read-only data set");
  readOnly.Close();

  TVantorTable& exclusive = open(true);
  // Pack drops anton, leaving 41, 33, 60, 25. Zap then empties the table outright.
  exclusive.Pack();
  EXPECT_EQ(exclusive.RecCount(), 4);
  EXPECT_EQ(ages(exclusive), (std::vector<int64_t>{41, 33, 60, 25}));
  exclusive.Zap();
  EXPECT_EQ(exclusive.RecCount(), 0);
  EXPECT_TRUE(exclusive.IsEmpty());
}

// EmptyTable succeeds on a shared table. Afterwards the table is active again and still not
// exclusive, now with zero records.
TEST_F(QueryAndExport, EmptyTableReopensASharedTableExclusivelyAndLeavesItShared) {
  TVantorTable& table = open(false);
  table.EmptyTable();
  EXPECT_TRUE(table.Active());
  EXPECT_FALSE(table.Exclusive());
  EXPECT_EQ(table.RecCount(), 0);
}

// Waits for one byte from `fd`.
void waitFor(int fd) {
  char c;
  ASSERT_EQ(read(fd, &c, 1), 1);
}

// The two processes take turns over the pipes. The child opens and says "o". The parent locks
// record 2 and says "g". The child checks records 2 and 3, then says "r". The parent swaps its
// record lock for a file lock and says "g" again. The child tests that lock, then exits with its
// failure count; codes 10 to 12 mean it could not set up or lost the pipe.
TEST_F(QueryAndExport, RecordAndFileLocksHoldAgainstAnotherProcess) {
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Opened after the fork: its own handles, so only the file's locks can stop it.
    int failures = 0;
    const int16_t area = zr::zr_Use(path("people.dbf").c_str(), "OTHER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
    if (area <= 0) _exit(10);
    zr::zr_SetLockTimeout(0);
    char c;
    if (write(toParent[1], "o", 1) != 1 || read(toChild[0], &c, 1) != 1) _exit(11);
    // zr_Rlock returns 0 when refused and nonzero when granted. Record 2 must be refused and
    // record 3 granted; record 3 is released again at once.
    if (zr::zr_Rlock(2) != 0) ++failures;  // the parent holds record 2
    if (zr::zr_Rlock(3) == 0) ++failures;  // record 3 is free
    zr::zr_Unlock(0);
    if (write(toParent[1], "r", 1) != 1 || read(toChild[0], &c, 1) != 1) _exit(12);
    if (zr::zr_Rlock(4) != 0) ++failures;  // the parent holds the whole file
    if (zr::zr_Flock() != 0) ++failures;
    zr::zr_Close();
    _exit(failures);
  }
  // Each side closes the pipe ends it does not use. If the child dies, the parent's read then sees
  // end-of-file instead of waiting for ever.
  close(toChild[0]);
  close(toParent[1]);
  TVantorTable& table = open(false);
  waitFor(toParent[0]);
  ASSERT_TRUE(table.RLock(2));
  EXPECT_TRUE(table.Locked(2));
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  waitFor(toParent[0]);
  // Releases the record lock: Locked(2) then reads false, before the whole-file lock is taken.
  table.Unlock(0);
  EXPECT_FALSE(table.Locked(2));
  ASSERT_TRUE(table.FLock());
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  int status = 0;
  // The parent waits for the child while still holding the file lock, so the child's record-4 and
  // file-lock attempts meet that lock. The lock is released only afterwards.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "locks the other process could take or missed";
  table.Unlock(0);
  close(toChild[1]);
  close(toParent[0]);
}

TEST_F(QueryAndExport, ExportCSVReadsBackWithPythonsCsvModule) {
  // The decimal separator is set to a comma, yet the expected PRICE column below uses points.
  vcl::FormatSettings().DecimalSeparator = ',';
  TVantorTable& table = open(false);
  // The cursor starts on the last record; the export still writes every record from the first and
  // leaves RecNo at 1.
  table.Go(5);
  const std::string file = path("out.csv").string();
  table.ExportCSV(file, true, true, false);
  EXPECT_EQ(table.RecNo(), 1) << "the export ends on the first record";
  // The file is read as cp1252 through csv.reader, so the quoted "Carol" field must come back
  // whole: its inner quotes and comma intact. Dates are expected as ISO text, logicals as 1 and 0,
  // and the empty date as an empty field.
  const std::string reader =
      "import sys, csv\n"
      "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
      "    for row in csv.reader(f):\n"
      "        print('|'.join(row))\n";
  EXPECT_EQ(runPython(reader, file),
            "NAME|AGE|PRICE|BORN|ACTIVE\n"
            "Dora|41|12.50|1985-04-12|1\n"
            "anton|7|3.25|2019-01-01|0\n"
            "Carol \"C\", Jr.|33|99.99||1\n"
            "|60|0.00|1966-06-15|0\n"
            "Emil|25|12.75|2001-09-11|1\n");
  // Appending adds the five records again under the existing title: 1 title plus 5 plus 5 gives 11
  // lines. Searching from position 1 skips the title at the start.
  table.ExportCSV(file, true, true, true);
  const std::string twice = runPython(reader, file);
  EXPECT_EQ(twice.find("NAME", 1), std::string::npos) << "appending writes no second title line";
  EXPECT_EQ(std::count(twice.begin(), twice.end(), '\n'), 11);
  // With every flag off, the file is rewritten rather than appended, and the first line is Dora's
  // record.
  table.ExportCSV(file, false, false, false);
  EXPECT_EQ(runPython(reader, file).substr(0, 13), "Dora|41|12.50") << "no title line when not asked for";
}

}  // namespace
}  // namespace vantor_test
