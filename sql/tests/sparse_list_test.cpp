// Sparse lists and the per-group aggregate accumulators.
#include <gtest/gtest.h>

#include "convert_error.h"
#include "sort_list.h"
#include "sparse_list.h"
#include "statement_model.h"

namespace mxesql {
namespace {

// Count is one past the highest index that holds an item. Delete shifts every later item down one
// place, and putting null at the top index shrinks Count to the highest item still held. Trace:
// Put(10) gives 11; Delete(3) moves 10 to 9 and 7 to 6, giving 10; Put(9, nullptr) leaves 6 as the
// highest, so Count is 7.
TEST(SqlSparseList, CountFollowsTheHighestItem) {
  // Both kinds of list must pass the same checks.
  for (int kind : {0, 1}) {
    TSparseList list(kind);
    int items[12];
    // An empty slot reads as null, not as an error.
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
    // An index at or past Count neither throws nor changes Count.
    list.Delete(100);  // ignored
    EXPECT_EQ(list.Count, 7);
  }
}

// The highest index a write accepts depends on the constructor argument. With 0, 1048575 (2^20 −
// 1) is the last one; with 1, 16777215 (2^24 − 1) is the last one. One more throws EListError.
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

// A group's accumulators read as zero until they are set. DeleteGroup(4) shifts the later groups
// down, so the value written for group 6 reads from group 5, and GroupCount then follows that
// highest group, giving 6.
TEST(SqlAggSparseList, AccumulatorsPerGroup) {
  TAggSparseList acc(1000);
  EXPECT_EQ(acc.GetSum(4), 0);
  acc.SetSum(4, 2.5);
  // Setting only the sum leaves count, sum of squares and the 64-bit value of that group at zero.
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

// DeleteAggregateGroup(0) drops group 0 from the column's aggregate, so the count set for group 1
// moves to 0.
TEST(SqlStatementModel, ListHelpers) {
  TColumnList columns;
  TColumnItem* c = columns.Add();
  TAggregateItem* a = c->Aggregates.Add();
  a->SparseList->SetCount(0, 1);
  a->SparseList->SetCount(1, 2);
  columns.DeleteAggregateGroup(0);
  EXPECT_EQ(a->SparseList->GetCount(0), 2);

  a->AggregateStr = "x";
  a->Aggregate = 4;
  a->IsDistinct = true;
  TAggregateList copy;
  // Assign carries AggregateStr, Aggregate and IsDistinct, but the copy's accumulators start
  // empty.
  copy.Assign(c->Aggregates);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Items(0)->AggregateStr, "x");
  EXPECT_EQ(copy.Items(0)->Aggregate, 4);
  EXPECT_TRUE(copy.Items(0)->IsDistinct);
  EXPECT_EQ(copy.Items(0)->SparseList->GetCount(0), 0);

  TCreateFields fields;
  fields.Add();
  // Items returns null for an index outside 0..Count−1 instead of throwing.
  EXPECT_EQ(fields.Items(-1), nullptr);
  EXPECT_EQ(fields.Items(1), nullptr);
  EXPECT_NE(fields.Items(0), nullptr);
}

// SwapSides exchanges the two operands of the expression and the left and right table names. It
// turns JoinKind 2 into 3 and RelOperator 1 into 3, and back again. The outer parentheses of the
// first text are gone after the first swap.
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

namespace mxesql {
namespace {

// Stand-ins for engine tables: the model only compares their addresses and
// asks for names and record counts through the functions it is given.
struct FakeTables {
  // Three ints give three distinct addresses to pose as tables, named a, b and c by their slot.
  int storage[3] = {};
  TSQLBaseTable* table(int i) { return reinterpret_cast<TSQLBaseTable*>(&storage[i]); }
  // An address that is none of the three slots gets the empty name.
  std::string nameOf(const TSQLBaseTable* t) const {
    for (int i = 0; i < 3; ++i)
      if (reinterpret_cast<const void*>(&storage[i]) == static_cast<const void*>(t)) return std::string(1, char('a' + i));
    return {};
  }
};

TEST(SqlStatementModel, WherePushDownFollowsTheJoinKinds) {
  FakeTables tables;
  TableNameOf nameOf = [&](const TSQLBaseTable* t) { return tables.nameOf(t); };
  TJoinOnList joins;
  TJoinOnItem* j = joins.Add();
  j->LeftTable = tables.table(0);
  j->RightTable = tables.table(1);
  // While JoinKind is still at its default, the push-down is allowed.
  EXPECT_TRUE(joins.AllowsWherePushDown("x", "", nameOf));  // inner joins only
  j->JoinKind = 2;                                            // a LEFT OUTER JOIN b
  EXPECT_TRUE(joins.AllowsWherePushDown("b", "b.x = 1", nameOf));
  EXPECT_TRUE(joins.AllowsWherePushDown("a", "ISNULL(a.x,TRUE)", nameOf));  // one join, its left table
  TJoinOnItem* k = joins.Add();
  k->LeftTable = tables.table(1);
  k->RightTable = tables.table(2);
  k->JoinKind = 3;
  // Once a second join of kind 3 links b to c, the push-down is refused for these conditions on b
  // and on c.
  EXPECT_FALSE(joins.AllowsWherePushDown("b", "ISNULL(b.x,TRUE)", nameOf));
  EXPECT_FALSE(joins.AllowsWherePushDown("c", "c.y = 1", nameOf));
  k->JoinKind = 2;
  EXPECT_TRUE(joins.AllowsWherePushDown("a", "ISNULL(a.y,FALSE)", nameOf));
  EXPECT_FALSE(joins.AllowsWherePushDown("c", "ISNULL(c.y,FALSE)", nameOf));
}

// JoinLinks chain a to b through ab, and b to c through bc. PropagateJoinLevel gives each linked
// table one more than the one before: 5, then 6, then 7.
TEST(SqlStatementModel, JoinLinksLevelsAndOrder) {
  FakeTables tables;
  TTableList list;
  TJoinOnList joins;
  joins.SetTableList(&list);
  for (int i = 0; i < 3; ++i) list.Add()->DataSet = tables.table(i);
  TJoinOnItem* bc = joins.Add();
  bc->RightTable = tables.table(2);
  TJoinOnItem* ab = joins.Add();
  ab->RightTable = tables.table(1);
  list.Items(0)->JoinLinks = {ab};
  list.Items(1)->JoinLinks = {bc};
  EXPECT_TRUE(list.Items(0)->IsJoinedTo(list.Items(1)));
  EXPECT_FALSE(list.Items(0)->IsJoinedTo(list.Items(2)));
  list.Items(0)->JoinLevel = 5;
  list.Items(0)->PropagateJoinLevel();
  EXPECT_EQ(list.Items(1)->JoinLevel, 6);
  EXPECT_EQ(list.Items(2)->JoinLevel, 7);
  list.Items(2)->JoinLinks = {ab};  // a cycle back to b: the walk still ends
  list.Items(0)->PropagateJoinLevel();
  // After the walk, ab sorts ahead of bc even though it was added second.
  joins.Sort();
  EXPECT_EQ(joins.Items(0), ab);
  EXPECT_EQ(joins.Items(1), bc);
  list.Items(2)->JoinLevel = 0;
  // c, now at level 0 against 5 and 6, sorts first.
  list.Sort();
  EXPECT_EQ(list.Items(0)->DataSet, tables.table(2));
  // AnyTableEmpty is true as soon as the count function returns 0 for some table.
  EXPECT_TRUE(list.AnyTableEmpty([&](const TSQLBaseTable* t) { return t == tables.table(1) ? 0 : 5; }));
  EXPECT_FALSE(list.AnyTableEmpty([](const TSQLBaseTable*) { return 1; }));
}

// ReorderAggregates moves each group's accumulators to the sort row whose source number names that
// group. Row 1's source is 7 and row 2's is 5, so group 7's value lands at 1, and group 5's value,
// count and sum land at 2.
TEST(SqlStatementModel, ReorderAggregatesFollowsTheSortList) {
  TColumnList columns;
  TAggregateItem* a = columns.Add()->Aggregates.Add();
  a->SparseList->SetInt64Value(5, 50);
  a->SparseList->SetCount(5, 2);
  a->SparseList->SetSum(5, 1.5);
  a->SparseList->SetInt64Value(7, 70);
  TMemSortList order;
  order.AddField(5, 0, false);
  for (int32_t source : {7, 5}) {
    order.AppendRow();
    order.SetSourceRecNo(source);
  }
  columns.ReorderAggregates(order);
  EXPECT_EQ(a->SparseList->GetInt64Value(1), 70);
  EXPECT_EQ(a->SparseList->GetInt64Value(2), 50);
  EXPECT_EQ(a->SparseList->GetCount(2), 2);
  EXPECT_EQ(a->SparseList->GetSum(2), 1.5);
}

}  // namespace
}  // namespace mxesql
