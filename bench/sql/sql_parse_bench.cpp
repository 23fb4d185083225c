// Lexing and parsing speed of the SQL front end over a 1 MB script of mixed
// statements, each parsed into a fresh statement model as the engine does.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lexer.h"
#include "parser.h"
#include "statement_model.h"
#include "tokens.h"

namespace {

using namespace mxesql;

// %1 becomes the statement's number and %% a single %, so 'A%%' reaches the parser as 'A%' and
// -%1.5 as e.g. -9.5.
const char* const kTemplates[] = {
    "SELECT a%1, b%1 AS total, SUM(c%1) FROM orders%1 o WHERE o.id = %1 AND name LIKE 'A%%' "
    "GROUP BY a%1, b%1 HAVING SUM(c%1) > 10 ORDER BY 2 DESC",
    "SELECT DISTINCT k.name, p.price * 1.19 FROM customers k LEFT OUTER JOIN purchases p ON k.id = p.customer "
    "WHERE p.sold >= #1/1/2001# AND p.kind IN (1, 2, 3) AND k.city <> 'Berlin'",
    "UPDATE stock%1 SET amount = amount - %1, changed = NOW WHERE item = 'X%1' AND amount BETWEEN 1 AND 500",
    "INSERT INTO log%1 (id, text, value) VALUES (%1, 'entry %1', -%1.5)",
    "DELETE FROM archive WHERE created < #12/31/1999# OR status IS NULL",
    "SELECT TOP 10 CASE WHEN qty > 100 THEN 'big' ELSE 'small' END AS size, CAST(qty AS VARCHAR(10)) "
    "FROM items WHERE id IN (SELECT item FROM picks WHERE picked = %1) /* comment */",
    "CREATE TABLE t%1 (id INT32 IDENTITY(1, 1), name CHARACTER(40) NOT NULL DEFAULT 'x', price CURRENCY, "
    "CONSTRAINT pk PRIMARY KEY (id))",
    "TRANSFORM SUM(amount) SELECT region FROM sales GROUP BY region PIVOT quarter IN (1, 2, 3, 4)",
};

// Cycles through the templates until the texts add up to at least bytes, so the script ends
// slightly past the limit; total gets the exact byte count, terminators included; statement 9 uses
// the second template.
std::vector<std::string> makeScript(size_t bytes, size_t& total) {
  std::vector<std::string> statements;
  total = 0;
  for (size_t n = 0; total < bytes; ++n) {
    std::string s = kTemplates[n % std::size(kTemplates)];
    const std::string num = std::to_string(n);
    for (size_t at; (at = s.find("%1")) != std::string::npos;) s.replace(at, 2, num);
    for (size_t at; (at = s.find("%%")) != std::string::npos;) s.replace(at, 2, "%");
    s += ";\r\n";
    total += s.size();
    statements.push_back(std::move(s));
  }
  return statements;
}

void BM_LexAndParseScript(benchmark::State& state) {
  size_t total = 0;
  const auto statements = makeScript(1 << 20, total);
  for (auto _ : state) {
    int failures = 0;
    for (const auto& text : statements) {
      // Fresh context, statement, lexer and parser for each text, so no state carries over between
      // statements.
      SqlQueryContext query;
      SqlStatement statement(nullptr, &query);
      TqvLexer lexer(text);
      TqvParser parser(&statement, &lexer);
      // A nonzero result counts as failure, and any failure marks the whole run as an error.
      failures += parser.yyparse();
    }
    if (failures != 0) state.SkipWithError("a statement of the script did not parse");
    benchmark::DoNotOptimize(failures);
  }
  // Reports throughput as the whole script's bytes times the iterations run.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_LexAndParseScript)->Unit(benchmark::kMillisecond);

void BM_LexOnly(benchmark::State& state) {
  size_t total = 0;
  const auto statements = makeScript(1 << 20, total);
  for (auto _ : state) {
    int64_t tokens = 0;
    for (const auto& text : statements) {
      // Tokens are counted up to kEnd without parsing, which separates lexing cost from the parse
      // benchmark's total.
      TqvLexer lexer(text);
      while (lexer.yylex() != tok::kEnd) ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_LexOnly)->Unit(benchmark::kMillisecond);

}  // namespace
