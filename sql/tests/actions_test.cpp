// Golden dumps of the statement model and expression texts that the grammar
// actions record, for every statement kind, and the errors the actions raise.
// Statements are in golden/statements.sql, one per line; the expected dumps in
// golden/statements.golden. MXESQL_UPDATE_GOLDENS=1 rewrites the golden file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "errors.h"
#include "model_dump.h"
#include "parse_helper.h"

namespace mxesql {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string dumpOf(const std::string& sql) {
  TErrList::instance().SetReportLevel(0);
  try {
    auto p = testing::parseSql(sql);
    if (p->result != 0) return "syntax error" + syntaxErrorDetail(*p->parser) + "\n";
    return DumpQuery(*p->statement, p->query);
  } catch (const EKDExpt& e) {
    return "error " + std::to_string(e.Code) + ": " + e.what() + "\n";
  }
}

TEST(SqlActions, GoldenStatementModels) {
  const std::string dir = MXESQL_TEST_DATA_DIR "/golden/";
  std::istringstream statements(readFile(dir + "statements.sql"));
  std::string actual, line;
  while (std::getline(statements, line)) {
    if (line.empty()) continue;
    actual += "=== " + line + "\n" + dumpOf(line);
  }
  if (const char* update = std::getenv("MXESQL_UPDATE_GOLDENS"); update && *update == '1') {
    std::ofstream(dir + "statements.golden", std::ios::binary) << actual;
  }
  const std::string expected = readFile(dir + "statements.golden");
  // Compare section by section so that a failure names the statement.
  auto sections = [](const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t next = text.find("\n=== ", pos);
      next = next == std::string::npos ? text.size() : next + 1;
      out.push_back(text.substr(pos, next - pos));
      pos = next;
    }
    return out;
  };
  const auto want = sections(expected), got = sections(actual);
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]);
}

TEST(SqlActions, BooleanMarkersWhenTheQueryAsksForThem) {
  auto p = std::make_unique<testing::Parsed>();
  p->query.BooleanMarkers = true;
  p->statement = std::make_unique<SqlStatement>(nullptr, &p->query);
  p->lexer = std::make_unique<TqvLexer>("SELECT a FROM t WHERE b = TRUE OR c = FALSE");
  p->parser = std::make_unique<TqvParser>(p->statement.get(), p->lexer.get());
  ASSERT_EQ(p->parser->yyparse(), 0);
  EXPECT_EQ(p->statement->WhereExpr, "\\f\"b\" = DummyBoolean(True) OR \\f\"c\" = DummyBoolean(False)");
}

TEST(SqlActions, AfterTheParseTheOwnerIsCurrentAgain) {
  auto p = testing::parseSql("SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE b IN (SELECT c FROM v))");
  ASSERT_EQ(p->result, 0);
  EXPECT_EQ(p->parser->CurrentStatement, p->statement.get());
  ASSERT_EQ(p->statement->Subqueries.size(), 1u);
  EXPECT_EQ(p->statement->Subqueries[0]->Subqueries.size(), 1u);
  EXPECT_EQ(p->statement->Subqueries[0]->ParentAnalyser, p->statement.get());
}

}  // namespace
}  // namespace mxesql
