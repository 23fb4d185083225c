// Copying records through the engine: into a new table (with a filter and
// memos), appending from another table with fields that differ, text files
// written byte for byte and read back, the structure as a table and back,
// the XML fragment of a record, and the errors of each.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

// Writes the bytes exactly as given, in binary mode so that no line ending is translated. An empty
// string leaves an empty file, which the empty-text-file error case relies on.
void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// One record of the sample table. createSample leaves a field unwritten when its text is empty,
// its qty is negative or its logical is 1. That is how record 2 stays blank in every field.
struct Row {
  const char* name;
  double qty;  // < 0: left blank
  const char* born;
  int logical;  // -1 true, 0 false, 1 left blank
  const char* notes;
  bool deleted;
};

// NAME C(6), QTY N(5,1), BORN D, OK L, NOTES M. Record 2 is left blank.
const std::vector<Row> kRows = {
    {"Ab, c", 4.5, "20240131", -1, "first memo", false},
    {"", -1, "", 1, "", false},
    {"Zed", 12.5, "19991231", 0, "gone", true},
    {"A<B&", 100, "20000229", -1, "x </FIELD> y", false},
};

// Every test here runs on the FOX driver. Dates are in the stored layout, so BORN reads back as
// "20240131" in contents(), in the text files and in the expectations.
class EngineTransfer : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    zr_SetDateFormat(ZR_DATE_STORED);
  }
  // Closes every area first, then restores the user delimiter and the date format. Tests change
  // both (";", "|", German dates), and the next test expects the defaults.
  void TearDown() override {
    zr_CloseAll();
    zr_SetUserDelimiter(",");
    zr_SetDateFormat(ZR_DATE_AMERICAN);
    EngineTest::TearDown();
  }

  // The table of kRows, open and current; its file name.
  std::string createSample(const std::string& name, const char* alias = "SAMPLE") {
    const std::string file = path(name).string();
    // The 5 is the number of fields defined before zr_CreateExec, matching the other creates in
    // this file (2, 3, 1 and 7).
    EXPECT_GT(zr_CreateNew(file.c_str(), alias, ZR_TABLE_FOX, 5), 0);
    zr_CreateField("NAME", "C", 6, 0);
    zr_CreateField("QTY", "N", 5, 1);
    zr_CreateField("BORN", "D", 8, 0);
    zr_CreateField("OK", "L", 1, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    // Each row is appended blank and only its non-blank values are written, then committed on its
    // own. The third row, "Zed", is also deleted, so it carries the deletion mark into copies.
    for (const Row& row : kRows) {
      zr_AppendBlank();
      if (*row.name) zr_PutString("NAME", row.name);
      if (row.qty >= 0) zr_PutDouble("QTY", row.qty);
      if (*row.born) zr_PutDateString("BORN", row.born);
      if (row.logical != 1) zr_PutLogical("OK", static_cast<int16_t>(row.logical));
      if (*row.notes) zr_PutMemo("NOTES", row.notes);
      if (row.deleted) zr_Delete();
      zr_Commit();
    }
    return file;
  }

  // NAME|QTY|BORN|OK|NOTES|deleted of every record of the current area.
  static std::vector<std::string> contents(bool withMemo = true) {
    // Values are joined untrimmed, so the field widths are part of every comparison. withMemo is
    // false for the text-file round trip, since text files carry no memo.
    std::vector<std::string> out;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) {
      std::string line = std::string(zr_GetString("NAME")) + "|" + zr_GetString("QTY") + "|" +
                         zr_GetString("BORN") + "|" + zr_GetString("OK");
      if (withMemo) line += "|" + memo("NOTES");
      out.push_back(line + (zr_Deleted() ? "|*" : ""));
    }
    return out;
  }
};

#ifndef MXE_TRANSFER_INTEROP

