// FoxPro tables of another writer (python3-dbf): their headers carry a
// backlink area after the field descriptors in every version, so only the
// descriptors before the end mark are fields. Read with their memos, written
// to, and read back by the writer that made them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "test_host.h"

namespace mxe::test {
namespace {

struct Kind {
  const char* dbfType;  // python3-dbf's name of the table kind
  uint8_t version;
  bool memoFlagged;     // python3-dbf leaves out the memo flag of a 0x30 table: its memo file is not ours to open
};

class DriverForeignTables : public ::testing::TestWithParam<Kind> {
 protected:
  std::string text(WORKAREA* area, uint16_t field) {
    char buffer[1024] = {};
    VALUE value{};
    value.type = MXE_VT_STRING;
    value.data.ptr = buffer;
    host.dbf().dbfGetValue(area, field, &value, 0);
    return std::string(buffer);
  }
  std::string memo(WORKAREA* area, uint16_t field) {
    VALUE value{};
    value.type = MXE_VT_MEMO;
    host.dbf().dbfGetValue(area, field, &value, 0);
    std::string copy = value.data.ptr ? static_cast<const char*>(value.data.ptr) : "<none>";
    std::free(value.data.ptr);
    return copy;
  }

  DriverHost host{"libmxecdx7.so"};
  TempFolder folder;
};

TEST_P(DriverForeignTables, OpenWithTheirOwnFieldsAndStayReadableForTheirWriter) {
  const std::string path = folder.file("theirs.dbf");
  ASSERT_EQ(runPython("import dbf, datetime\n"
                      "t = dbf.Table(\"" + path + "\", \"name C(10); amount N(6,2); notes M; born D; active L\","
                      " dbf_type=\"" + GetParam().dbfType + "\")\n"
                      "t.open(dbf.READ_WRITE)\n"
                      "t.append((\"Anna\", 12.5, \"erste Notiz\", datetime.date(2010,5,17), True))\n"
                      "t.append((\"Bert\", -3.25, \"\", None, False))\n"
                      "t.close()\n"),
            "");
  ASSERT_EQ(readFile(path)[0], GetParam().version);
  WORKAREA* area = host.open(path, "THEIRS");
  ASSERT_NE(area, nullptr);
  uint16_t count = 0;
  host.dbf().dbfFieldCount(area, &count);
  ASSERT_EQ(count, 5);
  const char* names[] = {"NAME", "AMOUNT", "NOTES", "BORN", "ACTIVE"};
  for (uint16_t i = 1; i <= count; ++i) {
    char name[129] = {};
    host.dbf().dbfFieldName(area, i, name);
    EXPECT_STREQ(name, names[i - 1]);
  }
  host.dbf().dbfGoTop(area);
  EXPECT_EQ(text(area, 1), "Anna      ");
  if (GetParam().memoFlagged) EXPECT_EQ(memo(area, 3), "erste Notiz");

  ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
  VALUE name{};
  name.type = MXE_VT_STRING;
  name.data.ptr = const_cast<char*>("Carl");
  host.dbf().dbfPutValue(area, 1, &name);
  host.close(area);
  EXPECT_EQ(runPython("import dbf\n"
                      "t = dbf.Table(\"" + path + "\")\n"
                      "t.open()\n"
                      "print(len(t.field_names), [r.name.strip() for r in t], t[0].notes)\n"),
            "5 ['Anna', 'Bert', 'Carl'] erste Notiz\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DriverForeignTables,
                         ::testing::Values(Kind{"fp", 0xF5, true}, Kind{"vfp", 0x30, false}),
                         [](const auto& info) { return std::string(info.param.dbfType); });

}  // namespace
}  // namespace mxe::test
