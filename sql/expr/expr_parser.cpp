/*
 * Compiles one expression text per call. parse clears the facts of the last parse, then tries
 * these in order: a qualified column name built directly, the builder's qualified-name and
 * comparison shortcuts, and the full grammar. The built tree is kept in result_. parsed turns any
 * failure other than allocation into false, and the public entry points turn false into error 501.
 */
#include "expr_parser.h"

#include <algorithm>
#include <new>

#include "errors.h"
#include "expr_builder.h"
#include "expr_lexer.h"
#include "os/code_page.h"

namespace mxesql {
namespace {

constexpr int32_t kErrExpressionSyntax = 501;

}  // namespace

// Compares pointers; -1 when the table is absent.
int32_t TReferencedDatasetList::IndexOfTable(const TSQLBaseTable* table) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].Table == table) return static_cast<int32_t>(i);
  return -1;
}

TExprParser::TExprParser(ExprScope* analyser, TSQLBaseTable* defaultTable)
    : DefaultTable(defaultTable), Analyser(analyser) {}

TExprParser::~TExprParser() = default;

void TExprParser::noteReferencedName(const std::string& name) {
  // An expression names a few columns, found along the list; a long
  // generated condition names thousands, found through the set.
  constexpr size_t kListedAlone = 16;
  // The set stays empty while the list is short. The 17th distinct name builds it from the 16
  // listed, and from then on each name is checked against the set, which mirrors the list.
  if (referencedNameSet_.empty() && ReferencedNames.size() < kListedAlone) {
    if (std::find(ReferencedNames.begin(), ReferencedNames.end(), name) == ReferencedNames.end())
      ReferencedNames.push_back(name);
    return;
  }
  if (referencedNameSet_.empty()) referencedNameSet_.insert(ReferencedNames.begin(), ReferencedNames.end());
  if (referencedNameSet_.insert(name).second) ReferencedNames.push_back(name);
}

void TExprParser::parse(const std::string& text) {
  // Every fact of the last parse is reset first, so a failing parse keeps none of the previous
  // one's.
  SingleColumnTable = nullptr;
  SingleColumnField = -1;
  DefaultTableRefs = 0;
  ColumnRefs = 0;
  FieldIndexes.clear();
  UsesFunctions = false;
  result_.reset();
  std::string_view qualifier, name;
  const bool qualifiedName = SplitQualifiedName(text, qualifier, name);
  // Without a scope no name is a column, so the text goes to the builder. namesColumn also refuses
  // an empty part, such as the qualifier that "[].x" splits into.
  if (qualifiedName && Analyser != nullptr) {
    // Most select columns are one field: the node the grammar's rules for
    // IDENT DOT IDENT make, without a builder (the names upper-cased as the
    // grammar keeps them).
    const std::string upperQualifier = os::toUpper(qualifier), upperName = os::toUpper(name);
    if (namesColumn(upperQualifier, upperName)) {
      result_ = columnNode(upperQualifier, upperName);
      if (Complex) UsesFunctions = true;
      return;
    }
  }
  ExprBuilder builder(*this, text);
  // Each step is tried only when the one before built nothing, and a nonzero result from the full
  // grammar is the syntax error.
  if (!(qualifiedName && builder.buildQualifiedName()) && !builder.buildComparison() && builder.run() != 0) {
    const TExprLexer& lexer = builder.Lexer();
    // The column is the token's zero-based offset in its line: a token b at offset 2 in "a b"
    // leaves ColumnNumber at 4, and 4 - 1 - 1 gives 2.
    const std::string detail = " " + builder.ErrorText + " at line : " + std::to_string(lexer.LineNumber) +
                               ", Column: " + std::to_string(lexer.ColumnNumber - lexer.TokenLength - 1) +
                               ", token: " + lexer.GetText();
    throw EKDExpt(kErrExpressionSyntax, 1, detail.c_str());
  }
  result_ = builder.takeResult();
  if (Complex) UsesFunctions = true;
}

bool TExprParser::parsed(const std::string& text) {
  try {
    parse(text);
    return true;
  } catch (const std::bad_alloc&) {
    result_.reset();
    throw;
  } catch (const std::exception&) {
    result_.reset();
    return false;
  }
}

void TExprParser::ParseExpression(const std::string& text) {
  if (text.empty()) return;
  if (!parsed(text)) RaiseQueryError(kErrExpressionSyntax, text);
  // The mode is set only on a newly built tree; empty text returns earlier and leaves the previous
  // tree as it was.
  if (result_) result_->SizingMode = Sizing;
}

bool TExprParser::ParseReferencesTable(const std::string& text) {
  if (text.empty()) {
    result_.reset();
    return false;
  }
  if (!parsed(text)) RaiseQueryErrorCode(kErrExpressionSyntax);
  // DefaultTableRefs was reset by parse, so this counts only the references made by this text.
  return DefaultTableRefs > 0;
}

}  // namespace mxesql
