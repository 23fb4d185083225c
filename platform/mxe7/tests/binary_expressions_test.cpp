// FoxPro's binary fields (I integer, B double, Y currency, T date-time) in
// expressions, on a table python3-dbf wrote: I, B and Y are numbers and T a
// date-time (a date whose fraction is its time of day) in every evaluation,
// filter, locate, query and tag, and all of them find the records the
// evaluator finds; the tags walk in the values' order, as an independent
// CDX reader lists them, and the table stays readable to other programs.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "os/filter_builder.h"

namespace mxe7_test {
namespace {

using Records = std::vector<int32_t>;

// argv[1]: the table to write.
const char* kWriteTable = R"(
import sys, dbf, datetime
from decimal import Decimal
t = dbf.Table(sys.argv[1], 'NAME C(6); I I; B B; Y Y; T T', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append(('one', 10000000, 1.25, Decimal('12.5'), datetime.datetime(2010, 5, 17, 10, 30, 15, 250000)))
t.append(('two', -5, -0.5, Decimal('-1.2345'), None))
t.append(('three', 300, 1e10, Decimal('0'), datetime.datetime(2010, 5, 17)))
t.append(('four', 7, 6.5, Decimal('100000.5'), datetime.datetime(1999, 12, 31, 23, 59, 59)))
t.append(('five', 0, 0.0, Decimal('7.25'), datetime.datetime(2010, 5, 16, 12)))
t.close()
)";

constexpr int32_t kRecords = 5;

// The conditions of the filter, locate and query cases, with the records
// that hold them.
struct Condition {
  const char* text;
  Records records;
};
const Condition kConditions[] = {
    {"I > 5", {1, 3, 4}},
    {"I >= -5 .AND. I < 300", {2, 4, 5}},
    {"B + 1 > 2", {1, 3, 4}},
    {"B < 0 .OR. B > 1000", {2, 3}},
    {"Y < 0", {2}},
    {"Y >= 12.5", {1, 4}},
    {"T >= STOD('20100517')", {1, 3}},
    {"T > STOD('20100517')", {1}},  // a time of day lies after its midnight
    {"DTOS(T) = '20100517'", {1, 3}},
    {"EMPTY(T)", {2}},
    {"YEAR(T) = 1999 .OR. MONTH(T) = 5 .AND. DAY(T) = 16", {4, 5}},
    {"T < STOD('20100517') .AND. .NOT. EMPTY(T)", {4, 5}},
};

class BinaryExpressionTable : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    if (IsSkipped()) return;
    std::ofstream(path("write.py"), std::ios::binary) << kWriteTable;
    table_ = path("bin.dbf").string();
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + path("write.py").string() + "' '" + table_ + "' 2>&1"), "");
  }
  void TearDown() override {
    zr_QuerySetExact(0);
    zr_SetCentury(0);
    zr_SetDateFormat(ZR_DATE_DEFAULT);
    EngineTest::TearDown();
  }

  std::string table_;
};

using EngineBinaryExpressions = BinaryExpressionTable;

