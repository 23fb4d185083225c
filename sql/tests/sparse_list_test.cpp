// Sparse lists and the per-group aggregate accumulators.
#include <gtest/gtest.h>

#include "convert_error.h"
#include "sparse_list.h"
#include "statement_model.h"

namespace mxesql {
namespace {

TEST(SqlSparseList, CountFollowsTheHighestItem) {
  for (int kind : {0, 1}) {
    TSparseList list(kind);
    int items[12];
    EXPECT_EQ(list.Get(5), nullptr);
    list.Put(10, &items[10]);
    EXPECT_EQ(list.Count, 11);
    list.Put(3, &items[3]);
    list.Put(7, &items[7]);
    list.Delete(3);
    EXPECT_EQ(list.Count, 10);
    EXPECT_EQ(list.Get(9), &items[10]);
    EXPECT_EQ(list.Get(6), &items[7]);
    list.Put(9, nullptr);
    EXPECT_EQ(list.Count, 7);
    EXPECT_THROW(list.Get(-1), EListError);
    EXPECT_THROW(list.Put(-1, nullptr), EListError);
    list.Delete(100);  // ignored
    EXPECT_EQ(list.Count, 7);
  }
}

TEST(SqlSparseList, IndexesBeyondTheDirectoryAreRefused) {
  TSparsePointerArray small(0);
  int x;
  small.Write(1048575, &x);
  EXPECT_THROW(small.Write(1048576, &x), EListError);
  TSparsePointerArray large(1);
  large.Write(16777215, &x);
  EXPECT_EQ(large.Read(16777215), &x);
  EXPECT_THROW(large.Write(16777216, &x), EListError);
}

TEST(SqlAggSparseList, AccumulatorsPerGroup) {
  TAggSparseList acc(1000);
  EXPECT_EQ(acc.GetSum(4), 0);
  acc.SetSum(4, 2.5);
  EXPECT_EQ(acc.GetCount(4), 0);
  EXPECT_EQ(acc.GetSumOfSquares(4), 0);
  EXPECT_EQ(acc.GetInt64Value(4), 0);
  acc.SetCount(4, 3);
  acc.SetInt64Value(6, 9);
  acc.DeleteGroup(4);
  EXPECT_EQ(acc.GetInt64Value(5), 9);
  EXPECT_EQ(acc.GetSum(4), 0);
  EXPECT_EQ(acc.GroupCount(), 6);
}

TEST(SqlStatementModel, ListHelpers) {
  TColumnList columns;
  TColumnItem* c = columns.Add();
  TAggregateItem* a = c->Aggregates->Add();
  a->SparseList->SetCount(0, 1);
  a->SparseList->SetCount(1, 2);
  columns.DeleteAggregateGroup(0);
  EXPECT_EQ(a->SparseList->GetCount(0), 2);

  a->AggregateStr = "x";
  a->Aggregate = 4;
  a->IsDistinct = true;
  TAggregateList copy;
  copy.Assign(*c->Aggregates);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Items(0)->AggregateStr, "x");
  EXPECT_EQ(copy.Items(0)->Aggregate, 4);
  EXPECT_TRUE(copy.Items(0)->IsDistinct);
  EXPECT_EQ(copy.Items(0)->SparseList->GetCount(0), 0);

  TCreateFields fields;
  fields.Add();
  EXPECT_EQ(fields.Items(-1), nullptr);
  EXPECT_EQ(fields.Items(1), nullptr);
  EXPECT_NE(fields.Items(0), nullptr);
}

TEST(SqlStatementModel, SwapSidesTurnsAJoinAround) {
  TJoinOnItem j;
  j.JoinExpr = "(a.x = b.y)";
  j.JoinKind = 2;
  j.RelOperator = 1;
  j.LeftTableNames = {"a"};
  j.RightTableNames = {"b"};
  j.SwapSides();
  EXPECT_EQ(j.JoinExpr, "b.y = a.x");
  EXPECT_EQ(j.JoinKind, 3);
  EXPECT_EQ(j.RelOperator, 3);
  EXPECT_EQ(j.LeftTableNames, std::vector<std::string>{"b"});
  j.SwapSides();
  EXPECT_EQ(j.JoinKind, 2);
  EXPECT_EQ(j.RelOperator, 1);
  EXPECT_EQ(j.JoinExpr, "a.x = b.y");
}

}  // namespace
}  // namespace mxesql
