// Per-table options for the tables a statement names: inline definitions
// written into the statement text as "[* KEY: value, ... | ... *]" and the
// entries of the table-list string a caller passed at prepare. Both become
// TVantorTableListItem records, inline ones first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mxesql {

struct TVantorTableListItem {
  std::string TableName;
  std::string Alias;
  int32_t TableType = 0;  // -1 or 0: none given
  std::string Password;
  int32_t OEMTranslate = -1;  // 1 true, 0 false, -1 not given
  std::string ExtraIndexes;   // one index file per line
  std::string CommitLevel;    // "CLNONE", "CLFULL", "CLNORMAL" or anything
};

using TVantorInLineDef = std::vector<TVantorTableListItem>;

// Appends the definitions of every "[*" ... "*]" bracket of `text`.
void ParseInlineTables(const std::string& text, TVantorInLineDef& defs);
// Appends the definitions of one bracket body ('|' separates tables).
void ParseInlineTableDef(const std::string& body, TVantorInLineDef& defs);
// The value of KEY in a segment: after the first occurrence of the key (in
// upper case), blanks and ':' skipped, up to the next ','; trimmed.
std::string GetInlineValue(const std::string& key, const std::string& segment);

// Appends the entries of a table-list string (the caller's format: a header
// of two 8-digit hex numbers, then fixed-width entries). Raises the
// conversion error for a table type that is no hex digit.
void ParseTableList(const std::string& tableList, TVantorInLineDef& defs);

// The first definition whose alias equals `name` ignoring case; -1 when none.
int32_t FindDefByAlias(const std::string& name, const TVantorInLineDef& defs);

// The passwords a statement text carries (PASSWORD 'x' and inline PASSWORD:
// values), so that messages can leave them out.
std::vector<std::string> StatementSecrets(const std::string& text);

}  // namespace mxesql
