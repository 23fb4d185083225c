// The statement model: the lists in which the grammar actions record a parsed
// statement (columns, tables, joins, ORDER/GROUP BY, SET, INSERT, CREATE and
// ALTER TABLE, WHERE bookkeeping, SET RANGE, triggers) and the statement object
// that holds them. The analyser completes and runs what is recorded here.
// Lists own their items; references to tables and compiled expressions are
// filled in later by the analyser.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sparse_list.h"

namespace mxesql {

class TSQLBaseTable;  // the engine's table interface; never owned here
class TExprParser;    // a compiled expression; owned through shared_ptr
class TqvSortList;

// How the model reads what it needs of a table: its name and its record count.
// The table layer supplies these; the model never looks inside a table.
using TableNameOf = std::function<std::string(const TSQLBaseTable*)>;
using TableRecordCountOf = std::function<int32_t(const TSQLBaseTable*)>;

template <typename T>
class OwningList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  T* Items(int32_t i) const { return items_.at(static_cast<size_t>(i)).get(); }
  T* Add() {
    items_.push_back(std::make_unique<T>());
    return items_.back().get();
  }
  T* Append(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
  }
  void Delete(int32_t i) { items_.erase(items_.begin() + i); }
  T* Insert(int32_t i, std::unique_ptr<T> item) {
    return items_.insert(items_.begin() + i, std::move(item))->get();
  }
  void Clear() { items_.clear(); }
  // Room for `count` items in all, made before they are added one by one.
  void Reserve(int32_t count) { items_.reserve(static_cast<size_t>(count)); }
  void Exchange(int32_t i, int32_t j) { std::swap(items_.at(i), items_.at(j)); }
  std::unique_ptr<T> Take(int32_t i) {
    auto item = std::move(items_.at(i));
    items_.erase(items_.begin() + i);
    return item;
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 protected:
  std::vector<std::unique_ptr<T>> items_;
};

using TStringList = std::vector<std::string>;

struct TAggregateItem {
  std::string AggregateStr;
  TExprParser* AggregateExpr = nullptr;  // not owned
  uint8_t Aggregate = 0;                  // 0 SUM, 1 AVG, 2 STDEV, 3 MIN, 4 MAX, 5 COUNT
  bool IsDistinct = false;
  std::unique_ptr<TAggSparseList> SparseList = std::make_unique<TAggSparseList>(1000);
  int32_t ResultColumn = -1;  // the column that carries the argument's value per row
};

class TAggregateList : public OwningList<TAggregateItem> {
 public:
  // Copies the four fields of each of Other's items; each copy gets an empty SparseList.
  void Assign(const TAggregateList& other);
};

class SqlStatement;

struct TColumnItem {
  TColumnItem();
  ~TColumnItem();
  std::string ColumnExpr;
  std::string AsAlias;
  bool IsAsExplicit = false;
  std::shared_ptr<TExprParser> ExprParser;
  bool OwnsExprParser = true;
  bool IsHavingColumn = false;
  int16_t CastType = 0;
  int16_t CastSize = 1;
  TAggregateList Aggregates;
  std::vector<std::unique_ptr<SqlStatement>> Subqueries;
  bool IsLastIdentity = false;
  bool Hidden = false;  // a column the statement needs but does not return
};

class TColumnList : public OwningList<TColumnItem> {
 public:
  // Removes group `group` from the accumulators of every aggregate of every column.
  void DeleteAggregateGroup(int32_t group);
  // Renumbers the groups of every aggregate in the sort list's order: group n
  // (1-based row n) takes the accumulators of the group named by row n's source number.
  void ReorderAggregates(TqvSortList& sortList);
};

struct TJoinOnItem;
class TTableList;

struct TTableItem {
  TTableList* Owner = nullptr;
  int16_t JoinLevel = 0;
  std::string TableName;
  std::string TableAlias;
  TSQLBaseTable* DataSet = nullptr;
  bool IsFileName = false;
  std::vector<TJoinOnItem*> JoinLinks;  // links are not owned

