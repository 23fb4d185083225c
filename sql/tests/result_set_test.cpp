// Result columns and in-memory result sets, and the read-only table over a
// finished result set.
#include <gtest/gtest.h>

#include "errors.h"
#include "expr_helper.h"
#include "result_set.h"
#include "sql_memory_table.h"
#include "tokens.h"

namespace mxesql {
namespace {

class SqlResultSet : public ::testing::Test {
 protected:
  void SetUp() override { testing::quietErrors(); }

  static int32_t codeOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const EKDExpt& e) {
      return e.Code;
    }
    return 0;
  }
};

// A text column's value in the row is the address of its text, which the
// result set keeps apart: the row is as large for a text of any width, and
// the column as wide as its widest text. Before, the row held a text of the
// column's size, and a longer one was cut to it.
TEST_F(SqlResultSet, RowLayoutFollowsTheColumns) {
  // Two source tables: two bookmarks before the columns.
  TMemResultSet rs({nullptr, nullptr});
  TqvField* text = rs.AddField("S", "S", false, 0, 0, false, -1, nullptr, nullptr, 5, dtString);
  TqvField* number = rs.AddField("I", "I", false, 0, 0, false, -1, nullptr, nullptr, 0, dtInteger);
  TqvField* flag = rs.AddField("B", "B", false, 0, 0, false, -1, nullptr, nullptr, 0, dtBoolean);
  EXPECT_EQ(rs.RowSize, 8 + (2 + 8) + (2 + 4) + (2 + 2));
  EXPECT_EQ(text->RowOffset, 8);
  EXPECT_EQ(number->RowOffset, 18);
  EXPECT_EQ(flag->RowOffset, 24);
  // A computed column is hidden and has no attributes of a source field.
  EXPECT_TRUE(text->IsHidden);
  EXPECT_EQ(text->SourceTextWidth, 5);

  rs.AppendRow();
  EXPECT_EQ(text->GetAsString(), "");
  EXPECT_TRUE(text->GetIsNull());
  text->SetAsString("abcdefgh");
  number->SetAsInteger(-7);
  flag->SetAsBoolean(true);
  EXPECT_EQ(text->GetAsString(), "abcdefgh");
  EXPECT_EQ(text->DataSize, 8);
  EXPECT_EQ(text->SourceTextWidth, 8);
  EXPECT_EQ(number->GetAsString(), "-7");
  EXPECT_EQ(flag->GetAsString(), "T");
  const uint8_t* row = rs.GetActiveRow();
  EXPECT_EQ(row[8], 0xFF);
  EXPECT_EQ(row[9], 0xFF);  // the null flag -1 before the value
  EXPECT_EQ(TResultSet::TextIn(row + 10), "abcdefgh");
  // A column declared CHAR(n) or VARCHAR(n) keeps n characters.
  TMemResultSet declared(std::vector<TSQLBaseTable*>{});
  TqvField* five = declared.AddField("C", "C", false, 5, tok::kVarchar, false, -1, nullptr, nullptr, 0, dtString);
  declared.AppendRow();
  five->SetAsString("abcdefgh");
  EXPECT_EQ(five->GetAsString(), "abcde");
  EXPECT_EQ(five->DataSize, 5);
}

TEST_F(SqlResultSet, CursorAndRows) {
  TMemResultSet rs(std::vector<TSQLBaseTable*>{});
  TqvField* n = rs.AddField("N", "N", false, 0, 0, false, -1, nullptr, nullptr, 0, dtInteger);
  for (int i = 1; i <= 3; ++i) {
    rs.AppendRow();
    n->SetAsInteger(i * 10);
  }
  EXPECT_EQ(codeOf([&] { rs.SetRecNo(0); }), 523);
  EXPECT_EQ(codeOf([&] { rs.SetRecNo(4); }), 523);
  EXPECT_EQ(codeOf([&] { rs.SetRecNo(3); }), 0);
  rs.DeleteRow();  // the last row: the cursor moves to the new last one
  EXPECT_EQ(rs.GetRecNo(), 2);
  EXPECT_EQ(n->GetAsInteger(), 20);
}

