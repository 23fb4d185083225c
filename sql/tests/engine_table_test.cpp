// The engine table where statements write: a record lock is taken on the
// table's own work area and a lock someone else holds is reported, for an
// update as for a deletion; a locked record is read again; turbo read lasts
// for a statement's reading only; number fields read from the record image
// give the values of their texts; index keys are cut into their field names.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "dbf_fixture.h"
#include "engine/mxe_engine.h"
#include "errors.h"
#include "mxe_table.h"
#include "registry.h"

namespace mxesql {
namespace {

class SqlEngineTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::runPython(folder_.path(), R"(
t = dbf.Table('t.dbf', 'ID N(3,0)', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for i in range(1, 4):
    t.append((i,))
t.close()
)"));
    handle_ = registry_.Step([] { return Registry::instance().CreateConnection(2, false, true, false, nullptr, 0, 1); });
    registry_.Step([&] { registry_.OpenConnection(handle_, folder_.path(), "", false, false, ""); });
    database_ = registry_.FindConnection(handle_)->Database.get();
  }
  void TearDown() override {
    registry_.Step([&] { registry_.FreeConnection(handle_); });
  }

  std::unique_ptr<TMxeTable> open() {
    auto table = std::make_unique<TMxeTable>(database_, false, false, folder_.file("t.dbf"));
    table->SetActive(true);
    return table;
  }

