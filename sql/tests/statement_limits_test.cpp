// Statements that would exhaust the process end with a clear error or the
// right result: long operator chains (whose trees every read, sizing and
// freeing descends recursively) are refused past a nesting bound, a join
// that yields more rows than a statement may hold ends with error 156 at its
// memory limit, and an IN list costs memory in proportion to its text. Heap
// bytes are counted by replacing the allocation functions, never timed.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "dbf_fixture.h"
#include "query.h"
#include "registry.h"

namespace {

std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void* counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  const size_t live = liveBytes += malloc_usable_size(p);
  size_t peak = peakBytes.load(std::memory_order_relaxed);
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void* countedOrNull(void* p) noexcept { return p == nullptr ? nullptr : counted(p); }

void uncounted(void* p) {
  if (p == nullptr) return;
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

// The replaceable allocation functions, counting the bytes held; they
// allocate with malloc and free with free, which the compiler cannot see as a pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) { return counted(std::malloc(size == 0 ? 1 : size)); }
void* operator new[](size_t size) { return counted(std::malloc(size == 0 ? 1 : size)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return countedOrNull(std::malloc(size == 0 ? 1 : size)); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return countedOrNull(std::malloc(size == 0 ? 1 : size)); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }
#pragma GCC diagnostic pop

namespace mxesql {
namespace {

constexpr size_t kMegabyte = size_t{1} << 20;

class SqlStatementLimits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder;
    ASSERT_TRUE(testing::runPython(folder_->path(), R"(
t = dbf.Table('t.dbf', 'ID N(6,0); NAME C(8); K N(1,0)', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for i in range(1, 10001):
    t.append((i, 'n%d' % (i % 100), 1))
t.close()
)"));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    TErrList::instance().Reset();
    connection_ = registry_.Step([] { return Registry::instance().CreateConnection(2, false, true, false, nullptr, 0, 1); });
    registry_.Step([&] { registry_.OpenConnection(connection_, folder_->path(), "", false, false, ""); });
    query_ = registry_.Step([&] { return registry_.CreateQuery(connection_); });
  }
  void TearDown() override {
    registry_.Step([&] { registry_.FreeQuery(query_); });
    registry_.Step([&] { registry_.FreeConnection(connection_); });
  }

  struct Outcome {
    bool ok = false;
    int32_t rows = 0;
    std::string error;
    size_t peakHeap = 0;  // bytes held at most while the statement ran, beyond those held before
    std::string first;    // the first row's first value
  };

  Outcome open(const std::string& sql, uint64_t memoryLimit = kDefaultStatementMemoryLimit) {
    Outcome outcome;
    registry_.FindQuery(query_)->MemoryLimit = memoryLimit;
    const size_t before = liveBytes;
    peakBytes = before;
    try {
      registry_.Step([&] {
        registry_.SetQuerySQL(query_, sql.c_str());
        registry_.OpenQuery(query_, outcome.rows);
      });
      outcome.ok = true;
      if (outcome.rows > 0) outcome.first = firstValue();
    } catch (const std::exception& e) {
      outcome.error = e.what();
    }
    outcome.peakHeap = peakBytes - before;
    registry_.Step([&] { registry_.CloseQuery(query_); });
    return outcome;
  }

  // The value of the first column in the first row.
  std::string firstValue() {
    registry_.Step([&] { registry_.QueryFirst(query_); });
    char buffer[64];
    const int32_t length = registry_.Step([&] { return registry_.GetFieldAsString(query_, 1, buffer, sizeof buffer); });
    return std::string(buffer, static_cast<size_t>(length));
  }

  static testing::TempFolder* folder_;
  Registry& registry_ = Registry::instance();
  int32_t connection_ = 0;
  int32_t query_ = 0;
};

testing::TempFolder* SqlStatementLimits::folder_ = nullptr;

std::string chain(const std::string& term, const std::string& op, int terms) {
  std::string text = term;
  text.reserve(static_cast<size_t>(terms) * (term.size() + op.size() + 2));
  for (int i = 1; i < terms; ++i) text += " " + op + " " + term;
  return text;
}

TEST_F(SqlStatementLimits, DeeplyNestedExpressionsAreRefused) {
  // Each of these once overflowed the stack in reading, sizing or freeing
  // its tree (or would have); now each ends with an error that names the cause.
  struct Case {
    const char* what;
    std::string sql;
    const char* error;
  };
  const Case cases[] = {
      {"integers added", "SELECT " + chain("1", "+", 300000) + " FROM t", "nested deeper than 8000 levels"},
      {"strings added", "SELECT " + chain("'ab'", "+", 100000) + " FROM t", "nested deeper than 8000 levels"},
      {"strings added in WHERE", "SELECT ID FROM t WHERE NAME = " + chain("'a'", "+", 30000),
       "nested deeper than 8000 levels"},
      {"products", "SELECT " + chain("ID", "*", 20000) + " FROM t", "nested deeper than 8000 levels"},
      {"mixed operators", "SELECT " + chain("ID", "- 1 +", 8000) + " FROM t", "nested deeper than 8000 levels"},
      {"comparisons", "SELECT ID FROM t WHERE " + chain("ID", "=", 20000), "nested deeper than 8000 levels"},
      {"nested parentheses", "SELECT " + std::string(3000, '(') + "ID" + std::string(3000, ')') + " FROM t",
       "stack overflow"},
      {"powers", "SELECT " + chain("2", "^", 20000) + " FROM t", "stack overflow"},
      {"BETWEEN on BETWEEN", "SELECT ID FROM t WHERE ID" + chain(" BETWEEN 1 AND 2", "", 60), "expand to more text"},
      {"NOT NOT ...", "SELECT ID FROM t WHERE " + chain("NOT", "", 20000) + " ID = 1", "stack overflow"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = open(c.sql);
    EXPECT_FALSE(outcome.ok) << c.what;
    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << c.what << ": " << outcome.error.substr(0, 300);
  }
}

TEST_F(SqlStatementLimits, ChainsWithinTheBoundAndLogicalChainsKeepWorking) {
  Outcome sum = open("SELECT " + chain("ID", "+", 8000) + " FROM t WHERE ID = 3");
  ASSERT_TRUE(sum.ok) << sum.error.substr(0, 300);
  EXPECT_EQ(sum.first, std::to_string(3 * 8000));
  // Comparisons of texts take the most stack per level.
  Outcome compared = open("SELECT ID FROM t WHERE ID = 3 AND " + chain("NAME", "=", 7990));
  ASSERT_TRUE(compared.ok) << compared.error.substr(0, 300);
  EXPECT_LE(compared.rows, 1);
  // A chain of one logical operator is one node however long.
  Outcome anded = open("SELECT ID FROM t WHERE " + chain("ID > 0", "AND", 3000) + " AND ID < 4");
  ASSERT_TRUE(anded.ok) << anded.error.substr(0, 300);
  EXPECT_EQ(anded.rows, 3);
}

TEST_F(SqlStatementLimits, AJoinEndsAtTheStatementMemoryLimit) {
  // 10^12 rows: without a bound the result set grows until the process dies.
  const uint64_t limit = 24 * kMegabyte;
  const Outcome join = open("SELECT a.ID, b.ID, c.NAME FROM t a JOIN t b ON a.K = b.K JOIN t c ON b.K = c.K", limit);
  EXPECT_FALSE(join.ok);
  EXPECT_NE(join.error.find("memory limit of 24 MB"), std::string::npos) << join.error;
  EXPECT_LT(join.peakHeap, limit + 8 * kMegabyte);
  // A join whose rows fit runs under the same limit.
  const Outcome fits = open("SELECT a.ID, b.ID, c.NAME FROM t a JOIN t b ON a.ID = b.ID JOIN t c ON b.ID = c.ID", limit);
  ASSERT_TRUE(fits.ok) << fits.error;
  EXPECT_EQ(fits.rows, 10000);
}

// FORMAT pads to at most what a text value holds, whatever width or digit
// count a directive asks for; rows of such values count against the
// statement's memory like any others.
TEST_F(SqlStatementLimits, FormatPadsAtMostToWhatAValueHolds) {
  for (const char* format : {"'%2000000000d', ID", "'%.2000000000d', ID", "'%*d', 2000000000, ID", "'%-1378732340s', NAME"}) {
    SCOPED_TRACE(format);
    const Outcome one = open(std::string("SELECT FORMAT(") + format + ") AS F FROM t WHERE ID = 7");
    ASSERT_TRUE(one.ok) << one.error;
    EXPECT_EQ(one.rows, 1);
    EXPECT_LT(one.peakHeap, 4 * kMegabyte);
  }
  const std::string many = "SELECT FORMAT('%-1378732340d', ID) AS F FROM t WHERE ID <= 3000";
  const Outcome fits = open(many);
  ASSERT_TRUE(fits.ok) << fits.error;
  EXPECT_EQ(fits.rows, 3000);
  EXPECT_EQ(fits.first, "1" + std::string(63, ' '));
  const uint64_t limit = 16 * kMegabyte;
  const Outcome tooMany = open(many, limit);
  EXPECT_FALSE(tooMany.ok);
  EXPECT_NE(tooMany.error.find("memory limit of 16 MB"), std::string::npos) << tooMany.error;
  EXPECT_LT(tooMany.peakHeap, limit + 8 * kMegabyte);
}

// A text column's rows cost the texts they hold, whole, whatever width any
// row could reach: 10,000 rows of FORMAT, FORMATFLOAT and FORMATDATETIME,
// alone, sorted and without repeats, fit one megabyte. Before, the column
// was sized before its first row for the longest text any row could give,
// 8,192 characters for a pattern read from the row, more than 300 for a float
// under %f, and the same rows needed up to 160 MB.
TEST_F(SqlStatementLimits, ATextColumnCostsWhatItsTextsHold) {
  struct Case {
    const char* column;
    int32_t distinct;  // rows without repeats
    const char* first, *lowest;  // the first row's text, the lowest text
  };
  const Case cases[] = {
      {"FORMAT(IF(ID > 5000, '%s!', 'Name <%s>'), NAME)", 200, "Name <n1>", "n0!"},
      {"FORMAT('%f', ID * 1.5)", 10000, "1.50", "1.50"},
      {"FORMATFLOAT('#,##0.00', ID * 2.0)", 10000, "2.00", "1,000.00"},
      {"FORMATDATETIME(IF(ID > 5000, 'dd.mm.yyyy', 'dddd, d. mmmm yyyy'), ID + 36000.0)", 10000,
       "Saturday, 25. July 1998", "01.01.2013"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const std::string column = c.column;
    const Outcome alone = open("SELECT " + column + " AS F FROM t", kMegabyte);
    ASSERT_TRUE(alone.ok) << alone.error;
    EXPECT_EQ(alone.rows, 10000);
    EXPECT_EQ(alone.first, c.first);
    const Outcome sorted = open("SELECT " + column + " AS F FROM t ORDER BY F", kMegabyte);
    ASSERT_TRUE(sorted.ok) << sorted.error;
    EXPECT_EQ(sorted.first, c.lowest);
    const Outcome distinct = open("SELECT DISTINCT " + column + " AS F FROM t", kMegabyte);
    ASSERT_TRUE(distinct.ok) << distinct.error;
    EXPECT_EQ(distinct.rows, c.distinct);
    EXPECT_LT(distinct.peakHeap, 4 * kMegabyte);
  }
}

TEST_F(SqlStatementLimits, AnInListCostsMemoryInProportionToItsText) {
  std::string sql = "SELECT ID FROM t WHERE ID IN (";
  constexpr int kValues = 200000;
  for (int i = 0; i < kValues; ++i) sql += (i ? "," : "") + std::to_string(i % 20000);
  sql += ")";
  const Outcome in = open(sql);
  ASSERT_TRUE(in.ok) << in.error.substr(0, 300);
  EXPECT_EQ(in.rows, 10000);
  // About 36 bytes per byte of text (the text rewritten into equalities, its
  // copies and one small node per value); once it was over 130.
  EXPECT_LT(in.peakHeap, 48 * sql.size()) << "bytes per byte of text: " << in.peakHeap / sql.size();
  // Under a bound it does not fit, the list ends the statement while it is
  // read, before its equalities are built.
  const uint64_t limit = 24 * kMegabyte;
  const Outcome tooLong = open(sql, limit);
  EXPECT_FALSE(tooLong.ok);
  EXPECT_NE(tooLong.error.find("memory limit of 24 MB"), std::string::npos) << tooLong.error.substr(0, 300);
  EXPECT_LT(tooLong.peakHeap, limit);
}

// A statement run again is copied from the model of its earlier parse; the
// memory its IN list cost in the parse is still charged to it.
TEST_F(SqlStatementLimits, AStatementRunAgainIsChargedItsInListAgain) {
  std::string sql = "SELECT ID FROM t WHERE ID IN (";
  // No record has any of these numbers: the statement holds no rows.
  for (int i = 1; i <= 2000; ++i) sql += (i > 1 ? "," : "") + std::to_string(20000 + i);
  sql += ")";
  ASSERT_LT(sql.size(), ParsedStatementCache::kLongestText);
  for (int run = 0; run < 3; ++run) {
    const Outcome fits = open(sql, 4 * kMegabyte);
    ASSERT_TRUE(fits.ok) << run << ": " << fits.error.substr(0, 300);
    EXPECT_EQ(fits.rows, 0);
  }
  // The list alone costs more than this bound.
  const uint64_t small = 128 * 1024;
  for (int run = 0; run < 2; ++run) {
    const Outcome refused = open(sql, small);
    EXPECT_FALSE(refused.ok) << run;
    EXPECT_NE(refused.error.find("memory limit of 0 MB"), std::string::npos) << run << ": " << refused.error.substr(0, 300);
  }
  EXPECT_TRUE(open(sql, 4 * kMegabyte).ok);
}

}  // namespace
}  // namespace mxesql
