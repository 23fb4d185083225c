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
#include "statement_copy.h"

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

// A statement run again is copied from the model of its first parse: the
// copy must hold all that the grammar recorded, or nothing.
TEST(SqlActions, CopiedModelsAreTheParsedOnes) {
  std::istringstream statements(readFile(MXESQL_TEST_DATA_DIR "/golden/statements.sql"));
  std::string line;
  int copied = 0;
  while (std::getline(statements, line)) {
    if (line.empty()) continue;
    TErrList::instance().SetReportLevel(0);
    std::unique_ptr<testing::Parsed> p;
    try {
      p = testing::parseSql(line);
    } catch (const EKDExpt&) {
      continue;
    }
    if (p->result != 0) continue;
    const std::string parsed = DumpStatement(*p->statement);
    SqlStatement copy(nullptr, &p->query);
    const std::string empty = DumpStatement(copy);
    const bool taken = CopyParsedStatement(*p->statement, copy);
    const bool nested = parsed.find("subquery[") != std::string::npos || parsed.find("union") != std::string::npos ||
                        parsed.find("create table[") != std::string::npos ||
                        parsed.find("alter table[") != std::string::npos;
    EXPECT_EQ(taken, !nested) << line;
    EXPECT_EQ(DumpStatement(copy), taken ? parsed : empty) << line;
    copied += taken;
  }
  EXPECT_GT(copied, 40) << "most statement forms are copied";
}

// The kept model stands for its text under the settings it was parsed with,
// and for nothing else.
TEST(SqlActions, AKeptModelIsFoundForItsTextAndSettingsOnly) {
  const std::string text = "SELECT a FROM t WHERE d = '1/2/2001' AND e = 1.5";
  auto p = testing::parseSql(text);
  ASSERT_EQ(p->result, 0);
  const FormatSettings format;
  const std::string dates = "m/d/yyyy";
  ParsedStatementCache cache;
  cache.Parsed(text, format, dates, false, *p->statement, 0);
  EXPECT_EQ(cache.Find(text, format, dates, false), nullptr) << "a text parsed once is not copied yet";
  cache.Parsed(text, format, dates, false, *p->statement, 0);
  const SqlStatement* kept = cache.Find(text, format, dates, false);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(DumpStatement(*kept), DumpStatement(*p->statement));
  FormatSettings comma = format;
  comma.decimalSeparator = ',';
  FormatSettings german = format;
  german.shortDateFormat = "dd.mm.yyyy";
  EXPECT_EQ(cache.Find(text, comma, dates, false), nullptr);
  EXPECT_EQ(cache.Find(text, german, dates, false), nullptr);
  EXPECT_EQ(cache.Find(text, format, "d.m.yyyy", false), nullptr);
  EXPECT_EQ(cache.Find(text, format, dates, true), nullptr);
  EXPECT_EQ(cache.Find(text + " ", format, dates, false), nullptr);
  cache.Forget();
  EXPECT_EQ(cache.Find(text, format, dates, false), nullptr);

  // A model with a subquery is not kept, nor one of a long text, nor one
  // with a date literal: the century of #12/31/01# follows the year it is read in.
  const std::string nested = "SELECT a FROM t WHERE a IN (SELECT b FROM u)";
  auto q = testing::parseSql(nested);
  ASSERT_EQ(q->result, 0);
  for (int run = 0; run < 3; ++run) cache.Parsed(nested, format, dates, false, *q->statement, 0);
  EXPECT_EQ(cache.Find(nested, format, dates, false), nullptr);
  const std::string longText = "SELECT a FROM t WHERE a = '" + std::string(ParsedStatementCache::kLongestText, 'x') + "'";
  auto r = testing::parseSql(longText);
  ASSERT_EQ(r->result, 0);
  for (int run = 0; run < 3; ++run) cache.Parsed(longText, format, dates, false, *r->statement, 0);
  EXPECT_EQ(cache.Find(longText, format, dates, false), nullptr);
  const std::string dated = "SELECT a FROM t WHERE d = #12/31/01#";
  auto d = testing::parseSql(dated);
  ASSERT_EQ(d->result, 0);
  for (int run = 0; run < 3; ++run) cache.Parsed(dated, format, dates, false, *d->statement, 0);
  EXPECT_EQ(cache.Find(dated, format, dates, false), nullptr);
}

