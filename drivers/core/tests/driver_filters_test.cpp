// Filters, locate and relation values at the driver's interface: what the
// visibility test reports, how much of the filter text reaches the caller,
// what locate leaves in the caller's record, and the relation value's cell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_host.h"

namespace mxe::test {
namespace {

// Every test starts with table f.dbf holding one record, ANNA with amount 2, and with the area's
// result pointing at cell, where relation values are delivered.
class DriverFilters : public testing::Test {
 protected:
  void SetUp() override {
    area = host.create(folder.file("f.dbf"), "F",
                       {{"NAME", MXE_VT_STRING, 0, 10, 0}, {"AMOUNT", MXE_VT_NUMERIC, 'N', 6, 0}});
    ASSERT_NE(area, nullptr);
    area->result = &cell;
    append("ANNA", 2);
  }

  void append(const char* name, double amount) {
    // dbfAppend reports success with 0, while dbfPutValue and dbfFlush report it with 1.
    ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
    VALUE text{};
    text.type = MXE_VT_STRING;
    text.data.ptr = const_cast<char*>(name);
    // The driver gets a NUL-terminated name for a string field 10 wide.
    ASSERT_EQ(host.dbf().dbfPutValue(area, 1, &text), 1);
    VALUE number{};
    number.type = MXE_VT_DOUBLE;
    number.data.d = amount;
    ASSERT_EQ(host.dbf().dbfPutValue(area, 2, &number), 1);
    ASSERT_EQ(host.dbf().dbfFlush(area), 1);
  }

  uint16_t setFilter(const char* text) {
    // The text is copied because the filter info takes a non-const pointer.
    std::string copy(text);
    DBFILTERINFO info{};
    info.text.type = MXE_VT_STRING;
    info.text.data.ptr = copy.data();
    return host.dbf().dbfSetFilter(area, &info);
  }

