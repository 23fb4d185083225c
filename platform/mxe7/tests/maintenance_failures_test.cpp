// What a work area holds after pack and zap, and after one of them failed:
// the record it stands on read afresh from the new table, writes after a
// swap that could not be finished refused or kept, and a table with a
// password refused before anything changes when the area lacks it.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

struct Format {
  const char* name;
  int16_t type;
};
constexpr Format kFormats[] = {{"cdx", ZR_TABLE_FOX}, {"zmt", ZR_TABLE_NZR}, {"dbt", ZR_TABLE_NZR_DBT}};

class EngineMaintenanceFailures : public EngineTest {
 protected:
  // NAME C(10), FLAG C(1), NOTE M; a record per name, each with a memo; a
  // tag on NAME; closed.
  std::string create(const Format& format, const std::vector<std::string>& names) {
    const std::string file = path(std::string("t_") + format.name + ".dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "T", format.type, 3), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("FLAG", "C", 1, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (const std::string& name : names) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", name.c_str());
      zr_PutMemo("NOTE", ("memo of " + name).c_str());
    }
    EXPECT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    EXPECT_NE(zr_Close(), 0);
    return file;
  }

  static std::string trimmed(const char* field) {
    std::string text = zr_GetString(field);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // NAME and FLAG of every record in natural order.
  static std::vector<std::string> records() {
    std::vector<std::string> out;
    zr_SetOrder(0);
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      zr_Go(r);
      out.push_back(trimmed("NAME") + trimmed("FLAG"));
    }
    return out;
  }
};

TEST_F(EngineMaintenanceFailures, AfterAPackTheAreaHoldsTheRecordItStandsOnAndWritesGoToIt) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    requireDriver(format.type);
    if (IsSkipped()) return;
    const std::string file = create(format, {"zulu", "bravo", "alpha"});
    ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
    ASSERT_NE(zr_Go(1), 0);
    ASSERT_NE(zr_Delete(), 0);
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_SetOrder(1), 0);
    ASSERT_NE(zr_Go(2), 0);
    ASSERT_EQ(trimmed("NAME"), "bravo");
    ASSERT_NE(zr_Pack(), 0);
    // The pack renumbered the records: whatever the area stands on, its
    // values are that record's.
    const int32_t standsOn = zr_RecNo();
    const std::string shown = trimmed("NAME");
    ASSERT_NE(zr_PutString("FLAG", "X"), 0);
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type), 0);
    EXPECT_TRUE(codes().empty());
    std::vector<std::string> expected = {"bravo", "alpha"};
    expected.at(size_t(standsOn - 1)) += "X";
    EXPECT_EQ(shown + "X", expected.at(size_t(standsOn - 1)));
    EXPECT_EQ(records(), expected);
    ASSERT_NE(zr_Close(), 0);
  }
}

}  // namespace
}  // namespace mxe7_test
