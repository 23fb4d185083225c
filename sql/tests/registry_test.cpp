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

}  // namespace
}  // namespace mxesql
