// Rewriting the column references of statement text. The grammar writes
// every column reference as a marker \f"name" or \f"qualifier.name"; before
// an expression is compiled each marker becomes a qualified name of a FROM
// table (or, for a column title, the titled expression). Parameter
// references (:name) stay in the text and compile to parameter nodes, so a
// parameter's value never becomes statement text.
//
// The rewriting is one pass over the text: conditions with a hundred
// thousand references cost as much as their length.
#pragma once

#include <string>
#include <vector>

#include "statement_model.h"

namespace mxesql {

// The text with every marker resolved: qualified references keep their field
// and get the alias (`aliasQualifiers`) or the table name of the FROM item
// their qualifier names; unqualified ones name the first
// FROM table that has the field, by alias (`aliasQualifiers`) or by name, or
// the expression of the SELECT column they are the explicit title of. Raises
// 528 for a field that no FROM table has.
// With `fieldsLookedUp`, every unqualified field name that was looked for in
// the FROM tables is appended to it: apart from the statement, these are what
// the result depends on.
std::string ResolveColumnRefs(const SqlStatement& statement, const std::string& text, bool aliasQualifiers,
                              std::vector<std::string>* fieldsLookedUp = nullptr);

// The name of the first FROM item whose name or alias is `qualifier`; the
// qualifier itself when none is.
std::string QualifierToTableName(const SqlStatement& statement, const std::string& qualifier);

// The alias of the first FROM item whose name or alias is `qualifier`; the
// qualifier itself when none is.
std::string QualifierToAlias(const SqlStatement& statement, const std::string& qualifier);

// The table of the first FROM item whose name or alias is `name` (one pair of
// brackets removed from both, ignoring case); null when none.
TSQLBaseTable* FindTableByName(const SqlStatement& statement, const std::string& name);

// The text with the boolean and date markers of the grammar replaced.
std::string WithoutValueMarkers(std::string text);

}  // namespace mxesql
