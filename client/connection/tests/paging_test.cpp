// Opening a table on the server and fetching its records: the answers'
// layouts, and answers that do not match them.
#include "connection_fixture.h"

namespace vantor::test {
namespace {

class PagingTest : public ConnectionTest {
 protected:
  // Each output starts at a value these answers never produce (-1 or "unset"), so a field the call
  // left alone shows. The definitions are held through a unique_ptr and built with a null owner.
  struct Opened {
    int16_t area = 0;
    int32_t rows = -1, fields = -1, size = -1, order = -1, error = -1;
    int16_t encrypted = 0;
    std::string message = "unset";
    std::unique_ptr<vcl::TIndexDefs> defs = std::make_unique<vcl::TIndexDefs>(nullptr);
  };
  Opened quickUse() {
    Opened o;
    // A stale entry goes in first. A count of two after a good answer, or zero after a failure,
    // shows that the call replaced or emptied the list rather than adding to it.
    o.defs->Add("stale", "", {});
    // The arguments open T.DBF in DB with every option off or empty. Rows, fields, size,
    // encrypted, order, defs, error and message are outputs, and the area opened is the result.
    o.area = connection.vn_QuickUse("DB", "T.DBF", 0, 2, o.rows, o.fields, o.size, o.encrypted, "", false, "", 0, 0,
                                    0, false, false, false, false, false, false, "", 1, o.order, *o.defs, o.error,
                                    o.message);
    return o;
  }
};

// One index definition as the answer lays it out: the name twice (the tests read the second copy
// as Fields), the index file and the expression, each padded to 255 characters, then the flag
// characters unchanged.
std::string indexDef(const std::string& name, const std::string& expression, const std::string& flags) {
  return padded(name, 255) + padded(name, 255) + padded("T.CDX", 255) + padded(expression, 255) + flags;
}

// Head: "0003" is the area, then 12 rows, 4 fields and size 58 as eight hexadecimal digits each,
// and "N" for not encrypted, 29 characters in all. Next comes a blank 255-character field. Then
// "0002" (the order), the definition count in four hexadecimal digits and the definitions' byte
// length in eight, 16 characters in all. Last come the definitions, the error word and its text.
std::string quickUseAnswer(int count, const std::string& defs, const std::string& error, const std::string& text) {
  char head[64];
  std::snprintf(head, sizeof head, "0003%08X%08X%08XN", 12, 4, 58);
  char counts[32];
  std::snprintf(counts, sizeof counts, "0002%04X%08X", count, unsigned(defs.size()));
  return head + padded("", 255) + counts + defs + error + text;
}

TEST_F(PagingTest, QuickUseReadsCountsAndIndexDefinitions) {
  answerAll(quickUseAnswer(2, indexDef("NAME", "UPPER(NAME)", "010110") + indexDef("PLZ", "PLZ", "1000Y0"),
                           "00000000", ""));
  connect();
  const Opened o = quickUse();
  EXPECT_EQ(o.area, 3);
  EXPECT_EQ(connection.CurrentWorkArea(), 3);
  EXPECT_EQ(o.rows, 12);
  EXPECT_EQ(o.fields, 4);
  EXPECT_EQ(o.size, 58);
  EXPECT_EQ(o.encrypted, 0);
  EXPECT_EQ(o.order, 2);
  EXPECT_EQ(o.error, 0);
  using vcl::TIndexOption;
  ASSERT_EQ(o.defs->Count(), 2);
  const vcl::TIndexDef& name = (*o.defs)[0];
  EXPECT_EQ(name.Name, "NAME");
  EXPECT_EQ(name.Fields, "NAME");
  EXPECT_EQ(name.Source, "T.CDX");
  // The flags "010110" give unique, case-insensitive and expression, and only with the expression
  // option is the expression text kept.
  EXPECT_EQ(name.Options, (vcl::TIndexOptions{TIndexOption::ixUnique, TIndexOption::ixCaseInsensitive,
                                               TIndexOption::ixExpression}));
  EXPECT_EQ(name.Expression, "UPPER(NAME)");
  // "Y" is not a set flag: no expression option, no expression.
  EXPECT_EQ((*o.defs)[1].Options, vcl::TIndexOptions{TIndexOption::ixPrimary});
  EXPECT_EQ((*o.defs)[1].Expression, "");
  EXPECT_TRUE(reports.empty());
}

TEST_F(PagingTest, QuickUseWithoutDefinitionsHasItsErrorAt301) {
  const std::string answer = quickUseAnswer(0, "", "00000000", "");
  // 29 + 255 + 16 characters of head, no definitions and the eight-digit error word make 308, so
  // the error word starts at the 301st character.
  ASSERT_EQ(answer.size(), 308u);
  answerAll(answer);
  connect();
  EXPECT_EQ(quickUse().error, 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(PagingTest, QuickUseServerErrorLeavesTheDefinitionsUnread) {
  // "0000000B" is error 11. The one definition in this answer is not read, and the stale entry is
  // gone as well.
  answerAll(quickUseAnswer(1, indexDef("NAME", "NAME", "000010"), "0000000B", "Datei nicht gefunden"));
  connect();
  const Opened o = quickUse();
  EXPECT_EQ(o.error, 11);
  EXPECT_EQ(o.message, "Datei nicht gefunden");
  EXPECT_EQ(o.defs->Count(), 0);
}

TEST_F(PagingTest, QuickUseAnswersThatBreakTheirLayoutAreFailures) {
  const std::string cases[] = {
      quickUseAnswer(2, indexDef("NAME", "NAME", "000010"), "00000000", ""),  // two announced, one there
      quickUseAnswer(0, "", "", "").substr(0, 200),                           // cut short
      "zz" + quickUseAnswer(0, "", "00000000", "").substr(2),                 // area not hexadecimal
  };
  // The broken answers are: a count of two with one definition present, an answer cut at 200
  // characters inside the blank field, and an area of "zz". Each must leave an empty list and
  // exactly one "Use" report. Reports are cleared per round so only this round's count.
  for (const std::string& answer : cases) {
    answerAll(answer);
    reports.clear();
    connect();
    const Opened o = quickUse();
    EXPECT_EQ(o.defs->Count(), 0);
    EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.Use", "Use"}})) << answer.substr(0, 40);
  }
}

TEST_F(PagingTest, SelectSendsOnlyWhenTheAreaChangesAndUseExLeavesTheCurrentArea) {
  // Every request is answered "0004". The first Select sends 0504 and returns the previous area,
  // 0. Selecting 2 again returns 2 and sends nothing. UseEx returns area 4 but leaves the current
  // area at 2, so Select(4) must send again and returns 2.
  answerAll("0004");
  connect();
  EXPECT_EQ(connection.vn_Select(2), 0);
  EXPECT_EQ(connection.vn_Select(2), 2);
  EXPECT_EQ(connection.vn_UseEx("DB", "U.DBF", 0, 2, 1), 4);
  EXPECT_EQ(connection.CurrentWorkArea(), 2);
  EXPECT_EQ(connection.vn_Select(4), 2);
  std::vector<std::string> codes;
  // Only the code and the first four body characters are compared.
  for (const auto& r : newRequests()) codes.push_back(r.code + ":" + r.body.substr(0, 4));
  EXPECT_EQ(codes, (std::vector<std::string>{"0504:0002", "0467:DB  ", "0504:0004"}));
}

TEST_F(PagingTest, MultiTraverseFillsOneEntryPerRecord) {
  // Layout: a record count in eight hexadecimal digits, then for each record a result character,
  // the record number and ordinal in eight hexadecimal digits each, and record-size bytes of data.
  answerAll("00000003" "0" "00000001" "00000001" "rec1" "0" "00000002" "00000002" "rec2" "2" "00000003" "00000000"
            "    ");
  connect();
  uint8_t buffer[4];
  uint8_t data[3][4];
  std::vector<FetchList> list(3);
  for (int i = 0; i < 3; ++i) list[size_t(i)].Data = data[i];
  int32_t count = 0;
  // Here the call's result of 2 equals the third entry's fetch result.
  EXPECT_EQ(connection.vn_MultiTraverseTable(count, false, false, 0, vcl::TGetMode::gmNext, vcl::TGetMode::gmNext,
                                             buffer, 4, 3, 0, list),
            2);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(list[1].RecNum, 2);
  EXPECT_EQ(list[1].RecOrdinal, 2);
  EXPECT_EQ(list[1].FetchResult, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data[1]), 4), "rec2");
  EXPECT_EQ(list[2].FetchResult, 2);
}

TEST_F(PagingTest, MultiTraverseRefusesBlocksThatDoNotFitAndChangesNothing) {
  struct Case {
    const char* what;
    std::string answer;
    size_t entries;
  };
  // Each answer breaks the layout: two bytes where the record size is 4, two records for one
  // entry, a G in the count, a count of FFFFFFFF read as -1, and fetch result 7.
  const Case cases[] = {
      {"record shorter than the record size", "00000001" "0" "00000001" "00000001" "ab", 2},
      {"more records than fetch entries", "00000002" "0" "00000001" "00000001" "rec1" "0" "00000002" "00000002" "rec2", 1},
      {"count not hexadecimal", "0000000G", 2},
      {"negative count", "FFFFFFFF", 2},
      {"unknown fetch result", "00000001" "7" "00000001" "00000001" "rec1", 2},
  };
  connect();
  for (const Case& c : cases) {
    answerAll(c.answer);
    reports.clear();
    uint8_t buffer[4];
    // Every entry shares one buffer of dashes and record number -7, and count starts at -7. Any
    // write made before the refusal is therefore visible afterwards.
    uint8_t data[4] = {'-', '-', '-', '-'};
    std::vector<FetchList> list(c.entries);
    for (FetchList& entry : list) {
      entry.Data = data;
      entry.RecNum = -7;
    }
    int32_t count = -7;
    EXPECT_EQ(connection.vn_MultiTraverseTable(count, false, false, 0, vcl::TGetMode::gmNext, vcl::TGetMode::gmNext,
                                               buffer, 4, 2, 0, list),
              0)
        << c.what;
    EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.TraverseTable",
                                             "Make sure DatabaseName is set to a valid alias."}}))
        << c.what;
    EXPECT_EQ(count, -7) << c.what;
    EXPECT_EQ(list[0].RecNum, -7) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), "----") << c.what;
  }
}

TEST_F(PagingTest, MultiTraverseWithNoRecordsLeavesTheListAlone) {
  // A zero count: count becomes 0 and the single entry keeps its record number 99.
  answerAll("00000000");
  connect();
  uint8_t buffer[4];
  std::vector<FetchList> list(1);
  list[0].RecNum = 99;
  int32_t count = -1;
  EXPECT_EQ(connection.vn_MultiTraverseTable(count, false, false, 0, vcl::TGetMode::gmNext, vcl::TGetMode::gmNext,
                                             buffer, 4, 1, 5, list),
            0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list[0].RecNum, 99);
}

}  // namespace
}  // namespace vantor::test
