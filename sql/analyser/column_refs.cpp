#include "column_refs.h"

#include <unordered_map>

#include "errors.h"
#include "os/code_page.h"
#include "sql_base_table.h"
#include "sql_utils.h"

namespace mxesql {
namespace {

constexpr int32_t kErrColumnNotFound = 528;
constexpr int32_t kErrCircularReference = 513;
constexpr int kMaxTitleDepth = 32;

const char kMarkerStart[] = "\\f\"";

class Resolver {
 public:
  Resolver(const SqlStatement& statement, bool aliasQualifiers)
      : statement_(statement), aliasQualifiers_(aliasQualifiers) {}

  std::string run(const std::string& text, int depth) {
    if (depth > kMaxTitleDepth) RaiseQueryErrorCode(kErrCircularReference);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
      const size_t at = text.find(kMarkerStart, pos);
      if (at == std::string::npos) break;
      const size_t close = text.find('"', at + 3);
      if (close == std::string::npos) break;
      out.append(text, pos, at - pos);
      const std::string reference = text.substr(at + 3, close - at - 3);
      out += resolve(reference, text, depth);
      pos = close + 1;
    }
    out.append(text, pos, std::string::npos);
    return out;
  }

 private:
  std::string resolve(const std::string& reference, const std::string& context, int depth) {
    const auto cached = cache_.find(reference);
    if (cached != cache_.end()) return cached->second;
    std::string resolved;
    const size_t dot = reference.find('.');
    if (dot != std::string::npos) {
      const std::string qualifier = QualifierToTableName(statement_, reference.substr(0, dot));
      resolved = QuoteIdentifier(StripBrackets(qualifier)) + "." + QuoteIdentifier(StripBrackets(reference.substr(dot + 1)));
    } else if (const TColumnItem* titled = titledColumn(reference, context)) {
      resolved = run(titled->ColumnExpr, depth + 1);
    } else {
      const std::string field = StripBrackets(reference);
      for (const auto& item : statement_.Tables) {
        if (item->DataSet == nullptr || item->DataSet->IndexOfField(field) < 0) continue;
        const std::string& qualifier = aliasQualifiers_ ? item->TableAlias : item->TableName;
        resolved = QuoteIdentifier(StripBrackets(qualifier)) + "." + QuoteIdentifier(field);
        break;
      }
      if (resolved.empty()) RaiseQueryError(kErrColumnNotFound, reference);
    }
    cache_.emplace(reference, resolved);
    return resolved;
  }

  // The SELECT column whose explicit title is `reference`, when its
  // expression is another one than the reference itself.
  const TColumnItem* titledColumn(const std::string& reference, const std::string& context) const {
    const std::string marked = kMarkerStart + reference + "\"";
    for (const auto& column : statement_.Columns) {
      if (!column->IsAsExplicit || !os::equalsIgnoringCase(column->AsAlias, reference)) continue;
      if (column->ColumnExpr == marked || column->ColumnExpr.find("{Aggregate") != std::string::npos) continue;
      if (os::equalsIgnoringCase(column->ColumnExpr, context)) continue;
      return column.get();
    }
    return nullptr;
  }

  const SqlStatement& statement_;
  bool aliasQualifiers_;
  std::unordered_map<std::string, std::string> cache_;
};

}  // namespace

std::string ResolveColumnRefs(const SqlStatement& statement, const std::string& text, bool aliasQualifiers) {
  if (trimBlanks(text).empty()) return text;
  return Resolver(statement, aliasQualifiers).run(text, 0);
}

std::string QualifierToTableName(const SqlStatement& statement, const std::string& qualifier) {
  const std::string bare = StripBrackets(qualifier);
  for (const auto& item : statement.Tables) {
    if (os::equalsIgnoringCase(StripBrackets(item->TableName), bare)) return qualifier;
    if (os::equalsIgnoringCase(StripBrackets(item->TableAlias), bare)) return item->TableName;
  }
  return qualifier;
}

TSQLBaseTable* FindTableByName(const SqlStatement& statement, const std::string& name) {
  const std::string bare = StripBrackets(name);
  for (const auto& item : statement.Tables)
    if (os::equalsIgnoringCase(StripBrackets(item->TableName), bare) ||
        os::equalsIgnoringCase(StripBrackets(item->TableAlias), bare))
      return item->DataSet;
  return nullptr;
}

std::string WithoutValueMarkers(const std::string& text) { return StripDummyDate(ReplaceDummyBoolean(text)); }

}  // namespace mxesql