  // The item whose table is the link's right table (the last one when several are).
  TTableItem* OtherTable(const TJoinOnItem* link) const;
  bool IsJoinedTo(const TTableItem* other) const;
  // Gives each table reached through the links the level of its predecessor + 1.
  // A cycle of links is followed no further than once around.
  void PropagateJoinLevel();
};

class TTableList : public OwningList<TTableItem> {
 public:
  // Appends an item whose JoinLevel is its 1-based position.
  TTableItem* Add();
  void Insert(int32_t i, std::unique_ptr<TTableItem> item);
  int32_t IndexOfTable(const TSQLBaseTable* table) const;
  // Orders by JoinLevel, smaller first.
  void Sort();
  // True when some table has no records.
  bool AnyTableEmpty(const TableRecordCountOf& recordCount) const;
};

struct TOrderByItem {
  int32_t ColIndex = -1;
  std::string ColName;
  bool Desc = false;
};
using TOrderByList = OwningList<TOrderByItem>;

struct TJoinOnItem {
  uint8_t JoinKind = 0;  // 0 inner, 1 right inner, 2 left outer, 3 right outer, 4 full outer
  std::string JoinExpr;
  TSQLBaseTable* LeftTable = nullptr;
  TStringList LeftTableNames, LeftFieldNames, RightTableNames, RightFieldNames;
  TSQLBaseTable* RightTable = nullptr;
  uint8_t RelOperator = 0;           // 0 "=", 1 ">", 2 ">=", 3 "<", 4 "<=", 5 "<>"
  std::vector<int32_t> Connectives;  // 0 (nil) for AND, 1 for OR
  std::shared_ptr<TExprParser> JoinExprParser;

  void Assign(const TJoinOnItem& other);
  // Turns the condition around: sides, operator, outer direction and the
  // text of a single "=" comparison.
  void SwapSides();
};

class TJoinOnList : public OwningList<TJoinOnItem> {
 public:
  TTableList* TableList = nullptr;
  void SetTableList(TTableList* list) { TableList = list; }
  // True when no join has a kind above 1 (right inner).
  bool AllJoinsInner() const;
  // Whether a WHERE condition on table `tableName` may be applied to that table
  // before the joins, as the join kinds allow.
  bool AllowsWherePushDown(const std::string& tableName, const std::string& condText, const TableNameOf& nameOf) const;
  // Orders the joins by their place among the FROM tables' links.
  void Sort();
};

struct TUpdateItem {
  std::string ColName;
  std::string ColExpr;  // empty for NULL
  std::shared_ptr<TExprParser> ColExprParser;
  TSQLBaseTable* Table = nullptr;
  int32_t FieldIndex = 0;
};
using TUpdateList = OwningList<TUpdateItem>;

struct TWhereOptimizeItem {
  void* OptimizeData = nullptr;
  std::string FieldName;
  std::string RangeStart;
  std::string RangeEnd;
  uint8_t RelOperator = 0;
  bool CanOptimize = false;
};
using TWhereOptimizeList = OwningList<TWhereOptimizeItem>;

struct TCreateField {
  std::string FieldName;
  int32_t DataType = 0;
  int32_t Size = 0;
  int32_t Scale = 0;
  bool HasIdentity = false;
  bool AllowNull = true;
  double IdentityStep = 0;
  std::string IdentitySeed;
  std::string DefaultValue;
  std::string Caption;
  bool Hidden = false;
  bool ReadOnly = false;
  bool Compressed = false;
  bool Encrypted = false;
  uint8_t ColumnAction = 1;  // 0 drop column, 1 add column, 2 alter column
};

class TCreateFields : public OwningList<TCreateField> {
 public:
  // Nil for an index outside the list.
  TCreateField* Items(int32_t i) const {
    return i < 0 || i >= Count() ? nullptr : OwningList<TCreateField>::Items(i);
  }
  TCreateField* AddField(const TCreateField& field);
};

struct TCreateTableItem {
  std::string TableName;
  TCreateFields Fields;
  TStringList PrimaryKeyFields;
  std::string PrimaryKeyName;
  TStringList CheckExprs, CheckNames;
  TStringList ForeignKeyNames, ForeignKeyFields, ReferencedTables, ReferencedFields;
  TStringList CascadeOnUpdate, CascadeOnDelete;
  int32_t FieldCount() const { return Fields.Count(); }
};
using TCreateTableList = OwningList<TCreateTableItem>;

struct TInsertItem {
  std::string TableName;
  bool IsFileName = false;
  TStringList FieldNames;
  TStringList ExprList;
  std::vector<std::shared_ptr<TExprParser>> ExprParsers;
  TSQLBaseTable* DataSet = nullptr;
};
using TInsertList = OwningList<TInsertItem>;

struct TUserDefinedRange {
  TStringList ForFields, StartValues, StopValues;
  std::string UsingIndex;
  // The values compiled by the statement, in the order of their texts.
  std::vector<std::shared_ptr<TExprParser>> StartExprs, StopExprs;
  void ClearExprs() {
    StartExprs.clear();
    StopExprs.clear();
  }
};

struct TTrigger {
  std::string TableName;
  int32_t Priority = 0;
  uint8_t TriggerTime = 0;   // 0 BEFORE, 1 AFTER
  uint8_t TriggerEvent = 0;  // 0 INSERT, 1 UPDATE, 2 DELETE
  std::string TriggerName;
  std::string Description;
  std::string TriggerBody;
  bool IsAlter = false;
};

struct TJoinWhereItem {
  std::string WhereExpr;
  std::string EngineExpr;
  uint8_t Connective = 0;  // 1 AND, 2 OR, 0 none
  TSQLBaseTable* Table = nullptr;
};

class TJoinWhereList : public OwningList<TJoinWhereItem> {
 public:
  bool AllAnd = true;
  // Groups the items by table so that the conditions of one table are adjacent.
  void Sort();
};

// What the statements of one query share: the query's flags and the lists of
// referenced columns and tables that the grammar actions fill.
struct SqlQueryContext {
  bool BooleanMarkers = false;
  TStringList ReferencedColumns;
  TStringList ReferencedTables;
};

// One parsed statement: the part of the analyser that the grammar actions fill.
// Sub-statements (subqueries, the second SELECT of a UNION) are statements of
// their own, owned by the enclosing one.
class SqlStatement {
 public:
  SqlStatement(SqlStatement* parent, SqlQueryContext* query);
  virtual ~SqlStatement();

