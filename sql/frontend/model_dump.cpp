/*
 * Renders a parsed statement tree as indented text, one line per item. Writer gathers lines
 * indented two spaces per depth; dumpStatement writes a statement's head line and then its parts
 * one level deeper, recursing into column subqueries, statement subqueries and a union's following
 * statement. Most parts print only when set, and q wraps values in braces so empty and
 * blank-padded strings stay visible. DumpQuery appends the query context's referenced columns and
 * tables after the statement.
 */
#include "model_dump.h"

#include "number_text.h"

namespace mxesql {
namespace {

class Writer {
 public:
  // Depth 2 gives four spaces of indent; every line ends in a bare LF.
  void line(int depth, const std::string& text) { out_ += std::string(static_cast<size_t>(depth) * 2, ' ') + text + "\n"; }
  // Moves the text out, leaving the buffer valid but unspecified, so take is meant as the last
  // call on a Writer.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// The separator goes only between items: a list of "a" and "b" gives "a | b", and an empty list
// gives an empty string.
std::string joined(const TStringList& list, const char* sep = " | ") {
  std::string s;
  for (size_t i = 0; i < list.size(); ++i) s += (i ? sep : "") + list[i];
  return s;
}

// Braces show where a value starts and ends: an empty alias prints as {}.
std::string q(const std::string& s) { return "{" + s + "}"; }

// Declared ahead because column dumps and statement dumps call each other.
void dumpStatement(Writer& w, const SqlStatement& s, int d);

void dumpColumns(Writer& w, const char* label, const TColumnList& columns, int d) {
  for (int32_t i = 0; i < columns.Count(); ++i) {
    const TColumnItem& c = *columns.Items(i);
    // Example line: column[0] {a+b} as {total} explicit.
    std::string text = std::string(label) + "[" + std::to_string(i) + "] " + q(c.ColumnExpr) + " as " + q(c.AsAlias);
    if (c.IsAsExplicit) text += " explicit";
    if (c.IsHavingColumn) text += " having";
    // Cast details appear only for a nonzero CastType, written as type/size.
    if (c.CastType != 0) text += " cast=" + std::to_string(c.CastType) + "/" + std::to_string(c.CastSize);
    if (c.IsLastIdentity) text += " lastidentity";
    w.line(d, text);
    for (int32_t a = 0; a < c.Aggregates.Count(); ++a) {
      const TAggregateItem& g = *c.Aggregates.Items(a);
      w.line(d + 1, "aggregate[" + std::to_string(a) + "] kind=" + std::to_string(g.Aggregate) +
                        (g.IsDistinct ? " distinct" : "") + " " + q(g.AggregateStr));
    }
    // Column subqueries get their label one level in and their statement two levels in.
    for (size_t k = 0; k < c.Subqueries.size(); ++k) {
      w.line(d + 1, "subquery[" + std::to_string(k) + "]");
      dumpStatement(w, *c.Subqueries[k], d + 2);
    }
  }
}

// Serves both the create and the alter lists; the label is the only difference in the output.
void dumpCreateTables(Writer& w, const char* label, const TCreateTableList& list, int d) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TCreateTableItem& t = *list.Items(i);
    w.line(d, std::string(label) + "[" + std::to_string(i) + "] " + q(t.TableName));
    for (int32_t f = 0; f < t.Fields.Count(); ++f) {
      const TCreateField& c = *t.Fields.Items(f);
      std::string text = "field " + q(c.FieldName) + " action=" + std::to_string(c.ColumnAction) +
                         " type=" + std::to_string(c.DataType) + " size=" + std::to_string(c.Size) +
                         (c.AllowNull ? " null" : " notnull");
      // The seed is printed as stored, the step through floatToStr.
      if (c.HasIdentity) text += " identity=" + c.IdentitySeed + "," + floatToStr(c.IdentityStep);
      if (!c.DefaultValue.empty()) text += " default=" + q(c.DefaultValue);
      if (!c.Caption.empty()) text += " caption=" + q(c.Caption);
      if (c.Hidden) text += " hidden";
      if (c.Compressed) text += " compressed";
      if (c.Encrypted) text += " encrypted";
      if (c.ReadOnly) text += " readonly";
      w.line(d + 1, text);
    }
    // The primary key line appears when either its name or its field list is set.
    if (!t.PrimaryKeyName.empty() || !t.PrimaryKeyFields.empty())
      w.line(d + 1, "primary key " + q(t.PrimaryKeyName) + " " + joined(t.PrimaryKeyFields));
    // CheckExprs is read at each index of CheckNames, so it needs at least as many entries; the
    // foreign key vectors are likewise read at each index of ForeignKeyNames.
    for (size_t c = 0; c < t.CheckNames.size(); ++c) w.line(d + 1, "check " + q(t.CheckNames[c]) + " " + q(t.CheckExprs[c]));
    for (size_t k = 0; k < t.ForeignKeyNames.size(); ++k)
      w.line(d + 1, "foreign key " + q(t.ForeignKeyNames[k]) + " " + q(t.ForeignKeyFields[k]) + " references " +
                        q(t.ReferencedTables[k]) + " " + q(t.ReferencedFields[k]) + " update=" + t.CascadeOnUpdate[k] +
                        " delete=" + t.CascadeOnDelete[k]);
  }
}

// Writes the head line at d and everything else at d + 1; the order of the steps fixes the order
// of the lines.
void dumpStatement(Writer& w, const SqlStatement& s, int d) {
  std::string head = "statement kind=" + std::to_string(s.StatementKind);
  if (s.Distinct) head += " distinct";
  if (s.SelectAll) head += " select-all";
  // TOP details show only for a nonzero TopKind, as kind:first,second,percent.
  if (s.TopKind != 0)
    head += " top=" + std::to_string(s.TopKind) + ":" + std::to_string(s.TopFirst) + "," +
            std::to_string(s.TopSecond) + "," + std::to_string(s.TopPercent);
  w.line(d, head);
  ++d;
  if (!s.StarTables.empty()) w.line(d, "star tables " + joined(s.StarTables));
  dumpColumns(w, "column", s.Columns, d);
  // A negative HavingColumn means none and prints nothing.
  if (s.HavingColumn >= 0) w.line(d, "having column " + std::to_string(s.HavingColumn));
  for (int32_t i = 0; i < s.Tables.Count(); ++i) {
    const TTableItem& t = *s.Tables.Items(i);
    w.line(d, "table[" + std::to_string(i) + "] " + q(t.TableName) + " alias " + q(t.TableAlias) +
                  (t.IsFileName ? " file" : "") + " level=" + std::to_string(t.JoinLevel));
  }
  if (s.FromSubquery) w.line(d, "from subquery alias " + q(s.FromSubqueryAlias));
  for (int32_t i = 0; i < s.JoinOnList.Count(); ++i) {
    const TJoinOnItem& j = *s.JoinOnList.Items(i);
    std::string conn;
    // Connective numbers run together without separators, so 0 then 1 prints as 01.
    for (int32_t c : j.Connectives) conn += std::to_string(c);
    w.line(d, "join[" + std::to_string(i) + "] kind=" + std::to_string(j.JoinKind) + " op=" +
                  std::to_string(j.RelOperator) + " " + q(j.JoinExpr) + " left=" + q(joined(j.LeftTableNames, ",")) +
                  "." + q(joined(j.LeftFieldNames, ",")) + " right=" + q(joined(j.RightTableNames, ",")) + "." +
                  q(joined(j.RightFieldNames, ",")) + (conn.empty() ? "" : " connectives=" + conn));
  }
  if (!s.WhereExpr.empty()) w.line(d, "where " + q(s.WhereExpr));
  // WhereEqualRight is read at each index of WhereEqualLeft, so it needs at least as many entries.
  for (size_t i = 0; i < s.WhereEqualLeft.size(); ++i)
    w.line(d, "where equal " + q(s.WhereEqualLeft[i]) + " = " + q(s.WhereEqualRight[i]));
  for (int32_t i = 0; i < s.WhereOptimizeList.Count(); ++i) {
    const TWhereOptimizeItem& o = *s.WhereOptimizeList.Items(i);
    w.line(d, "optimize[" + std::to_string(i) + "] " + q(o.FieldName) + " op=" + std::to_string(o.RelOperator) +
                  " start=" + q(o.RangeStart) + " end=" + q(o.RangeEnd));
  }
  for (int32_t i = 0; i < s.JoinWhereList.Count(); ++i) {
    const TJoinWhereItem& j = *s.JoinWhereList.Items(i);
    w.line(d, "join where[" + std::to_string(i) + "] " + q(j.WhereExpr) + " connective=" + std::to_string(j.Connective));
  }
  // Printed only when AllAnd is false.
  if (!s.JoinWhereList.AllAnd) w.line(d, "join where has OR");
  const TUserDefinedRange& r = s.UserRange;
  // The range line shows when either an index or range fields are set.
  if (!r.UsingIndex.empty() || !r.ForFields.empty())
    w.line(d, "range fields " + q(joined(r.ForFields)) + " from " + q(joined(r.StartValues)) + " to " +
                  q(joined(r.StopValues)) + " index " + q(r.UsingIndex));
  for (int32_t i = 0; i < s.GroupBy.Count(); ++i)
    w.line(d, "group by[" + std::to_string(i) + "] index=" + std::to_string(s.GroupBy.Items(i)->ColIndex) + " " +
                  q(s.GroupBy.Items(i)->ColName));
  for (int32_t i = 0; i < s.OrderBy.Count(); ++i)
    w.line(d, "order by[" + std::to_string(i) + "] index=" + std::to_string(s.OrderBy.Items(i)->ColIndex) + " " +
                  q(s.OrderBy.Items(i)->ColName) + (s.OrderBy.Items(i)->Desc ? " desc" : ""));
  if (!s.IntoTable.empty()) w.line(d, "into " + q(s.IntoTable));
  for (int32_t i = 0; i < s.UpdateList.Count(); ++i)
    w.line(d, "set[" + std::to_string(i) + "] " + q(s.UpdateList.Items(i)->ColName) + " = " +
                  q(s.UpdateList.Items(i)->ColExpr));
  for (int32_t i = 0; i < s.InsertList.Count(); ++i) {
    const TInsertItem& ins = *s.InsertList.Items(i);
    w.line(d, "insert[" + std::to_string(i) + "] " + q(ins.TableName) + (ins.IsFileName ? " file" : "") +
                  " fields " + q(joined(ins.FieldNames)) + " values " + q(joined(ins.ExprList)));
  }
  dumpCreateTables(w, "create table", s.CreateTableList, d);
  dumpCreateTables(w, "alter table", s.AlterTableList, d);
  if (!s.IndexName.empty() || !s.IndexTable.empty())
    w.line(d, "index " + q(s.IndexName) + " on " + q(s.IndexTable) + " columns " + q(joined(s.IndexColumns)) +
                  (s.IndexUnique ? " unique" : "") + (s.IndexDescending ? " desc" : "") +
                  (s.IndexCaseSensitive ? " case-sensitive" : ""));
  // The transform columns and the pivot line come as one block, shown when either part is set.
  if (!s.PivotExpr.empty() || s.TransformColumns.Count() > 0) {
    dumpColumns(w, "transform", s.TransformColumns, d);
    w.line(d, "pivot " + q(s.PivotExpr) + " values " + q(joined(s.PivotValues)) +
                  (s.PivotFromSubquery ? " from subquery" : ""));
  }
  const TTrigger& t = s.Trigger;
  // A trigger shows only when it has a name.
  if (!t.TriggerName.empty())
    w.line(d, std::string("trigger ") + q(t.TriggerName) + " on " + q(t.TableName) + " time=" +
                  std::to_string(t.TriggerTime) + " event=" + std::to_string(t.TriggerEvent) + " priority=" +
                  std::to_string(t.Priority) + " description " + q(t.Description) + " body " + q(t.TriggerBody) +
                  (t.IsAlter ? " alter" : ""));
  if (!s.DatabaseName.empty())
    w.line(d, "database " + q(s.DatabaseName) + " collate " + q(s.DatabaseCollation) + " password " +
                  q(s.DatabasePassword) + " cypher " + q(s.DatabaseCypher) +
                  (s.DatabaseCaseSensitive ? " case-sensitive" : ""));
  // Statement subqueries put their label at d and the statement one level below.
  for (size_t i = 0; i < s.Subqueries.size(); ++i) {
    std::string text = "subquery[" + std::to_string(i) + "]";
    w.line(d, text);
    dumpStatement(w, *s.Subqueries[i], d + 1);
  }
  if (!s.SubqueryKinds.empty()) {
    std::string kinds;
    // Kinds are comma-separated: 1 then 2 gives 1,2.
    for (int32_t k : s.SubqueryKinds) kinds += (kinds.empty() ? "" : ",") + std::to_string(k);
    w.line(d, "subquery kinds " + kinds + " left " + q(joined(s.SubqueryLeftExprs)));
  }
  // The union's statement nests one level below its "union" line, so each further chained union
  // indents one more step.
  if (s.UnionAnalyser) {
    w.line(d, "union");
    dumpStatement(w, *s.UnionAnalyser, d + 1);
  }
}

}  // namespace

// Starts at depth 0, so the head line has no indent.
std::string DumpStatement(const SqlStatement& statement) {
  Writer w;
  dumpStatement(w, statement, 0);
  return w.take();
}

std::string DumpQuery(const SqlStatement& statement, const SqlQueryContext& query) {
  std::string out = DumpStatement(statement);
  // These two lines always appear; with an empty list nothing follows the label.
  out += "referenced columns " + joined(query.ReferencedColumns) + "\n";
  out += "referenced tables " + joined(query.ReferencedTables) + "\n";
  return out;
}

}  // namespace mxesql
