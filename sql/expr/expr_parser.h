// The expression parser: compiles the text of one expression (a select
// column, a WHERE or JOIN condition, an assigned value, a sort key) into a
// tree of nodes, resolving qualified names to table columns (or, for join
// statements, to result-set columns), parameters, special functions, user
// functions and built-in functions. It reports which tables and columns the
// expression touched, for join planning and engine filters.
//
// Building is linear in the length of the text: the grammar is LR with left
// recursion, and a chain of one logical operator becomes one node.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "expr_scope.h"
#include "expression.h"
#include "referenced_names.h"

namespace mxesql {

class TSQLBaseTable;

// The tables an expression referenced and how often.
class TReferencedDatasetList {
 public:
  struct Item {
    TSQLBaseTable* Table;
    int32_t RefCount = 1;
  };
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  Item& GetItem(int32_t i) { return items_.at(static_cast<size_t>(i)); }
  Item& Add(TSQLBaseTable* table) { return items_.emplace_back(Item{table, 1}); }
  int32_t IndexOfTable(const TSQLBaseTable* table) const;
  void Clear() { items_.clear(); }

 private:
  std::vector<Item> items_;
};

class ExprBuilder;

class TExprParser {
 public:
  // `analyser` may be null: then no name resolves to a column, parameter or
  // user function. Neither argument is owned.
  TExprParser(ExprScope* analyser, TSQLBaseTable* defaultTable);
  ~TExprParser();
  TExprParser(const TExprParser&) = delete;
  TExprParser& operator=(const TExprParser&) = delete;

  // Builds Result. Raises error 501 with the text for any failure (the
  // error that caused it is reported first); empty text keeps Result.
  void ParseExpression(const std::string& text);
  // Parses like ParseExpression; true when DefaultTable was referenced.
  // Empty text frees Result and gives false; a failure raises 501 without text.
  bool ParseReferencesTable(const std::string& text);

  TExpression* Result() const { return result_.get(); }

  TSQLBaseTable* DefaultTable;
  ExprScope* Analyser;
  // "qualifier.name" of each qualified column reference without arguments.
  ReferencedNameList ReferencedNames;
  TReferencedDatasetList* ReferencedTables = nullptr;  // attached by the owner
  bool Sizing = false;
  bool Complex = false;  // never cleared by a parse
  TExpression* LastFunction = nullptr;

  // Facts of the last parse.
  TSQLBaseTable* SingleColumnTable = nullptr;
  int32_t SingleColumnField = -1;
  int32_t DefaultTableRefs = 0;
  int32_t ColumnRefs = 0;
  // The field indexes of the first ten column references, in order, held in
  // place: most parses note one, and a list of their own cost an allocation each.
  struct FirstFieldIndexes {
    static constexpr size_t kHeld = 10;
    std::array<int32_t, kHeld> Items{};
    size_t Count = 0;
    void clear() { Count = 0; }
    void push_back(int32_t field) {
      if (Count < kHeld) Items[Count++] = field;
    }
    size_t size() const { return Count; }
    int32_t operator[](size_t i) const { return Items[i]; }
  } FieldIndexes;
  bool UsesFunctions = false;

 private:
  friend class ExprBuilder;
  void parse(const std::string& text);
  // Parses; false (and no Result) when the text does not compile.
  bool parsed(const std::string& text);
  void noteReferencedName(const std::string& name);
  // True when the qualified name (both parts upper-cased) without arguments
  // is read as a column: the statement's own bound names, a result-set
  // column or a table column.
  bool namesColumn(const std::string& qualifier, const std::string& name) const {
    return Analyser != nullptr && !qualifier.empty() && !name.empty();
  }
  // The node of such a name, with the facts of the parse noted. Raises when
  // neither a table nor its field is found.
  std::unique_ptr<TExpression> columnNode(const std::string& qualifier, const std::string& name);

  std::unique_ptr<TExpression> result_;
  std::unordered_set<std::string> referencedNameSet_;
};

}  // namespace mxesql