  // Creates the statement object of a sub-statement; the analyser overrides it.
  virtual std::unique_ptr<SqlStatement> CreateSubStatement(SqlStatement* parent);

  void AddReferencedColumn(const std::string& text);
  void AddReferencedTable(const std::string& name);
  void SetStatementKind(uint8_t kind) { StatementKind = kind; }

  SqlQueryContext* Query;
  SqlStatement* ParentAnalyser;
  uint8_t StatementKind = 0;

  TColumnList Columns;
  bool Distinct = false;
  TTableList Tables;
  TJoinOnList JoinOnList;
  TStringList WhereEqualLeft, WhereEqualRight;
  std::string WhereExpr;
  TWhereOptimizeList WhereOptimizeList;
  TOrderByList OrderBy, GroupBy;
  int32_t HavingColumn = -1;
  std::vector<std::unique_ptr<SqlStatement>> Subqueries;
  std::vector<int32_t> SubqueryKinds;  // 0 IN, 1 NOT IN, 2 = ANY, 3 = ALL
  TStringList SubqueryLeftExprs;
  bool SelectAll = false;
  TStringList StarTables;
  TUpdateList UpdateList;
  TInsertList InsertList;
  TCreateTableList CreateTableList, AlterTableList;
  bool IndexUnique = false, IndexDescending = false, IndexCaseSensitive = false;
  TStringList IndexColumns;
  std::string IndexName, IndexTable;
  std::string PivotExpr;
  TStringList PivotValues;
  TColumnList TransformColumns;
  bool PivotFromSubquery = false;
  std::unique_ptr<SqlStatement> UnionAnalyser;
  TJoinWhereList JoinWhereList;
  std::string IntoTable;
  bool FromSubquery = false;
  std::string FromSubqueryAlias;
  TUserDefinedRange UserRange;
  TTrigger Trigger;
  std::string DatabaseName, DatabaseCollation, DatabasePassword, DatabaseCypher;
  bool DatabaseCaseSensitive = false;
  int32_t TopFirst = 0, TopPercent = 0, TopSecond = 0;
  uint8_t TopKind = 0;  // 0 none, 1 TOP n, 2 TOP n PERCENT, 3 TOP m, n
};

}  // namespace mxesql
