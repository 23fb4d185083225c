// dbfCompile and dbfEvalBlock: expressions compiled against a table and
// evaluated on its current record, results handed out through the area's cell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "test_host.h"

namespace mxe::test {
namespace {

class DriverEval : public testing::Test {
 protected:
  void SetUp() override {
    area = host.create(folder.file("ev.dbf"), "EV",
                       {{"NAME", MXE_VT_STRING, 0, 10, 0}, {"AMOUNT", MXE_VT_NUMERIC, 'N', 6, 2}});
    ASSERT_NE(area, nullptr);
    area->result = &cell;
    ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
    ASSERT_EQ(putText(area, 1, "Anna"), 1);
    VALUE amount{};
    amount.type = MXE_VT_DOUBLE;
    amount.data.d = 12.5;
    ASSERT_EQ(host.dbf().dbfPutValue(area, 2, &amount), 1);
  }

  uint16_t putText(WORKAREA* in, uint16_t field, const char* text) {
    VALUE value{};
    value.type = MXE_VT_STRING;
    value.data.ptr = const_cast<char*>(text);
    return host.dbf().dbfPutValue(in, field, &value);
  }

  // Compiles and evaluates `text` in `in` (the fixture's area unless given);
  // the area's result cell holds the outcome.
  uint16_t evaluate(const char* text, WORKAREA* in = nullptr) {
    if (!in) in = area;
    std::string copy(text);
    if (host.dbf().dbfCompile(in, reinterpret_cast<uint8_t*>(copy.data())) != 1) return 0;
    VALUE code{};
    code.data.ptr = in->result->data.ptr;
    const uint16_t result = host.dbf().dbfEvalBlock(in, &code);
    compiled.push_back(code.data.ptr);
    return result;
  }
  std::string text(const VALUE& result) const { return static_cast<const char*>(result.data.ptr); }
  double number(const VALUE& result) const { return *static_cast<const double*>(result.data.ptr); }
  bool logical(const VALUE& result) const { return *static_cast<const int32_t*>(result.data.ptr) != 0; }

  DriverHost host{"libmxecdx7.so"};
  TempFolder folder;
  WORKAREA* area = nullptr;
  VALUE cell{};
  std::vector<void*> compiled;

