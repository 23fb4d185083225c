// Parsing a long condition costs memory in proportion to its length: the
// bytes allocated while a WHERE of 4n OR terms is parsed (statement grammar,
// then expression compilation) are about four times those of n terms, not
// sixteen. Measured by counting allocations, never by timing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "column_refs.h"
#include "expr_parser.h"
#include "parse_helper.h"

namespace {

std::atomic<size_t> allocatedBytes{0};

}  // namespace

// Counting needs the replaceable allocation functions; they allocate with
// malloc and free with free, which the compiler cannot see as a pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  allocatedBytes += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace mxesql {
namespace {

std::string condition(int terms) {
  std::string text = "SELECT A FROM T WHERE A = 0";
  for (int i = 1; i < terms; ++i) text += " OR A = " + std::to_string(i);
  return text;
}

// Bytes allocated to parse the statement and compile its WHERE text.
size_t bytesToParse(const std::string& sql) {
  const size_t before = allocatedBytes;
  auto parsed = testing::parseSql(sql);
  EXPECT_EQ(parsed->result, 0);
  // The WHERE text as the statement keeps it; its column markers are made
  // literal names so that it compiles without a table.
  std::string where = parsed->statement->WhereExpr;
  std::string plain;
  plain.reserve(where.size());
  for (size_t i = 0; i < where.size(); ++i) {
    if (where.compare(i, 3, "\\f\"") == 0) {
      i += 2;
      continue;
    }
    if (where[i] == '"') continue;
    plain += where[i];
  }
  for (size_t at = 0; (at = plain.find("A =", at)) != std::string::npos; at += 3) plain[at] = '1';
  TExprParser parser(nullptr, nullptr);
  parser.ParseExpression(plain);
  EXPECT_NE(parser.Result(), nullptr);
  return allocatedBytes - before;
}

TEST(SqlParseScaling, LongConditionsParseInLinearMemory) {
  const size_t small = bytesToParse(condition(5000));
  const size_t large = bytesToParse(condition(20000));
  const double ratio = static_cast<double>(large) / static_cast<double>(small);
  EXPECT_LT(ratio, 6.0) << "bytes for 5000 terms " << small << ", for 20000 terms " << large;
}

}  // namespace
}  // namespace mxesql
