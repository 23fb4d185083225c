// Tags the driver builds over a table of 10,000 records, read back by an
// independent reader (Perl's XBase::Index): each lists the records in the
// order our walk gives them.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

using mxe7_test::EngineTest;

// Runs the Perl lister through a shell pipe and collects the number after the last tab of each
// output line. A line with no tab gives -1, so a stray line makes the comparison fail rather than
// vanish. If the pipe cannot open, the result is empty. The reader's error output is thrown away.
std::vector<int32_t> perlRecords(const std::string& cdx, const std::string& dbf, const std::string& tag,
                                 const std::string& type) {
  // The type argument is added only when it is non-empty. With an empty type, the reader takes the
  // field type from the table.
  const std::string command = "/usr/bin/perl '" CDX_LIST_SCRIPT "' '" + cdx + "' '" + dbf + "' " + tag +
                              (type.empty() ? "" : " " + type) + " 2>/dev/null";
  std::vector<int32_t> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    const std::string s(line);
    const auto tab = s.rfind('\t');
    out.push_back(tab == std::string::npos ? -1 : std::stoi(s.substr(tab + 1)));
  }
  pclose(pipe);
  return out;
}

class EngineOrdersInterop : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Tests of this fixture are skipped when the FOX driver is not available.
    requireDriver(ZR_TABLE_FOX);
  }
};

TEST_F(EngineOrdersInterop, XBaseIndexListsOurTagsInOurOrder) {
  const std::string dbf = path("people.dbf").string();
  ASSERT_GT(zr_CreateNew(dbf.c_str(), "PEOPLE", ZR_TABLE_FOX, 5), 0);
  zr_CreateField("NAME", "C", 20, 0);
  zr_CreateField("AMOUNT", "N", 10, 2);
  zr_CreateField("BORN", "D", 8, 0);
  zr_CreateField("CODE", "C", 3, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  zr_SetDateFormat(ZR_DATE_STORED);
  // A fixed seed gives the same 10,000 records on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int i = 0; i < 10000; ++i) {
    ASSERT_GT(zr_AppendBlank(), 0);
    std::string name;
    // Names are 3 to 14 letters, which fits the 20-character NAME field.
    for (int k = 0, n = 3 + int(rng() % 12); k < n; ++k) name += char('A' + rng() % 26);
    zr_PutString("NAME", name.c_str());
    // Amounts run from -10000.00 to 9999.99, which fits N(10,2).
    zr_PutDouble("AMOUNT", double(int(rng() % 2000000) - 1000000) / 100);
    char born[9];
    // The day stops at 28, so every year and month combination is a real date.
    std::snprintf(born, sizeof born, "%04d%02d%02d", 1900 + int(rng() % 120), 1 + int(rng() % 12),
                  1 + int(rng() % 28));
    zr_PutDateString("BORN", born);
    // CODE takes one of the ten letters A to J. The CODE tag, built with option 1, should
    // therefore hold ten keys.
    zr_PutString("CODE", std::string(1, char('A' + rng() % 10)).c_str());
  }
  ASSERT_NE(zr_Commit(), 0);
  struct Tag {
    const char* name;
    const char* key;
    int16_t options;
    int16_t descending;
    const char* type;  // the field type handed to the reader, empty: from the table
  };
  const Tag tags[] = {
      {"NAME", "NAME", 0, 0, ""},      {"AMOUNT", "AMOUNT", 0, 0, ""}, {"BORN", "BORN", 0, 0, "N"},
      {"NAMEDESC", "NAME", 0, -1, ""}, {"CODE", "CODE", 1, 0, ""},
  };
  std::vector<int16_t> orders;
  for (const Tag& t : tags) orders.push_back(zr_IndexTag(nullptr, t.name, t.key, t.options, t.descending, nullptr));
  std::vector<std::vector<int32_t>> walks;
  for (int16_t order : orders) {
    ASSERT_GT(order, 0);
    zr_SetOrder(order);
    std::vector<int32_t> walk;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) walk.push_back(zr_RecNo());
    walks.push_back(walk);
  }
  ASSERT_NE(zr_Close(), 0);
  const std::string cdx = path("people.cdx").string();
  for (size_t i = 0; i < std::size(tags); ++i) {
    SCOPED_TRACE(tags[i].name);
    std::vector<int32_t> theirs = perlRecords(cdx, dbf, tags[i].name, tags[i].type);
    // A descending order reads the tree backwards.
    if (tags[i].descending) std::reverse(theirs.begin(), theirs.end());
    // Index 4 is the CODE tag, which has one entry per distinct letter. Every other tag lists all
    // records.
    EXPECT_EQ(walks[i].size(), i == 4 ? 10u : 10000u);
    EXPECT_EQ(theirs, walks[i]);
  }
}

}  // namespace