  // Code blocks belong to the caller, allocated through the host's allocator
  // (calloc in this test host).
  void TearDown() override {
    for (void* code : compiled) std::free(code);
  }
};

TEST_F(DriverEval, ResultsCarryTheirTypeCodeAndValue) {
  ASSERT_EQ(evaluate("AMOUNT * 2 > 20 .AND. UPPER(NAME) = 'ANNA'"), 1);
  EXPECT_EQ(cell.type, MXE_VT_LOGICAL);
  EXPECT_EQ(*static_cast<const int32_t*>(cell.data.ptr), 1);

  ASSERT_EQ(evaluate("AMOUNT + 1"), 1);
  EXPECT_EQ(cell.type, MXE_VT_DOUBLE);
  EXPECT_DOUBLE_EQ(*static_cast<const double*>(cell.data.ptr), 13.5);

  ASSERT_EQ(evaluate("TRIM(NAME) + '!'"), 1);
  EXPECT_EQ(cell.type, MXE_VT_STRING);
  EXPECT_EQ(cell.length, 5);
  EXPECT_STREQ(static_cast<const char*>(cell.data.ptr), "Anna!");
}

TEST_F(DriverEval, BadExpressionsAndMissingCodeFail) {
  std::string text = "UPPER(NAME";
  EXPECT_EQ(host.dbf().dbfCompile(area, reinterpret_cast<uint8_t*>(text.data())), 0);
  EXPECT_EQ(cell.data.ptr, nullptr);
  EXPECT_EQ(host.errorNumbers().back(), 7500);
  EXPECT_EQ(text, "UPPER(NAME");  // the caller's text is left as it was

  VALUE none{};
  EXPECT_EQ(host.dbf().dbfEvalBlock(area, &none), 0);
  EXPECT_EQ(cell.data.ptr, nullptr);
}

// A table keeps the block it last compiled and copies it when the same text
// is compiled again. The copy must be what a compile would make now: the
// same text in another table, in a table created anew in the same area,
// under other settings and after errors must each read as compiled afresh.
TEST_F(DriverEval, TheSameTextCompiledAgainReadsAsCompiledAfresh) {
  ASSERT_EQ(evaluate("AMOUNT"), 1);
  ASSERT_EQ(evaluate("AMOUNT"), 1);
  EXPECT_EQ(cell.type, MXE_VT_DOUBLE);
  EXPECT_DOUBLE_EQ(number(cell), 12.5);

  // Another table whose fields of the same names have other types and places.
  VALUE otherCell{};
  WORKAREA* other = host.create(folder.file("ot.dbf"), "OT",
                                {{"AMOUNT", MXE_VT_STRING, 0, 5, 0}, {"NAME", MXE_VT_NUMERIC, 'N', 3, 0}});
  ASSERT_NE(other, nullptr);
  other->result = &otherCell;
  ASSERT_EQ(host.dbf().dbfAppend(other, 0), 0);
  ASSERT_EQ(putText(other, 1, "abc"), 1);
  ASSERT_EQ(evaluate("AMOUNT", other), 1);
  EXPECT_EQ(otherCell.type, MXE_VT_STRING);
  EXPECT_EQ(text(otherCell), "abc  ");
  ASSERT_EQ(evaluate("AMOUNT"), 1);
  EXPECT_DOUBLE_EQ(number(cell), 12.5);

  // STR's default width and decimals are the task's.
  TASKSTATE& task = host.task();
  ASSERT_EQ(evaluate("STR(AMOUNT)"), 1);
  EXPECT_EQ(text(cell), "        13");
  task.strWidth = 5;
  task.strDecimals = 1;
  ASSERT_EQ(evaluate("STR(AMOUNT)"), 1);
  EXPECT_EQ(text(cell), " 12.5");

  // The exact setting is read when the block runs, not when it is made.
  task.exact = 0;
  ASSERT_EQ(evaluate("NAME = 'An'"), 1);
  EXPECT_TRUE(logical(cell));
  task.exact = 1;
  ASSERT_EQ(evaluate("NAME = 'An'"), 1);
  EXPECT_FALSE(logical(cell));
  task.exact = 0;

  // A fixed operator is reported on every compile of its text.
  host.clearErrors();
  ASSERT_EQ(evaluate("AMOUNT => 12"), 1);
  ASSERT_EQ(evaluate("AMOUNT => 12"), 1);
  EXPECT_TRUE(logical(cell));
  EXPECT_EQ(host.errorNumbers(), (std::vector<int32_t>{7900, 7900}));

  // A text that does not compile fails each time and spoils nothing kept.
  ASSERT_EQ(evaluate("AMOUNT * 2"), 1);
  host.clearErrors();
  EXPECT_EQ(evaluate("AMOUNT *"), 0);
  EXPECT_EQ(evaluate("AMOUNT *"), 0);
  EXPECT_EQ(host.errorNumbers().size(), 2u);
  ASSERT_EQ(evaluate("AMOUNT * 2"), 1);
  EXPECT_DOUBLE_EQ(number(cell), 25);

  // A query refuses a kept block that is not logical, as it refuses the
  // text, whatever block ran last.
  ASSERT_EQ(evaluate("AMOUNT > 1"), 1);
  VALUE logicalCode{};
  logicalCode.data.ptr = compiled.back();
  ASSERT_EQ(evaluate("AMOUNT"), 1);
  ASSERT_EQ(host.dbf().dbfEvalBlock(area, &logicalCode), 1);
  EXPECT_EQ(cell.type, MXE_VT_LOGICAL);
  host.clearErrors();
  std::string query = "AMOUNT";
  EXPECT_EQ(host.dbf().dbfSetQuery(area, reinterpret_cast<uint8_t*>(query.data())), 0);
  EXPECT_TRUE(host.reported(7800));
  ASSERT_EQ(evaluate("AMOUNT > 12"), 1);
  query = "AMOUNT > 12";
  EXPECT_EQ(host.dbf().dbfSetQuery(area, reinterpret_cast<uint8_t*>(query.data())), 1);
  EXPECT_EQ(host.dbf().dbfClearQuery(area), 1);

  // A table created anew in the same area, with other fields of the same names.
  const uint16_t number = area->areaNumber;
  host.close(area);
  area = host.create(folder.file("ev2.dbf"), "EV2", {{"AMOUNT", MXE_VT_STRING, 0, 4, 0}});
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->areaNumber, number);
  area->result = &cell;
  ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
  ASSERT_EQ(evaluate("AMOUNT"), 1);
  EXPECT_EQ(cell.type, MXE_VT_STRING);
  EXPECT_EQ(text(cell), "    ");
  EXPECT_EQ(evaluate("NAME"), 0);
}

// A table lets go of its query's block when the query ends and takes it back
// when the same condition is set again, but only while a compile would make
// that very block: under other settings the condition is compiled anew.
TEST_F(DriverEval, AQuerySetAgainReadsItsConditionAsCompiledNow) {
  std::string query = "STR(AMOUNT) = '        13'";
  auto matching = [&] {
    host.dbf().dbfClearQuery(area);
    EXPECT_EQ(host.dbf().dbfSetQuery(area, reinterpret_cast<uint8_t*>(query.data())), 1);
    int32_t count = 0;
    EXPECT_EQ(host.dbf().dbfQueryCount(area, &count), 1);
    return count;
  };
  TASKSTATE& task = host.task();
  const int16_t width = task.strWidth, decimals = task.strDecimals;
  for (int round = 0; round < 2; ++round) EXPECT_EQ(matching(), 1) << round;
  // STR's defaults are read by the compile: the old block no longer holds.
  task.strWidth = 5;
  task.strDecimals = 1;
  for (int round = 0; round < 2; ++round) EXPECT_EQ(matching(), 0) << round;
  query = "STR(AMOUNT) = ' 12.5'";
  EXPECT_EQ(matching(), 1);
  task.strWidth = width;
  task.strDecimals = decimals;
  EXPECT_EQ(matching(), 0);
  query = "STR(AMOUNT) = '        13'";
  EXPECT_EQ(matching(), 1);
  // The text compiled between two queries takes the table's kept block; the
  // query's own block comes back only for its own text.
  ASSERT_EQ(evaluate("AMOUNT > 1"), 1);
  EXPECT_EQ(matching(), 1);
  EXPECT_EQ(host.dbf().dbfClearQuery(area), 1);
}

}  // namespace
}  // namespace mxe::test
