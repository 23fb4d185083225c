// x IN, NOT IN, = ANY and = ALL over a subquery's rows find x as the
// relational "x = value" finds it in each row: the type both sides compare
// in, texts with or without case, nulls that equal nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "column_nodes.h"
#include "literals.h"
#include "operators.h"
#include "result_set.h"
#include "sort_list.h"
#include "subquery_predicate.h"

namespace mxesql {
namespace {

// One column of rows; a null where the setter is absent.
std::unique_ptr<TMemResultSet> columnOf(uint8_t type, const std::vector<std::function<void(TqvField&)>>& values) {
  auto rows = std::make_unique<TMemResultSet>(std::vector<TSQLBaseTable*>{});
  TqvField* field = rows->AddField("V", "V", false, 0, 0, false, -1, nullptr, nullptr, 0, type);
  for (const auto& set : values) {
    rows->AppendRow();
    if (set) set(*field);
  }
  return rows;
}

using Make = std::function<ExprPtr()>;

// The answer of the rows compared one by one, as the relational operator
// compares them.
bool comparedRowByRow(TMemResultSet& rows, SubqueryKind kind, const Make& left) {
  TRelationalOp equal(opEq, left(), std::make_unique<TResultSetFieldExpr>(rows.Fields.Items(0)));
  int32_t matches = 0;
  for (int32_t row = 1; row <= rows.GetRecordCount(); ++row) {
    rows.SetRecNo(row);
    if (equal.GetAsBoolean()) ++matches;
  }
  switch (kind) {
    case SubqueryKind::NotIn: return matches == 0;
    case SubqueryKind::All: return matches == rows.GetRecordCount();
    default: return matches > 0;
  }
}

TEST(SqlSubqueryPredicate, FindsWhatEachComparisonWouldFind) {
  auto text = [](const char* t) { return [t](TqvField& f) { f.SetAsString(t); }; };
  auto number = [](double v) { return [v](TqvField& f) { f.SetAsFloat(v); }; };
  auto whole = [](int32_t v) { return [v](TqvField& f) { f.SetAsInteger(v); }; };
  // Texts that differ in case (umlauts too) and in trailing blanks; floats
  // with 0 and -0; whole numbers repeated; each with a null row.
  std::unique_ptr<TMemResultSet> sets[] = {
      columnOf(dtString, {text("\xc4pfel"), text("abc"), text("ABC "), nullptr, text("x")}),
      columnOf(dtFloat, {number(-0.0), number(2.5), nullptr, number(1e300), number(3)}),
      columnOf(dtInteger, {whole(2), whole(2), nullptr, whole(7)}),
      columnOf(dtInteger, {whole(2), whole(2)}),
      columnOf(dtInteger, {}),
  };
  const Make lefts[] = {
      [] { return std::make_unique<TStringLiteral>("\xe4PFEL", false); },
      [] { return std::make_unique<TStringLiteral>("abc", false); },
      [] { return std::make_unique<TStringLiteral>("abc ", false); },
      [] { return std::make_unique<TStringLiteral>("", false); },
      [] { return std::make_unique<TStringLiteral>("2", false); },
      [] { return std::make_unique<TIntegerLiteral>(2); },
      [] { return std::make_unique<TIntegerLiteral>(0); },
      [] { return std::make_unique<TIntegerLiteral>(3); },
      [] { return std::make_unique<TFloatLiteral>(2.0); },
      [] { return std::make_unique<TFloatLiteral>(2.5); },
      [] { return std::make_unique<TFloatLiteral>(std::nan("")); },
      [] { return std::make_unique<TInt64Literal>(int64_t{7}); },
  };
  const bool saved = CaseSensitiveCompare;
  int32_t found = 0;
  for (const bool withCase : {false, true}) {
    CaseSensitiveCompare = withCase;
    for (auto& rows : sets) {
      for (size_t l = 0; l < std::size(lefts); ++l) {
        for (const SubqueryKind kind : {SubqueryKind::In, SubqueryKind::NotIn, SubqueryKind::Any, SubqueryKind::All}) {
          TSubqueryPredicateExpr predicate(rows.get(), kind, lefts[l]());
          const bool expected = comparedRowByRow(*rows, kind, lefts[l]);
          EXPECT_EQ(predicate.GetAsBoolean(), expected)
              << "left " << l << ", kind " << int(kind) << ", rows " << rows->GetRecordCount() << ", case " << withCase;
          // A second look-up answers the same.
          EXPECT_EQ(predicate.GetAsBoolean(), expected);
          if (kind == SubqueryKind::In && expected) ++found;
        }
      }
    }
  }
  CaseSensitiveCompare = saved;
  // The cases find values as well as miss them.
  EXPECT_GT(found, 10);
}

// A value that counts how often it is read.
class CountedValue final : public TExpression {
 public:
  explicit CountedValue(int32_t& reads) : reads_(reads) {}
  TExprType GetExprType() override { return ttInteger; }
  bool GetIsNull() override { return false; }
  int32_t GetMaxLen() override { return 0; }
  int32_t GetAsInteger() override {
    ++reads_;
    return value;
  }
  int32_t value = 0;

 private:
  int32_t& reads_;
};

// Each row of a scan costs one look-up of its value, not a comparison with
// every value of the subquery: before, x NOT IN a subquery of 10,000 values
// read x 10,000 times for every record, and over a million records took
// minutes.
TEST(SqlSubqueryPredicate, EachTestedValueIsReadOnce) {
  std::vector<std::function<void(TqvField&)>> values;
  for (int32_t v = 0; v < 2000; ++v) values.push_back([v](TqvField& f) { f.SetAsInteger(v * 2); });
  std::unique_ptr<TMemResultSet> rows = columnOf(dtInteger, values);
  int32_t reads = 0;
  auto value = std::make_unique<CountedValue>(reads);
  CountedValue* tested = value.get();
  TSubqueryPredicateExpr notIn(rows.get(), SubqueryKind::NotIn, std::move(value));
  int32_t kept = 0;
  for (int32_t x = 0; x < 1000; ++x) {
    tested->value = x;
    if (notIn.GetAsBoolean()) ++kept;
  }
  EXPECT_EQ(kept, 500);
  EXPECT_EQ(reads, 1000);
}

}  // namespace
}  // namespace mxesql
