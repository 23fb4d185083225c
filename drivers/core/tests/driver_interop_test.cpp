// Our tables read by an independent DBF implementation (python3-dbf), and
// its tables read by us.
#include <gtest/gtest.h>

#include <cstring>

#include "test_host.h"

namespace mxe::test {
namespace {

// The driver writes three records and deletes the second, then python3-dbf reads the file. For i =
// 0, 1, 2 the amount is -1.25 * i (0, -1.25, -2.5), the day is 2455334 + i (2010-05-17 to
// 2010-05-19) and active is i % 2 (False, True, False).
TEST(DriverInterop, PythonDbfReadsOurTable) {
  DriverHost host("libmxecdx7.so");
  TempFolder folder;
  const std::string path = folder.file("ours.dbf");
  // Each descriptor gives the name, the value type, a type letter, the length and the decimals.
  // The lengths 10 + 6 + 8 + 1 plus one delete-flag byte make the 26-byte record that the records
  // tests read off the disk.
  WORKAREA* area = host.create(path, "OURS",
                               {{"NAME", MXE_VT_STRING, 0, 10, 0},
                                {"AMOUNT", MXE_VT_NUMERIC, 'N', 6, 2},
                                {"BORN", MXE_VT_JULIAN, 0, 8, 0},
                                {"ACTIVE", MXE_VT_LOGICAL, 0, 1, 0}});
  ASSERT_NE(area, nullptr);
  for (int i = 0; i < 3; ++i) {
    // dbfAppend returns 0 when it succeeds. Field numbers start at 1, in the order of the
    // descriptors.
    ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
    const std::string name = "name" + std::to_string(i);
    VALUE v{};
    v.type = MXE_VT_STRING;
    // The driver reads the text through the pointer, so name must stay alive until the put has
    // returned.
    v.data.ptr = const_cast<char*>(name.c_str());
    host.dbf().dbfPutValue(area, 1, &v);
    // A fresh VALUE for each put keeps a union member or flag from the last put from reaching the
    // next one.
    v = VALUE{};
    v.type = MXE_VT_DOUBLE;
    v.data.d = -1.25 * i;
    host.dbf().dbfPutValue(area, 2, &v);
    v = VALUE{};
    v.type = MXE_VT_JULIAN;
    v.data.i32 = 2455334 + i;
    host.dbf().dbfPutValue(area, 3, &v);
    v = VALUE{};
    v.type = MXE_VT_LOGICAL;
    v.data.i32 = i % 2;
    host.dbf().dbfPutValue(area, 4, &v);
  }
  // Record 2 is name1, the only row that python should show as deleted.
  host.dbf().dbfGo(area, 2);
  host.dbf().dbfDelete(area);
  // Only after a close that returns 1 are the cached blocks and the header on disk for the other
  // reader.
  ASSERT_EQ(host.dbf().dbfClose(area), 1);
  const std::string out = runPython(
      "import dbf\n"
      "t = dbf.Table(\"" + path + "\")\n"
      "t.open()\n"
      "for r in t: print(r.name.strip(), r.amount, r.born, r.active, dbf.is_deleted(r))\n");
  // The comparison is exact: the trimmed name, the amount as a Python float, the date in ISO form,
  // then active and deleted as booleans.
  EXPECT_EQ(out,
            "name0 0.0 2010-05-17 False False\n"
            "name1 -1.25 2010-05-18 True True\n"
            "name2 -2.5 2010-05-19 False False\n");
}

// python3-dbf writes a dBASE III table whose second record has no date, and the driver reads it.
// The driver then appends a record, and python3-dbf must see all three in order.
TEST(DriverInterop, WeReadPythonDbfTables) {
  TempFolder folder;
  const std::string path = folder.file("theirs.dbf");
  const std::string out = runPython(
      "import dbf, datetime\n"
      "t = dbf.Table(\"" + path + "\", \"name C(10); amount N(6,2); born D; active L\", dbf_type=\"db3\")\n"
      "t.open(dbf.READ_WRITE)\n"
      "t.append((\"Anna\", 12.5, datetime.date(2010,5,17), True))\n"
      "t.append((\"Bert\", -3.25, None, False))\n"
      "t.close()\n");
  // The script prints nothing, so any output here means it failed before the driver ever opens the
  // file.
  ASSERT_EQ(out, "");
  DriverHost host("libmxecdx7.so");
  WORKAREA* area = host.open(path, "THEIRS");
  ASSERT_NE(area, nullptr);
  int32_t count = 0;
  host.dbf().dbfRecCount(area, &count);
  ASSERT_EQ(count, 2);
  host.dbf().dbfGoTop(area);
  // The string read fills this buffer with the whole field, space-padded to its 10 characters.
  char text[1024];
  VALUE v{};
  v.type = MXE_VT_STRING;
  v.data.ptr = text;
  host.dbf().dbfGetValue(area, 1, &v, 0);
  EXPECT_STREQ(text, "Anna      ");
  VALUE d{};
  d.type = MXE_VT_JULIAN;
  host.dbf().dbfGetValue(area, 3, &d, 0);
  // 2455334 is the day that python showed as 2010-05-17 in the first test, so the dates of both
  // readers agree.
  EXPECT_EQ(d.data.i32, 2455334);
  VALUE l{};
  l.type = MXE_VT_LOGICAL;
  host.dbf().dbfGetValue(area, 4, &l, 0);
  EXPECT_EQ(l.data.i32, 1);
  // Moving to record 2 (Bert) checks a negative amount read back as a double.
  host.dbf().dbfSkip(area, 1);
  VALUE n{};
  n.type = MXE_VT_DOUBLE;
  host.dbf().dbfGetValue(area, 2, &n, 0);
  EXPECT_DOUBLE_EQ(n.data.d, -3.25);
  // Ours after theirs: the appended record is where a reader expects it.
  ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
  // v still has type MXE_VT_STRING from the first read. Only the pointer changes.
  v.data.ptr = const_cast<char*>("Carl");
  host.dbf().dbfPutValue(area, 1, &v);
  ASSERT_EQ(host.dbf().dbfClose(area), 1);
  const std::string names = runPython(
      "import dbf\n"
      "t = dbf.Table(\"" + path + "\")\n"
      "t.open()\n"
      "print(len(t), [r.name.strip() for r in t])\n");
  // Carl comes third, after the two records that python wrote, and the count of 3 shows that the
  // header was updated.
  EXPECT_EQ(names, "3 ['Anna', 'Bert', 'Carl']\n");
}

// A Visual FoxPro table keeps a two-digit year in header byte 1. The driver reports it as 2000
// plus that byte, reads the date, appends a record and closes. The header must still hold the
// two-digit year.
TEST(DriverInterop, VisualFoxProTablesKeepTheirBacklinkAndTwoDigitYear) {
  TempFolder folder;
  const std::string path = folder.file("vfp.dbf");
  ASSERT_EQ(runPython("import dbf, datetime\n"
                      "t = dbf.Table(\"" + path + "\", \"name C(10); born D\", dbf_type=\"vfp\")\n"
                      "t.open(dbf.READ_WRITE)\n"
                      "t.append((\"Anna\", datetime.date(2010,5,17)))\n"
                      "t.close()\n"),
            "");
  // readFile returns the file's bytes, and byte 1 is the header's year.
  const uint8_t yearBefore = readFile(path)[1];
  ASSERT_LT(yearBefore, 100);
  DriverHost host("libmxecdx7.so");
  WORKAREA* area = host.open(path, "VFP");
  ASSERT_NE(area, nullptr);
  char text[256] = {};
  VALUE info{};
  info.data.ptr = text;
  host.dbf().dbfInfo(area, 3, &info);
  // Info 3 yields a text whose characters from position 6 on are the year. A header byte of 24,
  // for example, must read as "2024".
  EXPECT_EQ(std::string(text).substr(6), std::to_string(2000 + yearBefore));
  host.dbf().dbfGoTop(area);
  VALUE date{};
  date.type = MXE_VT_JULIAN;
  host.dbf().dbfGetValue(area, 2, &date, 0);
  EXPECT_EQ(date.data.i32, 2455334);
  ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
  VALUE name{};
  name.type = MXE_VT_STRING;
  name.data.ptr = const_cast<char*>("Bert");
  host.dbf().dbfPutValue(area, 1, &name);
  ASSERT_EQ(host.dbf().dbfClose(area), 1);
  // The rewrite at close kept the two-digit form.
  EXPECT_LT(readFile(path)[1], 100);
  // The task's twoDigitHeaderYear is still 0, so the two-digit form was kept even with that
  // setting off.
  EXPECT_EQ(host.task().twoDigitHeaderYear, 0);
  EXPECT_EQ(runPython("import dbf\n"
                      "t = dbf.Table(\"" + path + "\")\n"
                      "t.open()\n"
                      "print([r.name.strip() for r in t])\n"),
            "['Anna', 'Bert']\n");
}

// Fields of the binary kinds FoxPro has, copied into fields of other types
// and from them: a number goes over as a number, a date-time as a date, a
// text as the value it reads as; a text that is none is refused.
TEST(DriverInterop, RecordCopiesConvertBinaryFieldsToOtherTypes) {
  TempFolder folder;
  const std::string from = folder.file("from.dbf"), to = folder.file("to.dbf");
  // The script creates a source table with one record of each kind and an empty target table.
  ASSERT_EQ(runPython("import dbf, datetime\n"
                      "from decimal import Decimal\n"
                      "t = dbf.Table(\"" + from + "\", \"K I; D B; M Y; S T; NUM N(8,2); TXT C(20); DT D\", dbf_type=\"vfp\")\n"
                      "t.open(dbf.READ_WRITE)\n"
                      "t.append((123, 2.5, Decimal(\"-7.25\"), datetime.datetime(2010, 5, 17, 10, 30, 15), 42.75,\n"
                      "          \"20240229235959\", datetime.date(2010, 5, 17)))\n"
                      "t.close()\n"
                      "t = dbf.Table(\"" + to + "\", \"KN N(12,0); MN N(12,4); SD D; KC C(11); NK I; DY Y; TT T; DT2 T\",\n"
                      "              dbf_type=\"vfp\")\n"
                      "t.open(dbf.READ_WRITE)\n"
                      "t.close()\n"),
            "");
  DriverHost host("libmxecdx7.so");
  WORKAREA* source = host.open(from, "FROM");
  WORKAREA* target = host.open(to, "TO");
  ASSERT_NE(source, nullptr);
  ASSERT_NE(target, nullptr);
  // K into KN and KC, M into MN, S into SD, NUM into NK, D into DY, TXT into TT, DT into DT2.
  DBTRANSPAIR pairs[] = {{1, 1}, {3, 2}, {4, 3}, {1, 4}, {5, 5}, {2, 6}, {6, 7}, {7, 8}};
  // Each pair names a source field and then a target field. K appears twice, going to a number and
  // to a text.
  DBTRANSINFO info{};
  info.target = target;
  info.pairCount = uint16_t(std::size(pairs));
  info.pairs = pairs;
  // dbfTrans returns 1 and reports no error. The expected python output below shows each
  // conversion: 42.75 rounds to 43 in the integer field, and 123 is right-aligned in 11
  // characters.
  ASSERT_EQ(host.dbf().dbfTrans(source, &info), 1);
  EXPECT_TRUE(host.errors.empty());

  // A text that is no number does not go into a binary number: the copy
  // fails, and the record it had appended goes again (no half-filled record
  // stays behind a failed copy).
  VALUE text{};
  text.type = MXE_VT_STRING;
  text.data.ptr = const_cast<char*>("abc");
  host.dbf().dbfGoTop(source);
  // The source's text field now holds "abc", which is no number.
  ASSERT_EQ(host.dbf().dbfPutValue(source, 6, &text), 1);
  // The one pair copies the text field into the integer field NK.
  DBTRANSPAIR refused[] = {{6, 5}};
  info.pairCount = 1;
  info.pairs = refused;
  // The copy returns 0 and reports error 2800 exactly once.
  EXPECT_EQ(host.dbf().dbfTransRec(source, &info), 0);
  EXPECT_EQ(host.errorNumbers(), std::vector<int32_t>{2800});
  // Both areas are closed before python reads the target.
  host.close(source);
  host.close(target);
  // len(t) of 1 shows that the failed copy left no record behind; the one record is the one from
  // the first copy.
  EXPECT_EQ(runPython("import dbf\n"
                      "t = dbf.Table(\"" + to + "\")\n"
                      "t.open()\n"
                      "r = t[0]\n"
                      "print(r.kn, r.mn, r.sd, repr(r.kc), r.nk, r.dy, r.tt, r.dt2)\n"
                      "print(len(t))\n"),
            "123 -7.25 2010-05-17 '        123' 43 2.5000 2024-02-29 23:59:59 2010-05-17 00:00:00\n"
            "1\n");
}

}  // namespace
}  // namespace mxe::test