// Each expression on each record, as zr_EvalString gives it ("*": not looked at).
TEST_F(EngineBinaryExpressions, FieldsEvaluateAsTheValuesTheyHold) {
  ASSERT_GT(zr_Use(table_.c_str(), "BIN", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0) << ::testing::PrintToString(codes());
  struct Case {
    const char* expression;
    const char* records[kRecords];
  } cases[] = {
      {"I > 5", {"T", "F", "T", "T", "F"}},
      {"I + 1", {"10000001", "-4", "301", "8", "1"}},
      {"STR(I, 9)", {" 10000000", "       -5", "      300", "        7", "        0"}},
      {"B + 1", {"2.25", "0.5", "10000000001", "7.5", "1"}},
      {"B = 1.25", {"T", "F", "F", "F", "F"}},
      {"Y * 2", {"25", "-2.469", "0", "200001", "14.5"}},
      {"IIF(I > 5, Y, B)", {"12.5", "-0.5", "0", "100000.5", "0"}},
      {"DTOS(T)", {"20100517", "        ", "20100517", "19991231", "20100516"}},
      {"T", {"20100517", "        ", "20100517", "19991231", "20100516"}},
      {"YEAR(T)", {"2010", "*", "2010", "1999", "2010"}},
      {"EMPTY(T)", {"F", "T", "F", "F", "F"}},
      {"T + 1 > STOD('20100518')", {"T", "F", "F", "F", "F"}},
      // The milliseconds reach the expression.
      {"ROUNDDEC((T - STOD('20100517')) * 86400, 3)", {"37815.25", "*", "0", "*", "-43200"}},
      {"DTOS(T) + NAME", {"20100517one   ", "        two   ", "20100517three ", "19991231four  ", "20100516five  "}},
      {"DTOC(T)", {"17.05.2010", "*", "17.05.2010", "31.12.1999", "16.05.2010"}},
      {"T < CTOD('01.01.2000')", {"F", "T", "F", "T", "F"}},  // no date-time lies before every date
      {"INT(T)", {"40315", "*", "40315", "36525", "40314"}},  // days since 30 December 1899, as of a date field
  };
  zr_SetCentury(-1);
  zr_SetDateFormat(ZR_DATE_GERMAN);
  for (const auto& c : cases) {
    for (int32_t r = 1; r <= kRecords; ++r) {
      if (std::string(c.records[r - 1]) == "*") continue;
      ASSERT_NE(zr_Go(r), 0);
      EXPECT_EQ(zr_EvalString(c.expression), std::string(c.records[r - 1])) << c.expression << " on record " << r;
    }
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

// An area of the other driver reads the fields through the host alike.
TEST_F(EngineBinaryExpressions, AnotherDriversAreaReadsTheFieldsAlike) {
  requireDriver(ZR_TABLE_NZR);
  if (IsSkipped()) return;
  const int16_t bin = zr_Use(table_.c_str(), "BIN", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  ASSERT_GT(bin, 0);
  const std::string file = path("other.dbf").string();
  const int16_t other = zr_CreateNew(file.c_str(), "OTHER", ZR_TABLE_NZR, 1);
  ASSERT_GT(other, 0);
  zr_CreateField("ID", "N", 4, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  ASSERT_GT(zr_AppendBlank(), 0);
  const struct {
    const char* own;
    const char* aliased;
  } cases[] = {
      {"I + 1", "BIN->I + 1"},
      {"B * 2", "BIN->B * 2"},
      {"Y", "BIN->Y"},
      {"DTOS(T)", "DTOS(BIN->T)"},
      {"T > STOD('20100517')", "BIN->T > STOD('20100517')"},
      {"EMPTY(T)", "EMPTY(BIN->T)"},
  };
  for (int32_t r = 1; r <= kRecords; ++r) {
    zr_Select(bin);
    ASSERT_NE(zr_Go(r), 0);
    for (const auto& c : cases) {
      zr_Select(bin);
      const std::string own = zr_EvalString(c.own);
      zr_Select(other);
      EXPECT_EQ(zr_EvalString(c.aliased), own) << c.aliased << " on record " << r;
    }
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

// The filter builder offers the fields, builds a condition of them, counts,
// rates and sets it as the evaluator and the tags answer it.
TEST_F(EngineBinaryExpressions, TheFilterBuilderCountsAndSetsConditionsOnTheFields) {
  using namespace os::ui;
  ASSERT_GT(zr_Use(table_.c_str(), "BIN", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "I", "I", 0, 0, nullptr), 0);
  zr_SetOrder(0);
  std::vector<std::string> fields, status;
  const FilterBuilderHook before = installFilterBuilder([&](FilterBuilder& b, void*) {
    fields = b.entries(kFilterFieldList);
    b.chooseEntry(kFilterFieldList, 1);
    b.press(kFilterGreater);
    b.edit(b.text() + "5", b.text().size() + 1, b.text().size() + 1);
    for (const int control : {kFilterCount, kFilterTest, kFilterExecute}) {
      b.press(control);
      status.push_back(b.statusText());
    }
  });
  const std::string built = zr_FilterDlg(nullptr, "", "", -1);
  installFilterBuilder(before);
  // A B field of another length holds a binary memo's reference; the list leaves every B out.
  EXPECT_EQ(fields, (std::vector<std::string>{"NAME\tC\t6\t0", "I\tI\t4\t0", "Y\tY\t8\t0", "T\tT\t8\t0"}));
  EXPECT_EQ(built, "I > 5");
  EXPECT_EQ(status, (std::vector<std::string>{"      3  records found", "Expression can be fully optimized.",
                                              "creating query bitmap ...."}));
  EXPECT_EQ(walkVisible(), (Records{1, 3, 4}));
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
  zr_SetFilter("");
}

// A filter, a locate forward and backward, and the evaluator find the same records.
TEST_F(EngineBinaryExpressions, FiltersAndLocateFindTheRecordsTheEvaluatorFinds) {
  ASSERT_GT(zr_Use(table_.c_str(), "BIN", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0) << ::testing::PrintToString(codes());
  for (const Condition& c : kConditions) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(evaluatedRecords(c.text), c.records);
    ASSERT_NE(zr_SetFilter(c.text), 0);
    EXPECT_EQ(walkVisible(), c.records);
    ASSERT_NE(zr_SetFilter(""), 0);
    Records located;
    zr_GoTop();
    for (int32_t r = zr_Locate(c.text, 0, 0); r > 0 && located.size() < kRecords; r = zr_Locate("", 0, -1))
      located.push_back(r);
    EXPECT_EQ(located, c.records);
    Records backward;
    zr_GoBottom();
    for (int32_t r = zr_Locate(c.text, 1, 0); r > 0 && backward.size() < kRecords; r = zr_Locate("", 1, -1))
      backward.insert(backward.begin(), r);
    EXPECT_EQ(backward, c.records);
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

// Tags on the fields and on expressions over them walk in the values'
// order (equal keys by record number), and keep it as values change.
TEST_F(EngineBinaryExpressions, TagsWalkInTheOrderOfTheValues) {
  ASSERT_GT(zr_Use(table_.c_str(), "BIN", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0) << ::testing::PrintToString(codes());
  struct Case {
    const char* tag;
    const char* key;
    Records order;
  } cases[] = {
      {"I", "I", {2, 5, 4, 3, 1}},
      {"B", "B", {2, 5, 1, 4, 3}},
      {"Y", "Y", {2, 3, 5, 1, 4}},
      {"T", "T", {2, 4, 5, 3, 1}},  // no date-time first, then by day and time
      {"DAY", "DTOS(T)", {2, 4, 5, 1, 3}},
      {"SUM", "I + B", {2, 5, 4, 1, 3}},
      {"TEXT", "STR(I, 9) + NAME", {5, 4, 2, 3, 1}},  // blanks before the minus sign
  };
  for (const auto& c : cases) {
    EXPECT_GT(zr_IndexTag(nullptr, c.tag, c.key, 0, 0, nullptr), 0) << c.key << " " << ::testing::PrintToString(codes());
  }
  ASSERT_GT(zr_IndexTag(nullptr, "RECENT", "I", 0, 0, "T >= STOD('20100517')"), 0);
  for (const auto& c : cases) EXPECT_EQ(walkTag(c.tag), c.order) << c.key;
  EXPECT_EQ(walkTag("RECENT"), (Records{3, 1}));
  // Record 3 moves to the front of I, record 2 to the end of T and into RECENT.
  ASSERT_NE(zr_Go(3), 0);
  ASSERT_NE(zr_PutLong("I", -6), 0);
  ASSERT_NE(zr_Go(2), 0);
  ASSERT_NE(zr_PutString("T", "20240229235959.5"), 0);
  ASSERT_NE(zr_Commit(), 0);
  EXPECT_EQ(walkTag("I"), (Records{3, 2, 5, 4, 1}));
  EXPECT_EQ(walkTag("T"), (Records{4, 5, 3, 1, 2}));
  EXPECT_EQ(walkTag("RECENT"), (Records{3, 2, 1}));
  // A seek on the number finds its record.
  zr_SetOrder(zr_TagArea("I"));
  EXPECT_NE(zr_Seek("7"), 0);
  EXPECT_EQ(zr_RecNo(), 4);
  zr_SetOrder(0);
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

using EngineBinaryExpressionQueries = BinaryExpressionTable;

// A query finds the records the evaluator finds, answered by the tags on
// the fields where there are some and by evaluation where there are none.
TEST_F(EngineBinaryExpressionQueries, QueriesFindTheRecordsTheEvaluatorFinds) {
  ASSERT_GT(zr_Use(table_.c_str(), "BIN", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  zr_QuerySetExact(-1);
  for (const bool tags : {false, true}) {
    if (tags) {
      for (const char* field : {"I", "B", "Y", "T"}) ASSERT_GT(zr_IndexTag(nullptr, field, field, 0, 0, nullptr), 0);
      ASSERT_GT(zr_IndexTag(nullptr, "DAY", "DTOS(T)", 0, 0, nullptr), 0);
      zr_SetOrder(0);
    }
    for (const Condition& c : kConditions) {
      SCOPED_TRACE(::testing::Message() << c.text << (tags ? " with tags" : " without tags"));
      ASSERT_NE(zr_Query(c.text), 0) << ::testing::PrintToString(codes());
      EXPECT_EQ(zr_QueryRecCount(), int32_t(c.records.size()));
      EXPECT_EQ(walkVisible(), c.records);
      ASSERT_NE(zr_Query(""), 0);
      EXPECT_EQ(evaluatedRecords(c.text), c.records);
    }
  }
  // Comparisons of a field with a constant are answered by its tag alone.
  for (const char* condition : {"I > 5", "Y < 0", "T >= STOD('20100517')", "B = 1.25"})
    EXPECT_EQ(zr_QueryTest(condition), 2) << condition;
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

using EngineBinaryExpressionInterop = BinaryExpressionTable;

// One line per record: NAME I B Y T, in forms both readers print alike.
const char* kPrintWithDbfread = R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], ignore_missing_memofile=True):
    t = r['T'].strftime('%Y%m%d%H%M%S.%f') if r['T'] else None
    print(r['NAME'], r['I'], repr(r['B']), format(r['Y'], '.4f'), t)
)";
const char* kPrintWithDbf = R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    s = r.t.strftime('%Y%m%d%H%M%S.%f') if r.t else None
    print(r.name.strip(), r.i, repr(r.b), format(r.y, '.4f'), s)
t.close()
)";

// Tags on the fields, kept while values change, hold keys an independent
// CDX reader lists in the values' order; both readers read the table after.
TEST_F(EngineBinaryExpressionInterop, TagsOnTheFieldsAreListedInOrderAndTheTableReadsBack) {
  ASSERT_GT(zr_Use(table_.c_str(), "BIN", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  for (const char* field : {"I", "B", "Y", "T"}) ASSERT_GT(zr_IndexTag(nullptr, field, field, 0, 0, nullptr), 0);
  ASSERT_NE(zr_Go(3), 0);
  ASSERT_NE(zr_PutLong("I", -6), 0);
  ASSERT_NE(zr_Go(2), 0);
  ASSERT_NE(zr_PutString("T", "20240229235959.5"), 0);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
  const std::string cdx = path("bin.cdx").string();
  const auto list = [&](const char* tag, const char* type) {
    return runCommand(std::string("perl '") + CDX_LIST_SCRIPT + "' '" + cdx + "' '" + table_ + "' " + tag + " " + type +
                      " 2>&1");
  };
  EXPECT_EQ(list("I", "N"), "-6\t3\n-5\t2\n0\t5\n7\t4\n10000000\t1\n");
  EXPECT_EQ(list("B", "N"), "-0.5\t2\n0\t5\n1.25\t1\n6.5\t4\n10000000000\t3\n");
  EXPECT_EQ(list("Y", "N"), "-1.2345\t2\n0\t3\n7.25\t5\n12.5\t1\n100000.5\t4\n");
  // A date-time's key is its julian day with the time of day as fraction.
  EXPECT_EQ(list("T", "N"),
            "2451544.99998843\t4\n2455333.5\t5\n2455334\t3\n2455334.4376765\t1\n2460370.99999421\t2\n");
  const std::string expected =
      "one 10000000 1.25 12.5000 20100517103015.250000\n"
      "two -5 -0.5 -1.2345 20240229235959.500000\n"
      "three -6 10000000000.0 0.0000 20100517000000.000000\n"
      "four 7 6.5 100000.5000 19991231235959.000000\n"
      "five 0 0.0 7.2500 20100516120000.000000\n";
  const auto readWith = [&](const char* script) {
    std::ofstream(path("read.py"), std::ios::binary) << script;
    return runCommand("/usr/bin/python3 '" + path("read.py").string() + "' '" + table_ + "' 2>&1");
  };
  EXPECT_EQ(readWith(kPrintWithDbfread), expected);
  EXPECT_EQ(readWith(kPrintWithDbf), expected);
}

}  // namespace
}  // namespace mxe7_test
