// The handle registry: counted handles, error capture of one step, the
// parameter setters, and passwords kept out of error texts.
#include <gtest/gtest.h>

#include "convert_error.h"
#include "dbf_fixture.h"
#include "expr_helper.h"
#include "query.h"
#include "registry.h"

namespace mxesql {
namespace {

class SqlRegistry : public ::testing::Test {
 protected:
  void SetUp() override { TErrList::instance().Reset(); }
  Registry& registry = Registry::instance();
};

TEST_F(SqlRegistry, ConnectionHandlesAreCountedAndWrap) {
  const int32_t saved = registry.ConnectionCounter;
  registry.ConnectionCounter = 2147483638;
  const int32_t last = registry.Step([&] { return registry.CreateConnection(2, false, false, false, nullptr, 0, 1); });
  const int32_t next = registry.Step([&] { return registry.CreateConnection(2, false, false, false, nullptr, 0, 1); });
  EXPECT_EQ(last, 2147483639);
  EXPECT_EQ(next, 2);
  registry.Step([&] { registry.FreeConnection(last); });
  registry.Step([&] { registry.FreeConnection(next); });
  registry.ConnectionCounter = saved;
  EXPECT_EQ(registry.FindConnection(last), nullptr);
}

TEST_F(SqlRegistry, AStepRaisesEveryErrorReportedInIt) {
  try {
    registry.Step([] {
      for (int32_t code : {573, 610, 612}) {
        try {
          throw EKDExpt(code, 1, ("d" + std::to_string(code)).c_str());
        } catch (const EKDExpt&) {
          // caught inside the step, still collected
        }
      }
    });
    FAIL() << "the step did not raise";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Code: 573. Syntax Error:  d573Code: 610. OpenSQL:  d610Code: 612. SQL error:  d612");
  }
  // The hook of the message list is the one it had before the step.
  EXPECT_EQ(TErrList::instance().Callback, nullptr);
  EXPECT_EQ(TErrList::instance().ReportLevel, 1);
  // A failure without collected errors keeps its own text.
  try {
    registry.Step([] { throw EConvertError("plain failure"); });
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "plain failure");
  }
  EXPECT_EQ(registry.Step([] { return 42; }), 42);
}

TEST_F(SqlRegistry, ParametersOfAQuery) {
  testing::TempFolder folder;
  const int32_t connection = registry.Step([&] { return registry.CreateConnection(2, false, false, false, nullptr, 0, 1); });
  ASSERT_EQ(registry.Step([&] {
              return registry.OpenConnection(connection, folder.path() + "/", "", false, false, "secret-pw");
            }),
            -1);
  const int32_t query = registry.Step([&] { return registry.CreateQuery(connection); });
  ASSERT_GT(query, 0);
  TQuery* q = registry.FindQuery(query);
  ASSERT_NE(q, nullptr);

  registry.Step([&] { registry.SetParamString(query, " @NAME ", "O'Brien"); });
  ASSERT_NE(q->Params.FindParam("NAME"), nullptr);
  EXPECT_EQ(q->Params.FindParam("NAME")->GetAsString(), "O'Brien") << "kept as given, no quote doubled";
  registry.Step([&] { registry.SetParamString(query, "a@b", "x"); });
  EXPECT_NE(q->Params.FindParam("@b"), nullptr) << "a name with an at sign inside loses its first character";
  // Setting a parameter of another type replaces it.
  registry.Step([&] { registry.SetParamLargeInt(query, "@NAME", int64_t{1} << 40); });
  EXPECT_EQ(q->Params.FindParam("NAME")->DataType, 3);
  EXPECT_EQ(q->Params.FindParam("NAME")->GetAsLargeInt(), int64_t{1} << 40);
  // Dates up to 30 December 1899 keep their value.
  constexpr int64_t kTicksPerDay = 864000000000LL;
  registry.Step([&] { registry.SetParamDateTime(query, "D0", 693593 * kTicksPerDay); });
  registry.Step([&] { registry.SetParamDateTime(query, "D1", 0); });
  EXPECT_FALSE(q->Params.FindParam("D0")->GetIsNull());
  EXPECT_DOUBLE_EQ(q->Params.FindParam("D0")->GetAsFloat(), 0);
  EXPECT_FALSE(q->Params.FindParam("D1")->GetIsNull());
  EXPECT_DOUBLE_EQ(q->Params.FindParam("D1")->GetAsFloat(), -693593);
  registry.Step([&] { registry.SetParamNull(query, "NEW"); });
  EXPECT_TRUE(q->Params.FindParam("NEW")->GetIsNull());

  // Texts of failures leave the connection's password out.
  try {
    registry.Step([] { throw EKDExpt(590, 1, "/x/secret-pw.dbf"); });
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).find("secret-pw"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("***"), std::string::npos);
  }