  DriverHost host{"libmxecdx7.so"};
  TempFolder folder;
  WORKAREA* area = nullptr;
  VALUE cell{};
};

TEST_F(DriverFilters, VisibilityTestsTheFilterBeforeTheDeletedMark) {
  // The only record is deleted, so visibility depends on the filter and the deleted setting
  // together.
  ASSERT_EQ(host.dbf().dbfDelete(area), 1);
  ASSERT_EQ(host.dbf().dbfFlush(area), 1);
  struct Case {
    const char* filter;  // null: none
    int32_t deletedSetting;
    int32_t reason;
    bool visible;
  };
  // Reason 4 names the deleted mark when the filter passes or is cleared under setting 1; setting
  // 0 lets the record show, with reason 0.
  const Case cases[] = {
      {"AMOUNT < 2", 1, 3, false},  // the record fails both: the filter is named
      {"AMOUNT > 1", 1, 4, false},
      {"AMOUNT > 1", 0, 0, true},
      {nullptr, 1, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter ? c.filter : "no filter");
    if (c.filter) {
      ASSERT_EQ(setFilter(c.filter), 1);
    } else {
      ASSERT_EQ(host.dbf().dbfClearFilter(area), 1);
    }
    host.task().deleted = c.deletedSetting;
    ASSERT_EQ(host.dbf().dbfGoTop(area), 1);
    int eof = 0;
    // Visibility is read from end-of-file after GoTop: a hidden sole record leaves the area at
    // EOF.
    host.dbf().dbfEof(area, &eof);
    EXPECT_EQ(eof == 0, c.visible);
    EXPECT_EQ(area->invisibleReason, c.reason);
  }
  host.task().deleted = 0;
}

TEST_F(DriverFilters, FilterTextIsCutToTheCallersRoom) {
  char buffer[12];
  std::memset(buffer, 'x', sizeof buffer);
  // A room of 6 allows five characters and a terminator.
  host.dbf().dbfFilterText(area, reinterpret_cast<uint8_t*>(buffer), 6);
  EXPECT_EQ(buffer[0], 'x');  // no filter, no FOR condition: nothing written
  ASSERT_EQ(setFilter("AMOUNT > 1 .AND. NAME = 'ANNA'"), 1);
  host.dbf().dbfFilterText(area, reinterpret_cast<uint8_t*>(buffer), 6);
  EXPECT_STREQ(buffer, "AMOUN");
  // Byte 6 keeps its x, so nothing was written past the room.
  EXPECT_EQ(buffer[6], 'x');
  // A room of 0 writes nothing, not even a terminator, so the earlier text stays.
  host.dbf().dbfFilterText(area, reinterpret_cast<uint8_t*>(buffer), 0);
  EXPECT_STREQ(buffer, "AMOUN");
}

TEST_F(DriverFilters, LocateLeavesTheResultAloneWhenNothingIsFound) {
  append("BERT", 5);
  std::string text = "AMOUNT > 100";
  DBSCOPEINFO info{};
  info.text.type = MXE_VT_STRING;
  info.text.data.ptr = text.data();
  // Flag 4 makes the text be read as a new condition; no record has an amount over 100.
  info.flags.data.i32 = 1 | 4;
  info.result.data.i32 = 12345;
  ASSERT_EQ(host.dbf().dbfGo(area, 1), 1);
  EXPECT_EQ(host.dbf().dbfSetLocate(area, &info), 1);
  // A failed locate leaves the result at its seed and the record pointer where it was.
  EXPECT_EQ(info.result.data.i32, 12345);
  VALUE recNo{};
  host.dbf().dbfRecno(area, &recNo);
  EXPECT_EQ(recNo.data.i32, 1);
  // The condition is kept: searching on from record 1 without a new one.
  text = "AMOUNT > 3";  // not looked at without flag 4
  info.flags.data.i32 = 1 | 8;
  // Flag 8 continues with the kept condition: BERT's 5 would pass AMOUNT > 3, so finding nothing
  // shows the old text is still in use.
  EXPECT_EQ(host.dbf().dbfSetLocate(area, &info), 1);
  EXPECT_EQ(info.result.data.i32, 12345);
  ASSERT_EQ(host.dbf().dbfClearLocate(area), 1);
  // Once cleared, there is no condition to continue with: the call returns 0 and error 3300 is
  // recorded.
  EXPECT_EQ(host.dbf().dbfSetLocate(area, &info), 0);
  EXPECT_TRUE(host.reported(3300));
}

TEST_F(DriverFilters, RelationValueCarriesItsTypeAndNothingAtTheParentsEnd) {
  WORKAREA* child = host.create(folder.file("c.dbf"), "C", {{"NAME", MXE_VT_STRING, 0, 10, 0}});
  ASSERT_NE(child, nullptr);
  struct Case {
    const char* expression;
    uint16_t type;
  };
  // The value type follows the expression: a numeric field gives a double, a string field a
  // string, a comparison a logical.
  const Case cases[] = {{"AMOUNT", MXE_VT_DOUBLE}, {"NAME", MXE_VT_STRING}, {"AMOUNT > 1", MXE_VT_LOGICAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    std::string text(c.expression);
    DBRELINFO info{};
    info.text.type = MXE_VT_STRING;
    info.text.data.ptr = text.data();
    info.parent = area;
    info.child = child;
    ASSERT_EQ(host.dbf().dbfSetRel(area, &info), 1);
    ASSERT_NE(area->relations, nullptr);
    ASSERT_EQ(host.dbf().dbfGo(area, 1), 1);
    EXPECT_EQ(host.dbf().dbfRelEval(area, area->relations), 1);
    EXPECT_EQ(cell.type, c.type);
    ASSERT_NE(cell.data.ptr, nullptr);
    if (c.type == MXE_VT_STRING) {
      // The string comes at the field's full width of 10, blanks included.
      EXPECT_EQ(std::string(static_cast<const char*>(cell.data.ptr), cell.length), "ANNA      ");
    }
    if (c.type == MXE_VT_DOUBLE) {
      EXPECT_EQ(*static_cast<const double*>(cell.data.ptr), 2.0);
    }
    // Record 0 puts the parent past its records; evaluating there returns 0 and leaves the cell
    // untyped.
    host.dbf().dbfGo(area, 0);
    EXPECT_EQ(host.dbf().dbfRelEval(area, area->relations), 0);
    EXPECT_EQ(cell.type, 0);
    ASSERT_EQ(host.dbf().dbfClearRel(area), 1);
    EXPECT_EQ(area->relations, nullptr);
  }
  std::string text = "NAME";
  DBRELINFO self{};
  self.text.type = MXE_VT_STRING;
  self.text.data.ptr = text.data();
  self.child = area;
  // A relation whose child is the parent itself is refused with 0 and error 2700.
  EXPECT_EQ(host.dbf().dbfSetRel(area, &self), 0);
  EXPECT_TRUE(host.reported(2700));
}

}  // namespace
}  // namespace mxe::test
