// Parses one statement into a fresh statement model, for the tests.
#pragma once

#include <memory>
#include <string>

#include "lexer.h"
#include "parser.h"
#include "statement_model.h"

namespace mxesql::testing {

// Keeps the statement, lexer and parser alive together with the result; result stays -1 until
// yyparse runs.
struct Parsed {
  SqlQueryContext query;
  std::unique_ptr<SqlStatement> statement;
  std::unique_ptr<TqvLexer> lexer;
  std::unique_ptr<TqvParser> parser;
  int result = -1;
};

inline std::unique_ptr<Parsed> parseSql(const std::string& sql) {
  auto p = std::make_unique<Parsed>();
  // The statement points at query inside this heap object, so its address must not move.
  p->statement = std::make_unique<SqlStatement>(nullptr, &p->query);
  p->lexer = std::make_unique<TqvLexer>(sql);
  p->parser = std::make_unique<TqvParser>(p->statement.get(), p->lexer.get());
  p->result = p->parser->yyparse();
  return p;
}

}  // namespace mxesql::testing
