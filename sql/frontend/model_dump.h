// A readable text rendering of a parsed statement: every list of the model
// with the fields the grammar actions set. Used by tests and for diagnosis.
#pragma once

#include <string>

#include "statement_model.h"

namespace mxesql {

// One line per item, sub-statements indented; empty lists and fields at their
// initial value are left out.
std::string DumpStatement(const SqlStatement& statement);
// The statement followed by the query's referenced columns and tables.
std::string DumpQuery(const SqlStatement& statement, const SqlQueryContext& query);

}  // namespace mxesql