// Copies with and without a filter. A deleted record is still copied when the filter lets it
// through, and it keeps its mark.
TEST_F(EngineTransfer, CopyFileCopiesVisibleRecordsWithMemosAndDeletionMarks) {
  createSample("src.dbf");
  const int16_t source = zr_WorkArea("SAMPLE");
  const std::vector<std::string> all = contents();
  ASSERT_NE(zr_CopyFile(path("all.dbf").string().c_str()), 0);
  // Copying must leave the source's area current.
  EXPECT_EQ(zr_WorkArea("SAMPLE"), source);
  // "QTY > 10" keeps Zed (12.5) and A<B& (100). Ab, c (4.5) and the blank record drop out, so
  // big.dbf holds exactly all[2] and all[3].
  ASSERT_NE(zr_SetFilter("QTY > 10"), 0);
  ASSERT_NE(zr_CopyFile(path("big.dbf").string().c_str()), 0);
  EXPECT_TRUE(codes().empty());

  ASSERT_GT(zr_Use(path("all.dbf").string().c_str(), "ALLCOPY", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  EXPECT_EQ(contents(), all);
  // The third record of the full copy, Zed, keeps its deletion mark as the trailing '*'.
  EXPECT_EQ(contents()[2].back(), '*');
  zr_Close();
  ASSERT_GT(zr_Use(path("big.dbf").string().c_str(), "BIG", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  EXPECT_EQ(contents(), (std::vector<std::string>{all[2], all[3]}));
  // The copy owns its memos: changing one leaves the source's alone.
  zr_GoTop();
  // The first record of BIG is Zed. Rewriting its memo and then reading record 3 of the source
  // shows the source's "gone" untouched, so the copy has memo blocks of its own.
  zr_PutMemo("NOTES", "changed");
  zr_Commit();
  zr_Select(source);
  zr_Go(3);
  EXPECT_EQ(memo("NOTES"), "gone");
}

// Binary memos and texts with zero bytes keep their bytes and kind through a copy.
TEST_F(EngineTransfer, CopyFileCopiesBinaryMemos) {
  const std::string file = path("bin.dbf").string();
  const std::string copy = path("bincopy.dbf").string();
  ASSERT_GT(zr_CreateNew(file.c_str(), "BIN", ZR_TABLE_FOX, 2), 0);
  zr_CreateField("NAME", "C", 4, 0);
  zr_CreateField("DATA", "M", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  // Eleven bytes with zeros inside and at the end. The length is given explicitly, because a C
  // string would stop at the first zero.
  const std::string bytes("\0\x01\x02binary\xFF\0", 11);
  // Record 1 is stored with the blob header off (0) and record 2 with it on (1). The value travels
  // as the pointer argument of zr_SysProp.
  for (intptr_t header : {0, 1}) {  // stored bare and with its header
    zr_SysProp(ZR_SYSPROP_BLOB_HEADER, reinterpret_cast<void*>(header));
    zr_AppendBlank();
    ASSERT_EQ(zr_PutBlob("DATA", bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
  }
  // Turns the header setting back off before the third record gets a plain text memo.
  zr_SysProp(ZR_SYSPROP_BLOB_HEADER, nullptr);
  zr_AppendBlank();
  zr_PutMemo("DATA", "plain text");
  zr_Commit();
  ASSERT_NE(zr_CopyFile(copy.c_str()), 0);
  zr_Close();
  ASSERT_GT(zr_Use(copy.c_str(), "COPY", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  // Checks records 1 and 2 only. The loop leaves the area on record 3, which the line after it
  // reads as text.
  for (zr_GoTop(); zr_RecNo() < 3; zr_Skip(1)) {
    ASSERT_EQ(zr_GetBlobLength("DATA"), int32_t(bytes.size()));
    // The buffer is prefilled with '?' so that a short read would show as a mismatch.
    std::string got(bytes.size(), '?');
    EXPECT_EQ(zr_GetBlob("DATA", got.data()), int32_t(bytes.size()));
    EXPECT_EQ(got, bytes);
  }
  EXPECT_EQ(memo("DATA"), "plain text");
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

// Variable fields keep their values through copies (long texts live in the
// memo file); in text files an integer takes 10 columns (SDF) or its digits.
TEST_F(EngineTransfer, VariableFieldsInCopiesAndTextFiles) {
  const std::string file = path("var.dbf").string();
  ASSERT_GT(zr_CreateNew(file.c_str(), "VAR", ZR_TABLE_FOX, 3), 0);
  zr_CreateField("NAME", "C", 3, 0);
  zr_CreateField("NUM", "I", 0, 0);
  zr_CreateField("TXT", "V", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  // The text is 44 bytes against a field of 10, so it must go to the memo file.
  const std::string spilled = "a text longer than the field's own ten bytes";
  zr_AppendBlank();
  zr_PutString("NAME", "one");
  zr_PutLong("NUM", -123);
  zr_PutString("TXT", spilled.c_str());
  zr_AppendBlank();
  zr_PutString("NAME", "two");
  zr_PutLong("NUM", 4567);
  zr_PutDouble("TXT", 19.75);
  zr_Commit();
  auto values = [] {
    std::vector<std::string> out;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1))
      out.push_back(std::string(zr_GetString("NUM")) + "|" + zr_GetTrimString("TXT"));
    return out;
  };
  const std::vector<std::string> expected = values();
  // NUM reads back right-aligned in 10 columns: "-123" takes 4 of them, so 6 spaces lead. TXT
  // reads back whole.
  ASSERT_EQ(expected[0], "      -123|" + spilled);

  ASSERT_NE(zr_CopyFile(path("varcopy.dbf").string().c_str()), 0);
  // From the file names and the expected bytes, kind 22 is the fixed-width (SDF) layout and 21 the
  // delimited one.
  ASSERT_NE(zr_CopyFileText(path("var.sdf").string().c_str(), 22), 0);
  ASSERT_NE(zr_CopyFileText(path("var.csv").string().c_str(), 21), 0);
  // In SDF the integer is left-aligned in 10 columns ("-123" plus 6 spaces). No TXT column appears
  // in either layout. Every line ends in CR LF, and the file ends with 0x1A.
  EXPECT_EQ(readFileText(path("var.sdf")), "one-123      \r\ntwo4567      \r\n\x1A");
  EXPECT_EQ(readFileText(path("var.csv")), "\"one\",-123\r\n\"two\",4567\r\n\x1A");
  zr_Close();
  ASSERT_GT(zr_Use(path("varcopy.dbf").string().c_str(), "COPY", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  EXPECT_EQ(values(), expected);
  // The copy's long text is its own: rewriting it leaves the source's alone.
  zr_GoTop();
  zr_PutString("TXT", "another text that is long enough to spill");
  zr_Commit();
  zr_Close();
  // The source is reopened exclusive. It must still hold its original values, and the zr_Zap below
  // empties it for each read-back.
  ASSERT_GT(zr_Use(file.c_str(), "VAR", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  EXPECT_EQ(values(), expected);
  // The integers come back from both text layouts.
  for (const char* text : {"var.sdf", "var.csv"}) {
    SCOPED_TRACE(text);
    zr_Zap();
    // Index 4 is 's' in "var.sdf" and 'c' in "var.csv", so the matching kind, 22 or 21, is used to
    // read each file back.
    ASSERT_NE(zr_AppendFrom(path(text).string().c_str(), text[4] == 's' ? 22 : 21, ""), 0);
    std::vector<std::string> got;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) got.push_back(std::string(zr_GetString("NAME")) + zr_GetString("NUM"));
    // NAME "one" followed by NUM in its 10 right-aligned columns gives "one      -123".
    EXPECT_EQ(got, (std::vector<std::string>{"one      -123", "two      4567"}));
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

TEST_F(EngineTransfer, ALongVariableTextGoesWholeIntoACopy) {
  const std::string file = path("long.dbf").string();
  ASSERT_GT(zr_CreateNew(file.c_str(), "LONG", ZR_TABLE_FOX, 1), 0);
  zr_CreateField("TXT", "V", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  // Longer than any read the host gets of it, with a mark at its end.
  const std::string text = std::string(3000, 'x') + "END-OF-THE-TEXT";
  zr_AppendBlank();
  ASSERT_NE(zr_PutString("TXT", text.c_str()), 0);
  zr_Commit();
  ASSERT_NE(zr_CopyFile(path("longcopy.dbf").string().c_str()), 0);
  EXPECT_NE(readFileText(path("longcopy.fpt")).find("END-OF-THE-TEXT"), std::string::npos);
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

TEST_F(EngineTransfer, AppendFromMatchesFieldsByNameAndConvertsThem) {
  createSample("src.dbf");
  zr_Close();
  // NAME shorter, QTY with other width and decimals, no BORN, an extra field.
  ASSERT_GT(zr_CreateNew(path("dst.dbf").string().c_str(), "DST", ZR_TABLE_FOX, 4), 0);
  zr_CreateField("EXTRA", "C", 3, 0);
  zr_CreateField("QTY", "N", 8, 3);
  zr_CreateField("NAME", "C", 3, 0);
  zr_CreateField("NOTES", "M", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  // The source filter drops the blank record, whose QTY is empty. The deleted Zed is appended.
  ASSERT_NE(zr_AppendFrom(path("src.dbf").string().c_str(), ZR_TABLE_FOX, "QTY > 1"), 0);
  EXPECT_TRUE(codes().empty());
  std::vector<std::string> got;
  for (zr_GoTop(); !zr_Eof(); zr_Skip(1))
    got.push_back(std::string(zr_GetString("EXTRA")) + "|" + zr_GetString("QTY") + "|" + zr_GetString("NAME") + "|" +
                  memo("NOTES"));
  // Worked values: "Ab, c" is cut to "Ab,", 4.5 becomes "   4.500" in 8 columns with 3 decimals,
  // and EXTRA, with no source field, stays 3 blanks.
  EXPECT_EQ(got, (std::vector<std::string>{"   |   4.500|Ab,|first memo", "   |  12.500|Zed|gone",
                                           "   | 100.000|A<B|x </FIELD> y"}));
  EXPECT_EQ(zr_WorkArea("DST"), zr_WorkArea("DST"));
  EXPECT_EQ(std::string(zr_Alias(zr_WorkArea("DST"))), "DST");
}

TEST_F(EngineTransfer, ErrorsOfTransfers) {
  createSample("src.dbf");
  zr_Close();
  writeBytes(path("empty.txt"), "");
  // One failing append per case. Each case has its target's fields, whether the target is reopened
  // read-only, the source file with its kind, and the code that must be reported.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> fields;  // of the target
    bool readOnly;
    const char* source;
    int16_t kind;
    int32_t code;
  } cases[] = {
      {"type mismatch", {{"NAME", "N"}}, false, "src.dbf", ZR_TABLE_FOX, 400},
      {"no common field", {{"OTHER", "C"}}, false, "src.dbf", ZR_TABLE_FOX, 500},
      {"read-only target", {{"NAME", "C"}}, true, "src.dbf", ZR_TABLE_FOX, 2000},
      {"missing text file", {{"NAME", "C"}}, false, "none.txt", 21, 1800},
      {"empty text file", {{"NAME", "C"}}, false, "empty.txt", 22, 2300},
      {"missing table", {{"NAME", "C"}}, false, "none.dbf", ZR_TABLE_FOX, 1800},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own target, t1.dbf to t6.dbf, so that no case meets a file left by the
    // one before.
    const std::string file = path("t" + std::to_string(++n) + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "T", ZR_TABLE_FOX, 1), 0);
    // Every target field has width 6 and no decimals. A NAME of type N is what makes the
    // type-mismatch case.
    for (auto [name, type] : c.fields) zr_CreateField(name, type, 6, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    if (c.readOnly) {
      zr_Close();
      ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_READONLY, ZR_TABLE_FOX), 0);
    }
    clearReports();
    // A failed append returns 0, reports its code and leaves the target with no records.
    EXPECT_EQ(zr_AppendFrom(path(c.source).string().c_str(), c.kind, ""), 0);
    EXPECT_TRUE(reported(c.code));
    EXPECT_EQ(zr_RecCount(), 0);
    zr_Close();
  }
  // An empty string, two characters, a quote, a CR and a digit are each refused with exactly one
  // report, 3250. The ";" after them is accepted silently.
  for (const char* bad : {"", "ab", "\"", "\r", "7"}) {
    clearReports();
    zr_SetUserDelimiter(bad);
    EXPECT_EQ(codes(), (std::vector<int32_t>{3250})) << bad;
  }
  clearReports();
  zr_SetUserDelimiter(";");
  EXPECT_TRUE(codes().empty());
}

// A copy is written apart and moved into place: it lands under the names a
// create of the target gives (the table extension added to a name without
// one, none for a name ending in a dot, the memo file named after the
// table), with nothing else beside them; a target in a missing folder is a
// creation error that leaves nothing.
TEST_F(EngineTransfer, ACopyLandsUnderTheNamesACreateGives) {
  createSample("src.dbf");
  const struct Case {
    const char* target;
    std::vector<std::string> made;
  } cases[] = {
      {"plain", {"plain.DBF", "plain.FPT"}},
      {"dotted.", {"dotted", "dotted.fpt"}},
      {"named.tab", {"named.fpt", "named.tab"}},
      {"text.txt", {"text.txt"}},
      {"missing/copy.dbf", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The case's index, taken from its address in the array, gives each case its own folder,
    // names_0 to names_4, so that the listings cannot mix.
    const std::filesystem::path folder = path(std::string("names_") + std::to_string(&c - cases));
    // Only the case folder is created. The "missing" subfolder of the last target never exists, so
    // that copy must fail with 1600 and leave the folder empty.
    std::filesystem::create_directory(folder);
    const std::string target = (folder / c.target).string();
    clearReports();
    const bool text = std::string(c.target) == "text.txt";
    // Only text.txt goes through the text copy (kind 21), and that writes no memo file. Every
    // other target is a table copy.
    const bool copied = (text ? zr_CopyFileText(target.c_str(), 21) : zr_CopyFile(target.c_str())) != 0;
    EXPECT_EQ(copied, !c.made.empty());
    if (c.made.empty()) {
      EXPECT_EQ(codes(), std::vector<int32_t>{1600});
    }
    std::vector<std::string> names;
    // The sorted listing must equal the expected names exactly, so any file left over from writing
    // the copy apart would fail the test. The sort is by bytes, so "named.fpt" comes before
    // "named.tab".
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.made);
  }
}

// A copy written over the table it comes from, or over its memo file, would
// destroy the records it is reading.
TEST_F(EngineTransfer, CopiesNeverOverwriteTheSourceTable) {
  const std::string file = createSample("src.dbf");
  zr_Close();
  // The source is open shared while each copy is tried over its own table file or memo file.
  ASSERT_GT(zr_Use(file.c_str(), "SAMPLE", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  const std::string before = readFileText(file);
  const std::string memoFile = path("src.fpt").string();
  const std::string memosBefore = readFileText(memoFile);
  // All three attempts must fail. Afterwards the table and memo bytes are unchanged and the source
  // still holds all four records.
  EXPECT_EQ(zr_CopyFile(file.c_str()), 0);
  EXPECT_EQ(zr_CopyFileText(file.c_str(), 22), 0);
  EXPECT_EQ(zr_CopyFileText(memoFile.c_str(), 21), 0);
  EXPECT_FALSE(codes().empty());
  EXPECT_EQ(readFileText(file), before);
  EXPECT_EQ(readFileText(memoFile), memosBefore);
  zr_Select(zr_WorkArea("SAMPLE"));
  EXPECT_EQ(zr_RecCount(), int32_t(kRows.size()));
}

TEST_F(EngineTransfer, TextFilesAreWrittenByteForByte) {
  createSample("src.dbf");
  // Kind 25 separates fields with the user delimiter, set here to ";".
  zr_SetUserDelimiter(";");
  const std::string eof = "\x1A";
  struct Case {
    int16_t kind;
    std::string expected;
  } cases[] = {
      {22, std::string("Ab, c   4.520240131T\r\n") + "                   F\r\n" + "Zed    12.519991231F\r\n" +
               "A<B&  100.020000229T\r\n"},
      {21, "\"Ab, c\",4.5,20240131,T\r\n\"\",,        ,F\r\n\"Zed\",12.5,19991231,F\r\n\"A<B&\",100.0,20000229,T\r\n"},
      {23, "\"Ab, c\"\t4.5\t20240131\tT\r\n\"\"\t\t        \tF\r\n\"Zed\"\t12.5\t19991231\tF\r\n"
           "\"A<B&\"\t100.0\t20000229\tT\r\n"},
      {25, "Ab, c ;  4.5;20240131;T\r\n      ;     ;        ;F\r\nZed   ; 12.5;19991231;F\r\n"
           "A<B&  ;100.0;20000229;T\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto file = path("out" + std::to_string(c.kind) + ".txt");
    // On failure the message shows the reported codes and the text of the first report.
    ASSERT_NE(zr_CopyFileText(file.string().c_str(), c.kind), 0) << ::testing::PrintToString(codes()) << (reports().empty() ? "" : reports()[0].text);
    EXPECT_EQ(readFileText(file), c.expected + eof);
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineTransfer, TextFilesReadBackIntoTheSameRecords) {
  createSample("src.dbf");
  const std::vector<std::string> expected = contents(false);
  // "|" is the delimiter for kind 25. No sample value contains it.
  zr_SetUserDelimiter("|");
  for (int16_t kind : {21, 22, 23, 25}) {
    SCOPED_TRACE(kind);
    // Reselects the source, because the previous pass opened and closed its copy.
    zr_Select(zr_WorkArea("SAMPLE"));
    const std::string text = path("t" + std::to_string(kind) + ".txt").string();
    ASSERT_NE(zr_CopyFileText(text.c_str(), kind), 0);
    const std::string copy = path("c" + std::to_string(kind) + ".dbf").string();
    // Each kind is read into an empty table with the source's fields.
    ASSERT_NE(zr_CopyStructure(copy.c_str(), "COPY"), 0);
    ASSERT_GT(zr_Use(copy.c_str(), "COPY", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
    ASSERT_NE(zr_AppendFrom(text.c_str(), kind, ""), 0);
    std::vector<std::string> got = contents(false);
    std::vector<std::string> want = expected;
    // Drops the two characters "|*" from the deleted Zed's line.
    want[2].resize(want[2].size() - 2);  // text files carry no deletion mark
    // Without memo or mark, the last character of record 2's line is its OK value. It is blank in
    // the source and F after the round trip.
    want[1].back() = 'F';                // a blank logical is written as false
    EXPECT_EQ(got, want);
    zr_Close();
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineTransfer, TextLinesOfOtherWriters) {
  ASSERT_GT(zr_CreateNew(path("in.dbf").string().c_str(), "IN", ZR_TABLE_FOX, 3), 0);
  zr_CreateField("NAME", "C", 10, 0);
  zr_CreateField("NUM", "N", 4, 0);
  zr_CreateField("FLAG", "L", 1, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  struct Case {
    int16_t kind;
    std::string text;
    std::vector<std::string> records;
  } cases[] = {
      {21, "\"Smith, J\",42,T\r\n", {"Smith, J  |  42|T"}},
      {21, "Plain,7,F\r\nlast,1,T", {"Plain     |   7|F", "last      |   1|T"}},
      {21, "a,1\r\nunix,2,T\nb,3,T\r\n\x1Aignored,9,T\r\n", {"a         |   1| ", "unix      |   2|T", "b         |   3|T"}},
      {21, "too,1,T,extra,values\r\n", {"too       |   1|T"}},
      {22, "short\r\nfull name   12T\r\n", {"short     |    | ", "full name |  12|T"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts from an empty table.
    zr_Zap();
    writeBytes(path("in.txt"), c.text);
    ASSERT_NE(zr_AppendFrom(path("in.txt").string().c_str(), c.kind, ""), 0);
    std::vector<std::string> got;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1))
      got.push_back(std::string(zr_GetString("NAME")) + "|" + zr_GetString("NUM") + "|" + zr_GetString("FLAG"));
    EXPECT_EQ(got, c.records);
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineTransfer, StructureTableRoundTrip) {
  ASSERT_GT(zr_CreateNew(path("src.dbf").string().c_str(), "SAMPLE", ZR_TABLE_FOX, 7), 0);
  zr_CreateField("NAME", "C", 6, 0);
  zr_CreateField("QTY", "N", 5, 1);
  zr_CreateField("BORN", "D", 8, 0);
  zr_CreateField("OK", "L", 1, 0);
  zr_CreateField("NOTES", "M", 10, 0);
  zr_CreateField("NUM", "I", 0, 0);
  zr_CreateField("TXT", "V", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  // Writes the field list as a table, then creates new.dbf from that table.
  ASSERT_NE(zr_CopyStructureExtended(path("stru.dbf").string().c_str()), 0);
  ASSERT_NE(zr_CreateFrom(path("new.dbf").string().c_str(), "NEW", path("stru.dbf").string().c_str(), ZR_TABLE_FOX), 0);
  const int16_t created = zr_WorkArea("NEW");
  ASSERT_GT(created, 0);
  zr_Select(created);
  std::vector<std::string> fields;
  for (int16_t i = 1; i <= zr_FieldCount(); ++i) {
    const std::string name = zr_FieldName(i);
    fields.push_back(name + " " + zr_FieldType(name.c_str()) + " " + std::to_string(zr_FieldWidth(name.c_str())) +
                     " " + std::to_string(zr_FieldDecimals(name.c_str())));
  }
  // Besides the five plain fields, the integer comes back as "NUM V 4 0" and the variable field as
  // "TXT V 16 0". The new table holds no records.
  EXPECT_EQ(fields, (std::vector<std::string>{"NAME C 6 0", "QTY N 5 1", "BORN D 8 0", "OK L 1 0", "NOTES M 10 0",
                                             "NUM V 4 0", "TXT V 16 0"}));
  EXPECT_EQ(zr_RecCount(), 0);
  zr_CloseAll();
  // A table without the four structure fields is no structure table.
  EXPECT_EQ(zr_CreateFrom(path("bad.dbf").string().c_str(), "BAD", path("src.dbf").string().c_str(), ZR_TABLE_FOX), 0);
  EXPECT_TRUE(reported(3150)) << ::testing::PrintToString(codes());
  EXPECT_FALSE(std::filesystem::exists(path("bad.dbf")));
}

TEST_F(EngineTransfer, XmlFragmentEscapesWhatItCarries) {
  createSample("src.dbf");
  zr_SetDateFormat(ZR_DATE_GERMAN);
  // The century setting is reset at the end because TearDown doesn't restore it.
  zr_SetCentury(-1);
  zr_Go(4);
  // German dates with the century give 29.02.2000. The "<" and "&" in values are escaped, so the
  // memo's "</FIELD>" can't close its element. Every element ends in CR LF.
  EXPECT_EQ(std::string(zr_GetXML()),
            "<RECORD recno=\"4\">\r\n"
            "<FIELD name=\"NAME\">A&lt;B&amp;</FIELD>\r\n"
            "<FIELD name=\"QTY\">100.0</FIELD>\r\n"
            "<FIELD name=\"BORN\">29.02.2000</FIELD>\r\n"
            "<FIELD name=\"OK\">T</FIELD>\r\n"
            "<FIELD name=\"NOTES\">x &lt;/FIELD&gt; y</FIELD>\r\n"
            "</RECORD>\r\n");
  zr_Go(2);
  // The blank record still lists every field, each as an empty element.
  EXPECT_EQ(std::string(zr_GetXML()),
            "<RECORD recno=\"2\">\r\n"
            "<FIELD name=\"NAME\"></FIELD>\r\n"
            "<FIELD name=\"QTY\"></FIELD>\r\n"
            "<FIELD name=\"BORN\"></FIELD>\r\n"
            "<FIELD name=\"OK\"></FIELD>\r\n"
            "<FIELD name=\"NOTES\"></FIELD>\r\n"
            "</RECORD>\r\n");
  zr_SetCentury(0);
  EXPECT_TRUE(codes().empty());
}

#else  // the tests against independent readers and writers (label interop)

TEST_F(EngineTransfer, TableWrittenByCopyFileReadsWithDbfread) {
  createSample("src.dbf");
  // The filter drops the blank record. The deleted Zed is kept, and the reader lists it last,
  // marked with '*'.
  ASSERT_NE(zr_SetFilter("QTY > 1"), 0);
  const std::string copy = path("copy.dbf").string();
  ASSERT_NE(zr_CopyFile(copy.c_str()), 0);
  EXPECT_TRUE(codes().empty());
  // Every area is closed before the outside reader opens the copy.
  zr_CloseAll();
  writeBytes(path("read.py"),
             "import sys, dbfread\n"
             "t = dbfread.DBF(sys.argv[1], encoding='cp1252')\n"
             "for mark, records in (('', t.records), ('*', t.deleted)):\n"
             "    for r in records:\n"
             "        print(mark + r['NAME'], r['QTY'], r['BORN'], r['OK'], r['NOTES'], sep='|')\n");
  EXPECT_EQ(runCommand("/usr/bin/python3 '" + path("read.py").string() + "' '" + copy + "' 2>&1"),
            "Ab, c|4.5|2024-01-31|True|first memo\n"
            "A<B&|100.0|2000-02-29|True|x </FIELD> y\n"
            "*Zed|12.5|1999-12-31|False|gone\n");
}

TEST_F(EngineTransfer, AppendFromATableWrittenByPythonDbf) {
  writeBytes(path("write.py"),
             "import sys, dbf, datetime\n"
             "t = dbf.Table(sys.argv[1], 'NAME C(8); QTY N(6,2); BORN D; NOTES M', dbf_type='fp', codepage='cp1252')\n"
             "t.open(dbf.READ_WRITE)\n"
             "t.append(('Py one', 1.26, datetime.date(2021, 5, 6), 'from python'))\n"
             "t.append(('Py two', 300, None, ''))\n"
             "t.close()\n");
  const std::string base = path("py").string();
  // An empty output means the script wrote py.dbf and py.fpt without error.
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + path("write.py").string() + "' '" + base + "' 2>&1"), "");
  createSample("src.dbf");
  ASSERT_NE(zr_AppendFrom((base + ".dbf").c_str(), ZR_TABLE_FOX, ""), 0);
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
  const std::vector<std::string> all = contents();
  ASSERT_EQ(all.size(), kRows.size() + 2);
  // 1.26 lands in QTY N(5,1) as "  1.3". OK has no source field and stays blank, and the date is
  // in the stored layout.
  EXPECT_EQ(all[4], "Py one|  1.3|20210506| |from python");
  // A missing date reads as 8 blanks, and the empty memo reads as empty.
  EXPECT_EQ(all[5], "Py two|300.0|        | |");
}

#endif

}  // namespace
}  // namespace mxe7_test
