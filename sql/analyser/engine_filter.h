// Engine filters built from compiled WHERE conditions. Only parts of a tree
// whose engine form selects exactly the rows the SQL evaluation selects are
// translated: comparisons of a column of the table with a value, joined by
// AND and OR. Every value is written as a literal that its own characters
// cannot end (a text holding both quote characters, or a control character,
// is not translated), so no value can change what the filter does.
#pragma once

#include <string>

namespace mxesql {

class TExpression;
class TSQLBaseTable;

struct EngineFilterText {
  std::string Text;       // empty: nothing could be translated
  bool Complete = false;  // the text selects exactly what the whole condition does
};

// `table`: the only table of the statement; `translated`: the table's texts
// are converted between code pages (string comparisons then stay in SQL).
// A condition whose top is an AND of parts gives the parts that translate,
// which narrow the scan while the whole condition is still evaluated.
EngineFilterText TranslateEngineFilter(TExpression* condition, TSQLBaseTable* table, bool translated);

}  // namespace mxesql
