// What a query needs of the object that parses and runs one statement. The
// statement layer above provides it through a factory that the database
// hands to its queries, so that the query layer never names it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mxesql {

class TQuery;
class TMemResultSet;

class TStatement {
 public:
  virtual ~TStatement() = default;
  // Parses the query's current statement text: 0 when it was accepted; else
  // SyntaxErrorDetail() tells where it failed.
  virtual int Parse() = 0;
  virtual std::string SyntaxErrorDetail() const = 0;
  // 0 SELECT, 1 UPDATE, 2 DELETE, 3 INSERT, 4 SELECT ... UNION, 5 and up the others.
  virtual uint8_t StatementKind() const = 0;
  // Runs a SELECT into the result set.
  virtual void Open() = 0;
  // Runs any other statement; RowsAffected() counts what it changed.
  virtual void ExecNonQuery() = 0;
  virtual std::unique_ptr<TMemResultSet> TakeResultSet() = 0;
  virtual int32_t RowsAffected() const = 0;
};

using StatementFactory = std::function<std::unique_ptr<TStatement>(TQuery& query)>;

}  // namespace mxesql
