#include "column_refs.h"

#include <optional>
#include <unordered_map>
#include <utility>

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
  Resolver(const SqlStatement& statement, bool aliasQualifiers, std::vector<std::string>* fieldsLookedUp)
      : statement_(statement), aliasQualifiers_(aliasQualifiers), fieldsLookedUp_(fieldsLookedUp) {}

  std::string run(const std::string& text, int depth) {
    if (depth > kMaxTitleDepth) RaiseQueryErrorCode(kErrCircularReference);
    if (text.find(kMarkerStart) == std::string::npos) return text;
    // A text that is one reference, as most select columns are, is its
    // resolution alone: nothing around it to copy, nothing to remember.
    if (text.starts_with(kMarkerStart) && text.find('"', 3) == text.size() - 1)
      return resolveUncached(text.substr(3, text.size() - 4), text, depth).text;
    // Markers inside quoted literals are the user's text, not references.
    return RewriteOutsideLiterals(text, [&](const std::string& t, size_t at, std::string& out) -> size_t {
      if (t[at] != kMarkerStart[0] || t.compare(at, 3, kMarkerStart) != 0) return 0;
      const size_t close = t.find('"', at + 3);
      if (close == std::string::npos) return 0;
      const bool whole = at == 0 && close + 1 == t.size();
      out += resolve(t.substr(at + 3, close - at - 3), t, depth, whole);
      return close + 1 - at;
    });
  }

 private:
  struct Resolved {
    std::string text;
    bool titled;
  };

  std::string resolve(const std::string& reference, const std::string& context, int depth, bool whole) {
    // Most texts name one column: it is kept aside, and the map is made
    // only for the second column a text names.
    const Resolved* found = nullptr;
    if (!first_) {
      Resolved resolved = resolveUncached(reference, context, depth);
      // A titled column names others on its way, and the first of those
      // may have taken the place already.
      if (!first_) first_.emplace(reference, std::move(resolved));
      else if (first_->first != reference) found = &cache_.emplace(reference, std::move(resolved)).first->second;
    }
    if (found == nullptr && first_->first == reference) found = &first_->second;
    if (found == nullptr) {
      auto cached = cache_.find(reference);
      if (cached == cache_.end()) cached = cache_.emplace(reference, resolveUncached(reference, context, depth)).first;
      found = &cached->second;
    }
    return found->titled ? parenthesized(found->text, whole) : found->text;
  }

  Resolved resolveUncached(const std::string& reference, const std::string& context, int depth) {
    std::string resolved;
    bool titled = false;
    const size_t dot = reference.find('.');
    // The qualified name is written into one string, without a text per part.
    const auto qualifiedName = [&](std::string_view qualifier, std::string_view field) {
      resolved.reserve(qualifier.size() + field.size() + 5);
      AppendQuotedIdentifier(resolved, StripBracketsView(qualifier));
      resolved += '.';
      AppendQuotedIdentifier(resolved, field);
    };
    if (dot != std::string::npos) {
      // A table named twice (a self-join) is told apart by its aliases.
      const std::string written = reference.substr(0, dot);
      const std::string qualifier =
          aliasQualifiers_ ? QualifierToAlias(statement_, written) : QualifierToTableName(statement_, written);
      qualifiedName(qualifier, StripBracketsView(std::string_view(reference).substr(dot + 1)));
    } else if (const TColumnItem* column = titledColumn(reference, context)) {
      resolved = run(column->ColumnExpr, depth + 1);
      titled = true;
    } else {
      const std::string field = StripBrackets(reference);
      if (fieldsLookedUp_ != nullptr) fieldsLookedUp_->push_back(field);
      for (const auto& item : statement_.Tables) {
        if (item->DataSet == nullptr || item->DataSet->IndexOfField(field) < 0) continue;
        qualifiedName(aliasQualifiers_ ? item->TableAlias : item->TableName, field);
        break;
      }
      if (resolved.empty()) RaiseQueryError(kErrColumnNotFound, reference);
    }
    return Resolved{std::move(resolved), titled};
  }

  // A titled expression standing inside a larger one keeps its own
  // precedence: A + B AS S makes S * 2 read (A + B) * 2.
  std::string parenthesized(const std::string& resolved, bool whole) const {
    return whole || resolved.empty() ? resolved : "(" + resolved + ")";
  }

  // The SELECT column whose explicit title is `reference`, when its
  // expression is another one than the reference itself.
  const TColumnItem* titledColumn(const std::string& reference, const std::string& context) const {
    for (const auto& column : statement_.Columns) {
      if (!column->IsAsExplicit || !os::equalsIgnoringCase(column->AsAlias, reference)) continue;
      if (column->ColumnExpr == kMarkerStart + reference + "\"" ||
          column->ColumnExpr.find("{Aggregate") != std::string::npos)
        continue;
      if (os::equalsIgnoringCase(column->ColumnExpr, context)) continue;
      return column.get();
    }
    return nullptr;
  }

  const SqlStatement& statement_;
  bool aliasQualifiers_;
  std::vector<std::string>* fieldsLookedUp_;
  std::optional<std::pair<std::string, Resolved>> first_;
  std::unordered_map<std::string, Resolved> cache_;
};

}  // namespace

std::string ResolveColumnRefs(const SqlStatement& statement, const std::string& text, bool aliasQualifiers,
                              std::vector<std::string>* fieldsLookedUp) {
  if (isBlank(text)) return text;
  return Resolver(statement, aliasQualifiers, fieldsLookedUp).run(text, 0);
}

std::string QualifierToTableName(const SqlStatement& statement, const std::string& qualifier) {
  const std::string_view bare = StripBracketsView(qualifier);
  for (const auto& item : statement.Tables) {
    if (os::equalsIgnoringCase(StripBracketsView(item->TableName), bare)) return qualifier;
    if (os::equalsIgnoringCase(StripBracketsView(item->TableAlias), bare)) return item->TableName;
  }
  return qualifier;
}

std::string QualifierToAlias(const SqlStatement& statement, const std::string& qualifier) {
  const std::string_view bare = StripBracketsView(qualifier);
  for (const auto& item : statement.Tables) {
    if (os::equalsIgnoringCase(StripBracketsView(item->TableName), bare) ||
        os::equalsIgnoringCase(StripBracketsView(item->TableAlias), bare))
      return item->TableAlias.empty() ? item->TableName : item->TableAlias;
  }
  return qualifier;
}

TSQLBaseTable* FindTableByName(const SqlStatement& statement, const std::string& name) {
  const std::string_view bare = StripBracketsView(name);
  for (const auto& item : statement.Tables)
    if (os::equalsIgnoringCase(StripBracketsView(item->TableName), bare) ||
        os::equalsIgnoringCase(StripBracketsView(item->TableAlias), bare))
      return item->DataSet;
  return nullptr;
}

std::string WithoutValueMarkers(std::string text) {
  // Both markers start with "Dummy"; most texts have neither and are kept
  // as they are (a resolved text handed over is moved, not copied).
  if (!ContainsIgnoringAsciiCase(text, "DUMMY")) return text;
  return StripDummyDate(ReplaceDummyBoolean(text));
}

}  // namespace mxesql