// The texts resolved from a kept model go with it: a new text, new settings
// or a failed parse leave none to take over, and texts resolved from a model
// that is no longer the kept one are not kept.
TEST(SqlActions, TextsResolvedFromAKeptModelGoWithIt) {
  const std::string text = "SELECT a FROM t WHERE b = 1";
  auto p = testing::parseSql(text);
  ASSERT_EQ(p->result, 0);
  const FormatSettings format;
  const std::string dates = "m/d/yyyy";
  ParsedStatementCache cache;
  const auto keep = [&] {
    cache.Parsed(text, format, dates, false, *p->statement, 0);
    cache.Parsed(text, format, dates, false, *p->statement, 0);
    const SqlStatement* kept = cache.Find(text, format, dates, false);
    cache.KeepResolved(kept, ParsedStatementCache::ResolvedTexts{{"t.a"}, "t.b = 1", {"a", "b"}});
    return kept;
  };
  const SqlStatement* kept = keep();
  ASSERT_NE(cache.ResolvedFrom(kept), nullptr);
  EXPECT_EQ(cache.ResolvedFrom(kept)->Where, "t.b = 1");
  EXPECT_EQ(cache.ResolvedFrom(p->statement.get()), nullptr) << "only the kept model's own texts";

  FormatSettings comma = format;
  comma.decimalSeparator = ',';
  cache.Parsed(text, comma, dates, false, *p->statement, 0);
  EXPECT_EQ(cache.ResolvedFrom(kept), nullptr) << "other settings";
  kept = keep();
  cache.Parsed(text + " ", format, dates, false, *p->statement, 0);
  EXPECT_EQ(cache.ResolvedFrom(kept), nullptr) << "another text";
  kept = keep();
  cache.Forget();
  EXPECT_EQ(cache.ResolvedFrom(kept), nullptr) << "a failed parse";
  cache.KeepResolved(kept, ParsedStatementCache::ResolvedTexts{{"t.a"}, "t.b = 1", {}});
  EXPECT_EQ(cache.ResolvedFrom(kept), nullptr) << "a model no longer kept keeps nothing";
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

// Each construct keeps its own kind, side, date part or clauses whatever it
// contains: a subquery, a nested call or a nested CASE of another kind is
// reduced between the outer construct's keyword and its end.
TEST(SqlActions, NestedConstructsKeepTheirOwnKind) {
  struct Case {
    const char* sql;
    const char* where;       // the outer statement's WHERE text, when checked
    const char* column;      // its first column's text, when checked
    int32_t subqueryKind;    // of the outer IN, or -1
  };
  const Case cases[] = {
      {"SELECT a FROM t WHERE b IN (SELECT c FROM u WHERE d NOT IN (1, 2))", nullptr, nullptr, 0},
      {"SELECT a FROM t WHERE b NOT IN (SELECT c FROM u WHERE d IN (1, 2))", nullptr, nullptr, 1},
      {"SELECT a FROM t WHERE b NOT IN (SELECT c FROM u WHERE d IN (SELECT e FROM v WHERE f NOT IN (3)))",
       nullptr, nullptr, 1},
      {"SELECT a FROM t WHERE b IN (SELECT c FROM u WHERE d NOT IN (1)) AND e IN (4, 5)", nullptr, nullptr, 0},
      {"SELECT a FROM t WHERE e IN (4, 5) AND b NOT IN (SELECT c FROM u WHERE d IN (1))",
       "( (\\f\"e\" = 4) OR (\\f\"e\" = 5) ) AND \\f\"b\" = (subquery 0)", nullptr, 1},
      {"SELECT TRIM(LEADING 'x' FROM TRIM(TRAILING 'y' FROM 'xxAyy')) FROM t", nullptr,
       "SQLTRIM('x', SQLTRIM('y', 'xxAyy', 1), 0)", -1},
      {"SELECT a FROM t WHERE EXTRACT(YEAR FROM IF(EXTRACT(MONTH FROM h) > 0, h, h)) = 1997",
       "YEAR(IF(MONTH(\\f\"h\") > 0, \\f\"h\", \\f\"h\")) = 1997", nullptr, -1},
      {"SELECT CASE WHEN (CASE WHEN a = 1 THEN 1 ELSE 0 END) = 1 THEN 'x' ELSE 'y' END FROM t", nullptr,
       "CASE  WHEN (CASE  WHEN \\f\"a\" = 1 THEN 1 ELSE 0 END) = 1 THEN 'x' ELSE 'y' END", -1},
      {"SELECT a FROM t WHERE b NOT LIKE 'p%' ESCAPE '!' AND c LIKE 'q%'",
       "(NOT(SQLLIKE(\\f\"b\", 'p%', '!'))) AND SQLLIKE(\\f\"c\", 'q%', '')", nullptr, -1},
  };
  for (const Case& c : cases) {
    auto p = testing::parseSql(c.sql);
    ASSERT_EQ(p->result, 0) << c.sql;
    const SqlStatement& s = *p->statement;
    if (c.subqueryKind >= 0) {
      ASSERT_EQ(s.SubqueryKinds.size(), 1u) << c.sql;
      EXPECT_EQ(s.SubqueryKinds[0], c.subqueryKind) << c.sql;
      // The inner list keeps its own kind too.
      const std::string inner = s.Subqueries.at(0)->WhereExpr;
      const bool innerNot = inner.find("NOT IN") != std::string::npos || inner.rfind("NOT ( ", 0) == 0 ||
                            inner.find(" NOT ( ") != std::string::npos;
      EXPECT_EQ(innerNot, std::string(c.sql).find("d NOT IN") != std::string::npos) << c.sql << ": " << inner;
    }
    if (c.where != nullptr) {
      EXPECT_EQ(s.WhereExpr, c.where) << c.sql;
    }
    if (c.column != nullptr) {
      EXPECT_EQ(s.Columns.Items(0)->ColumnExpr, c.column) << c.sql;
    }
  }
}

// What a column collects (its aggregates, its declared type, DISTINCT of an
// aggregate) stays with it: a subquery inside it, or the WHERE clause before
// a UNION's second select list, keeps its own.
TEST(SqlActions, AColumnKeepsWhatItCollectedAroundASubquery) {
  auto p = testing::parseSql("SELECT SUM(a) + (SELECT MAX(b) FROM u) AS s, COUNT(DISTINCT c + (SELECT SUM(d) FROM v)) AS n, "
                             "CAST(e AS VARCHAR(5)) + (SELECT f FROM w) AS k FROM t");
  ASSERT_EQ(p->result, 0);
  const TColumnList& columns = p->statement->Columns;
  ASSERT_EQ(columns.Count(), 3);
  ASSERT_EQ(columns.Items(0)->Aggregates.Count(), 1);
  EXPECT_EQ(columns.Items(0)->Aggregates.Items(0)->AggregateStr, "\\f\"a\"");
  ASSERT_EQ(columns.Items(1)->Aggregates.Count(), 1);
  EXPECT_TRUE(columns.Items(1)->Aggregates.Items(0)->IsDistinct);
  EXPECT_EQ(columns.Items(2)->CastType, 348);
  EXPECT_EQ(columns.Items(2)->CastSize, 5);
  for (const SqlStatement* inner : {columns.Items(0)->Subqueries.at(0).get(), columns.Items(1)->Subqueries.at(0).get()}) {
    ASSERT_EQ(inner->Columns.Count(), 1);
    ASSERT_EQ(inner->Columns.Items(0)->Aggregates.Count(), 1);
    EXPECT_FALSE(inner->Columns.Items(0)->Aggregates.Items(0)->IsDistinct);
  }
  EXPECT_EQ(columns.Items(2)->Subqueries.at(0)->Columns.Items(0)->CastType, 0);

  auto u = testing::parseSql("SELECT a FROM t WHERE CAST(b AS VARCHAR(3)) = 'x' UNION SELECT c FROM u");
  ASSERT_EQ(u->result, 0);
  ASSERT_NE(u->statement->UnionAnalyser, nullptr);
  EXPECT_EQ(u->statement->UnionAnalyser->Columns.Items(0)->CastType, 0);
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