  // An unprepared query is gone; its handle then names nothing.
  registry.Step([&] { registry.FreeQuery(query); });
  EXPECT_EQ(registry.FindQuery(query), nullptr);
  EXPECT_EQ(registry.Step([&] { return registry.QueryEof(query); }), -1);
  registry.Step([&] { registry.CloseConnection(connection); });
  registry.Step([&] { registry.FreeConnection(connection); });
}

TEST_F(SqlRegistry, AStatementRunAgainResolvesItsColumnsAgainstTheTableItNamesNow) {
  // A statement run again takes the column texts its model resolved before
  // only while its table has the fields they name: when the query's table
  // list makes the same name another table, a column that table lacks is
  // reported as missing, as on a first run; a text of other columns resolves
  // its own.
  testing::TempFolder folder;
  ASSERT_TRUE(testing::runPython(folder.path(), R"(
a = dbf.Table('a.dbf', 'ID N(3,0); NOTE C(5); QTY N(3,0)', dbf_type='vfp')
a.open(dbf.READ_WRITE)
a.append((1, 'one', 7))
a.close()
b = dbf.Table('b.dbf', 'ID N(3,0); QTY N(3,0)', dbf_type='vfp')
b.open(dbf.READ_WRITE)
b.append((2, 7))
b.append((3, 7))
b.close()
)"));
  const int32_t connection = registry.Step([&] { return registry.CreateConnection(2, false, false, false, nullptr, 0, 1); });
  ASSERT_EQ(registry.Step([&] { return registry.OpenConnection(connection, folder.path() + "/", "", false, false, ""); }),
            -1);
  const int32_t reader = registry.Step([&] { return registry.CreateQuery(connection); });
  const auto open = [&](const char* sql) {
    return registry.Step([&] {
      registry.SetQuerySQL(reader, sql);
      int32_t records = -1;
      registry.OpenQuery(reader, records);
      std::string names;
      for (int32_t col = 0; col < registry.GetQueryFieldCount(reader); ++col) {
        char name[32] = {};
        registry.GetQueryFieldName(reader, col + 1, name, sizeof name - 1);
        std::string text(name);
        text.erase(text.find_last_not_of(' ') + 1);
        names += text + ";";
      }
      return std::to_string(records) + ":" + names;
    });
  };
  // The caller's table list: a header of two hex numbers (the second the
  // count), then per table its file and alias in 64 characters each, its
  // type, password, translation flag and the length of its extra indexes.
  const auto tableList = [](const std::string& file) {
    const auto padded = [](const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); };
    return "0000000000000001" + padded(file, 64) + padded("t", 64) + "2" + padded("", 8) + "N" + "00000000";
  };
  registry.Step([&] { registry.SetTableList(reader, tableList("a.dbf").c_str()); });
  for (int run = 0; run < 4; ++run) EXPECT_EQ(open("SELECT ID, NOTE FROM t WHERE QTY = 7"), "1:ID;NOTE;") << run;
  EXPECT_EQ(open("SELECT QTY, ID FROM t WHERE NOTE = 'one'"), "1:QTY;ID;");
  for (int run = 0; run < 4; ++run) EXPECT_EQ(open("SELECT ID, NOTE FROM t WHERE QTY = 7"), "1:ID;NOTE;") << run;

  registry.Step([&] { registry.CloseQuery(reader); });
  registry.Step([&] { registry.SetTableList(reader, tableList("b.dbf").c_str()); });
  try {
    open("SELECT ID, NOTE FROM t WHERE QTY = 7");
    ADD_FAILURE() << "a column the table lacks was resolved";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("528"), std::string::npos) << e.what();
  }
  EXPECT_EQ(open("SELECT ID FROM t WHERE QTY = 7"), "2:ID;");
  registry.Step([&] { registry.FreeQuery(reader); });
  registry.Step([&] { registry.CloseConnection(connection); });
  registry.Step([&] { registry.FreeConnection(connection); });
}

}  // namespace
}  // namespace mxesql
