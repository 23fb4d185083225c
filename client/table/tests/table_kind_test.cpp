// The table type the component reports comes from the table's files, and
// the next open serves the table with that type's driver and its own
// index: an NZR table without memo fields (first byte 0x03, as a FoxPro
// table without memo fields has it) keeps its NZR tag as the order, and a
// record appended through the component is in that tag when the NZR driver
// opens the table again. Locally and through the stand-in server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/mxe_engine.h"
#include "server_fixture.h"

namespace vantor_test {
namespace {

using namespace vantor;
namespace fs = std::filesystem;

struct KindCase {
  const char* file;
  int16_t madeAs;       // the engine's table type it is made with
  bool memoField;       // with a memo field (the first byte then names the memo file)
  const char* renameIndex;  // the index file renamed to this (another case), or null
  TVantorTableType reported;
};

const KindCase kKinds[] = {
    {"plain.dbf", ZR_TABLE_NZR, false, nullptr, TVantorTableType::ttZRNZR},
    {"upper.dbf", ZR_TABLE_NZR, false, "UPPER.NZR", TVantorTableType::ttZRNZR},
    {"zmt.dbf", ZR_TABLE_NZR, true, nullptr, TVantorTableType::ttZRNZR},
    {"dbt.dbf", ZR_TABLE_NZR_DBT, true, nullptr, TVantorTableType::ttZRNZR_DBT},
    // A FoxPro table without memo fields: type 0, which opens as FoxPro.
    {"fox.dbf", ZR_TABLE_FOX, false, nullptr, TVantorTableType::ttZRNONE},
};

class TableKind : public ServerTableTest {
 protected:
  void SetUp() override {
    ServerTableTest::SetUp();
    for (const KindCase& c : kKinds) make(c);
    startServer();
  }

  // Records cid, ana, bo (natural order) with the tag NV on NAME.
  void make(const KindCase& c) {
    ASSERT_GT(zr::zr_CreateNew(path(c.file).c_str(), "MAKING", c.madeAs, c.memoField ? 2 : 1), 0);
    zr::zr_CreateField("NAME", "C", 10, 0);
    if (c.memoField) zr::zr_CreateField("NOTE", "M", 10, 0);
    ASSERT_NE(zr::zr_CreateExec(), 0);
    for (const char* name : {"cid", "ana", "bo"}) {
      ASSERT_GT(zr::zr_AppendBlank(), 0);
      zr::zr_PutString("NAME", name);
    }
    ASSERT_GT(zr::zr_IndexTag(nullptr, "NV", "NAME", 0, 0, nullptr), 0);
    zr::zr_Commit();
    zr::zr_Close();
    if (c.renameIndex != nullptr) {
      const fs::path index = path(fs::path(c.file).replace_extension(c.madeAs == ZR_TABLE_FOX ? ".cdx" : ".nzr"));
      ASSERT_TRUE(fs::exists(index));
      fs::rename(index, path(c.renameIndex));
    }
  }

  // Whether the NV tag of `table` holds `name`, as the driver the table was
  // made with reads it.
  bool inTag(const fs::path& table, int16_t madeAs, const std::string& name) {
    const int16_t area = zr::zr_Use(table.c_str(), "CHECKING", ZR_OPEN_READONLY, madeAs);
    EXPECT_GT(area, 0) << table;
    if (area <= 0) return false;
    const int16_t order = zr::zr_TagArea("NV");
    EXPECT_GT(order, 0) << "no tag NV in " << table;
    zr::zr_SetOrder(order);
    const bool found = zr::zr_Seek(name.c_str()) != 0;
    zr::zr_Close();
    return found;
  }
};

TEST_F(TableKind, TheReportedTypeOpensTheTableWithItsOwnIndex) {
  for (const bool server : {false, true}) {
    for (const KindCase& c : kKinds) {
      SCOPED_TRACE(std::string(c.file) + (server ? ", server" : ", local"));
      TVantorTable& t = server ? serverTable(c.file, "NV", false) : localTable(c.file, "NV", false);
      EXPECT_EQ(int(t.GetTableType()), int(c.reported));
      t.Open();
      EXPECT_EQ(t.IndexName(), "NV");
      EXPECT_EQ(names(t), "ana,bo,cid,");
      t.Append();
      t.FieldByName("NAME").SetAsString("abe");
      t.Post();
      t.Close();
      EXPECT_TRUE(inTag((server ? served_ : path("")) / c.file, c.madeAs, "abe")) << "the append left the tag behind";
    }
  }
}

}  // namespace
}  // namespace vantor_test