TEST_F(SqlResultSet, ColumnConversions) {
  TMemResultSet rs(std::vector<TSQLBaseTable*>{});
  TqvField* b = rs.AddField("B", "B", false, 0, 0, false, -1, nullptr, nullptr, 0, dtBoolean);
  TqvField* big = rs.AddField("U", "U", false, 0, 0, false, -1, nullptr, nullptr, 0, dtLargeInt);
  TqvField* money = rs.AddField("Y", "Y", false, 0, 0, false, -1, nullptr, nullptr, 0, dtCurrency);
  TqvField* when = rs.AddField("T", "T", false, 0, 0, false, -1, nullptr, nullptr, 0, dtDateTime);
  TqvField* f = rs.AddField("F", "F", false, 0, 0, false, -1, nullptr, nullptr, 0, dtFloat);
  rs.AppendRow();
  struct BooleanCase {
    const char* text;
    bool value;
  };
  for (const BooleanCase& c : {BooleanCase{"f", false}, {"FA", false}, {"false", false}, {"t", true}, {"TRUE", true},
                               {"", false}}) {
    b->SetAsString(c.text);
    EXPECT_EQ(b->GetAsBoolean(), c.value) << c.text;
  }
  EXPECT_EQ(codeOf([&] { b->SetAsString("yes"); }), 561);
  big->SetAsInteger(-1);
  EXPECT_EQ(big->GetAsLargeInt(), -1);
  money->SetAsFloat(2.5);
  EXPECT_EQ(money->GetAsCurrency(), 25000);
  EXPECT_EQ(money->GetAsString(), "2.5");
  when->SetAsFloat(36892.5);
  EXPECT_EQ(when->GetAsString(), "1/1/2001 12:00:00");
  EXPECT_EQ(codeOf([&] { f->SetAsString("x"); }), 559);
  EXPECT_EQ(codeOf([&] { f->GetAsBoolean(); }), 551);
  EXPECT_EQ(codeOf([&] { b->GetAsCurrency(); }), 587);
  // Null columns of every type read as empty text.
  rs.AppendRow();
  for (int32_t c = 0; c < rs.Fields.Count(); ++c) EXPECT_EQ(rs.Fields.Items(c)->GetAsString(), "") << c;
}

TEST_F(SqlResultSet, MemoryTableReadsTheRows) {
  TMemResultSet rs(std::vector<TSQLBaseTable*>{});
  TqvField* s = rs.AddField("S", "S", false, 0, 0, false, -1, nullptr, nullptr, 10, dtString);
  TqvField* n = rs.AddField("N", "N", false, 0, 0, false, -1, nullptr, nullptr, 0, dtInteger);
  for (int i = 0; i < 3; ++i) {
    rs.AppendRow();
    s->SetAsString(i == 0 ? "ab" : "row");
    n->SetAsInteger(i);
  }
  TSQLMemoryTable table(nullptr, "qvTable1", &rs);
  table.SetActive(true);
  ASSERT_EQ(table.FieldCount(), 2);
  EXPECT_EQ(table.GetFieldType(0), ftCharacter);
  EXPECT_EQ(table.GetAsString(0), "ab");
  table.SetAsString(0, "changed");  // read-only: writes do nothing
  EXPECT_EQ(table.GetAsString(0), "ab");
  table.Last();
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.GetRecNo(), 2);
  EXPECT_EQ(table.GetAsInteger(1), 2);
  table.First();
  table.Prior();
  EXPECT_TRUE(table.Bof());
  EXPECT_EQ(table.GetRecNo(), 0);
  // Later changes of the result set are not seen: the rows were copied.
  rs.SetRecNo(1);
  s->SetAsString("new");
  EXPECT_EQ(table.GetAsString(0), "ab");

  TMemResultSet empty(std::vector<TSQLBaseTable*>{});
  empty.AddField("S", "S", false, 0, 0, false, -1, nullptr, nullptr, 4, dtString);
  TSQLMemoryTable none(nullptr, "qvTable2", &empty);
  none.SetActive(true);
  none.First();
  EXPECT_TRUE(none.Eof()) << "a scan of a table without rows reads none";
}

}  // namespace
}  // namespace mxesql
