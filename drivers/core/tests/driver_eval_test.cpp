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
    VALUE name{};
    name.type = MXE_VT_STRING;
    name.data.ptr = const_cast<char*>("Anna");
    ASSERT_EQ(host.dbf().dbfPutValue(area, 1, &name), 1);
    VALUE amount{};
    amount.type = MXE_VT_DOUBLE;
    amount.data.d = 12.5;
    ASSERT_EQ(host.dbf().dbfPutValue(area, 2, &amount), 1);
  }

  // Compiles and evaluates `text`; the result cell holds the outcome.
  uint16_t evaluate(const char* text) {
    std::string copy(text);
    if (host.dbf().dbfCompile(area, reinterpret_cast<uint8_t*>(copy.data())) != 1) return 0;
    VALUE code{};
    code.data.ptr = cell.data.ptr;
    const uint16_t result = host.dbf().dbfEvalBlock(area, &code);
    compiled.push_back(code.data.ptr);
    return result;
  }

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

}  // namespace
}  // namespace mxe::test