  testing::TempFolder folder_;
  Registry& registry_ = Registry::instance();
  int32_t handle_ = 0;
  TMxeDatabase* database_ = nullptr;
};

TEST_F(SqlEngineTable, ALockTakenElsewhereIsReported) {
  auto mine = open();
  auto other = open();
  vantor::zr::zr_SetLockTimeout(0);
  other->GotoRecNo(1);
  other->LockRecord();
  // The last operation selected the other work area: the lock must still be
  // asked for on this table's own.
  mine->GotoRecNo(1);
  other->GetRecNo();
  EXPECT_THROW(mine->LockRecord(), EKDExpt);
  mine->GotoRecNo(2);
  EXPECT_NO_THROW(mine->LockRecord());
  mine->PostRecord();
  // A record that cannot be locked is not deleted.
  mine->GotoRecNo(1);
  EXPECT_THROW(mine->DeleteRecord(), EKDExpt);
  other->PostRecord();
  mine->GotoRecNo(1);
  EXPECT_EQ(vantor::zr::zr_Deleted(), 0);
  mine->DeleteRecord();
  mine->GotoRecNo(1);
  EXPECT_NE(vantor::zr::zr_Deleted(), 0);
}

// A change is built on the record as its lock reads it again, never on the
// image read before another user's change: an UPDATE loses nothing.
TEST_F(SqlEngineTable, ALockedRecordIsReadAgain) {
  auto mine = open();
  auto other = open();
  mine->GotoRecNo(2);
  EXPECT_EQ(mine->GetAsInteger(0), 2);
  other->GotoRecNo(2);
  other->LockRecord();
  other->SetAsInteger(0, 20);
  other->PostRecord();
  mine->LockRecord();
  EXPECT_EQ(mine->GetAsInteger(0), 20);
  mine->PostRecord();
}

// The reading of a statement that only reads takes records in runs, and the
// table is read record by record again once the statement's reading ends.
TEST_F(SqlEngineTable, TurboReadLastsForTheReadingOnly) {
  auto mine = open();
  auto other = open();
  auto walkChangingThird = [&] {
    mine->First();
    mine->Next();
    other->GotoRecNo(3);
    other->LockRecord();
    other->SetAsInteger(0, other->GetAsInteger(0) + 10);
    other->PostRecord();
    mine->Next();
    return mine->GetAsInteger(0);
  };
  {
    TTurboReadScope reading({mine.get(), mine.get()});
    EXPECT_EQ(walkChangingThird(), 3);  // the run read before the change
  }
  EXPECT_FALSE(mine->TurboRead());
  EXPECT_EQ(walkChangingThird(), 23);
}

// The digits of number fields are read from the record image; whatever the
// text, the value is the one its full conversion gives (or the engine's,
// where that conversion finds no number), and a blank field is null.
TEST_F(SqlEngineTable, NumberFieldsReadAsTheirTexts) {
  struct Case {
    const char* smallText;  // N(7,0), the first field: its last byte ends the image's eighth
    const char* wholeText;  // N(9,0)
    const char* decimal;    // N(18,3)
    const char* pointed;    // N(12,2): at most eight digits before the point read as one word
    bool null;
    int32_t small, whole;  // the whole numbers of the first two fields
    double number;         // the third field's float
    double pointedNumber;  // the fourth field's
  };
  const Case cases[] = {
      {"      5", "        5", "             1.500", "        0.25", false, 5, 5, 1.5, 0.25},
      {"     -7", "       -7", "            -0.125", "       -0.12", false, -7, -7, -0.125, -0.12},
      {"0000012", "000000012", "000000000000012.25", "000000012.25", false, 12, 12, 12.25, 12.25},
      {"1234567", "123456789", "  123456789012.345", "123456789.01", false, 1234567, 123456789, 123456789012.345,
       123456789.01},
      {"-123456", "-12345678", "      -9999999.999", " 99999999.99", false, -123456, -12345678, -9999999.999,
       99999999.99},
      {"  12   ", "   12    ", "      .5          ", "         .50", false, 12, 12, 0.5, 0.5},
      {"     +3", "       +3", "             +2.75", "       +2.75", false, 3, 3, 2.75, 2.75},
      {"       ", "         ", "                  ", "            ", true, 0, 0, 0, 0},
      {"     -0", "       -0", "            -0.000", "     1234.50", false, 0, 0, -0.0, 1234.5},
      {"   -0  ", "     -0  ", "1234567890123456.5", "       12.5 ", false, 0, 0, 1234567890123456.5, 12.5},
      {"  1 2  ", "   1 2   ", "      1 2.5       ", "     1 2.50 ", false, 0, 0, 0, 0},  // the engine's reading
  };
  std::string patch = "data = bytearray(open('n.dbf', 'rb').read())\n"
                      "header = data[8] | data[9] << 8\nsize = data[10] | data[11] << 8\n";
  for (size_t r = 0; r < std::size(cases); ++r) {
    patch += "data[header + " + std::to_string(r) + " * size + 1:header + " + std::to_string(r) + " * size + 47] = b'" +
             cases[r].smallText + cases[r].wholeText + cases[r].decimal + cases[r].pointed + "'\n";
  }
  patch += "open('n.dbf', 'wb').write(bytes(data))\n";
  ASSERT_TRUE(testing::runPython(folder_.path(), "t = dbf.Table('n.dbf', 'S N(7,0); W N(9,0); D N(18,3); P N(12,2)', dbf_type='vfp')\n"
                                                 "t.open(dbf.READ_WRITE)\n"
                                                 "for i in range(" + std::to_string(std::size(cases)) + "):\n"
                                                 "    t.append((i, i, i, i))\n"
                                                 "t.close()\n" + patch));
  auto table = std::make_unique<TMxeTable>(database_, false, false, folder_.file("n.dbf"));
  table->SetActive(true);
  TTurboReadScope reading({table.get()});
  table->First();
  for (size_t r = 0; r < std::size(cases); ++r) {
    const Case& c = cases[r];
    SCOPED_TRACE(std::string("'") + c.smallText + "' '" + c.wholeText + "' '" + c.decimal + "' '" + c.pointed + "'");
    ASSERT_FALSE(table->Eof());
    const bool engine = r + 1 == std::size(cases);
    auto engineLong = [&](const char* field) {
      vantor::zr::zr_Select(static_cast<int16_t>(table->WorkArea));
      return vantor::zr::zr_GetLong(field);
    };
    auto engineDouble = [&](const char* field) {
      vantor::zr::zr_Select(static_cast<int16_t>(table->WorkArea));
      return vantor::zr::zr_GetDouble(field);
    };
    // The float first, then the whole number of the same image, as a result
    // column and a condition read them.
    const double number = table->GetAsFloat(2);
    EXPECT_EQ(number, engine ? engineDouble("D") : c.number);
    EXPECT_EQ(std::signbit(number), std::signbit(c.number));
    EXPECT_EQ(table->GetAsFloat(3), engine ? engineDouble("P") : c.pointedNumber);
    for (int32_t field = 0; field < 4; ++field) EXPECT_EQ(table->GetIsNull(field), c.null) << field;
    const int32_t whole = table->GetAsInteger(1);
    EXPECT_EQ(whole, engine ? engineLong("W") : c.whole);
    EXPECT_EQ(table->GetAsFloat(1), static_cast<double>(whole));
    const int32_t small = table->GetAsInteger(0);
    EXPECT_EQ(small, engine ? engineLong("S") : c.small);
    EXPECT_EQ(table->GetAsFloat(0), engine ? engineDouble("S") : static_cast<double>(small));
    table->Next();
  }
  EXPECT_TRUE(table->Eof());
}

// A walk ends where the engine says it does: records whose image is all
// blanks, as the phantom record after the last one is, are walked over too.
TEST_F(SqlEngineTable, AWalkGoesOverBlankRecords) {
  ASSERT_TRUE(testing::runPython(folder_.path(), R"(
t = dbf.Table('b.dbf', 'T C(3)', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for text in ('', 'a', '', ''):
    t.append((text,))
t.close()
)"));
  auto table = std::make_unique<TMxeTable>(database_, false, false, folder_.file("b.dbf"));
  table->SetActive(true);
  for (const bool turbo : {false, true}) {
    table->SetTurboRead(turbo);
    std::vector<bool> nulls;
    for (table->First(); !table->Eof(); table->Next()) nulls.push_back(table->GetIsNull(0));
    EXPECT_EQ(nulls, (std::vector<bool>{true, false, true, true})) << turbo;
  }
}

TEST(SqlIndexKeys, EveryFieldOfAKeyIsKept) {
  TIndexItem item;
  item.SetKeyExpression("name;a");
  EXPECT_EQ(item.KeyFields, (std::vector<std::string>{"NAME", "A"}));
  item.SetKeyExpression("X");
  EXPECT_EQ(item.KeyFields, std::vector<std::string>{"X"});
}

}  // namespace
}  // namespace mxesql
