/*
 * Implements the conditional and test nodes: IF, CASE, DECODE, MINOF and MAXOF, and the LIKE,
 * BETWEEN, IN and CONTAINS predicates. Branching nodes choose a branch on each read and pass the
 * read on to it; in SizingMode their string reads return the longest branch text instead, without
 * evaluating any condition. IF and CASE check their arguments on every read, while DECODE and
 * MINOF/MAXOF check their argument count once in the constructor. Text comparisons follow the
 * global CaseSensitiveCompare flag. LIKE compiles its pattern into literal pieces split at '%'
 * when the node is built, and Test only matches those pieces.
 */
#include "conditionals.h"

#include <cmath>
#include <cstring>

#include "operators.h"
#include "os/code_page.h"
#include "sort_list.h"
#include "text_collation.h"

namespace mxesql {
namespace {

// Null nodes are skipped; with none present the width is 0.
int32_t widest(std::initializer_list<TExpression*> nodes) {
  int32_t width = 0;
  for (TExpression* node : nodes)
    if (node != nullptr) width = std::max(width, node->GetMaxLen());
  return width;
}

// The longest string among the nodes, the first of equal lengths.
std::string longestText(const std::vector<TExpression*>& nodes) {
  // An empty list yields an empty string.
  std::string best;
  bool first = true;
  for (TExpression* node : nodes) {
    std::string text = node->GetAsString();
    if (first || text.size() > best.size()) best = std::move(text);
    first = false;
  }
  return best;
}

// Texts compared for BETWEEN: byte order with case, the engine's case-blind
// text order without.
int compareBetween(const std::string& a, const std::string& b) {
  if (!CaseSensitiveCompare) return collateTexts(a, b, false);
  // Case-sensitive order compares bytes first, then length as the tiebreak, so "AB" sorts before
  // "ABC".
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool textsEqual(const std::string& a, const std::string& b) {
  return CaseSensitiveCompare ? a == b : os::equalsIgnoringCase(a, b);
}

// Whether `value` equals `item` in the domain of `value`'s type.
bool valuesEqual(TExpression* value, TExprType type, TExpression* item) {
  switch (type) {
    // The item is read in the value's type, so an integer value 2 against a float item compares 2
    // with the item's integer read.
    case ttString: return textsEqual(value->GetAsString(), item->GetAsString());
    case ttFloat:
    case ttDateTime: return value->GetAsFloat() == item->GetAsFloat();
    case ttInteger: return value->GetAsInteger() == item->GetAsInteger();
    case ttBoolean: return value->GetAsBoolean() == item->GetAsBoolean();
    case ttLargeInt: return value->GetAsLargeInt() == item->GetAsLargeInt();
    case ttCurrency: return value->GetAsCurrency() == item->GetAsCurrency();
    case ttGuid: return CompareGuids(value->GetAsGuid(), item->GetAsGuid()) == 0;
  }
  // A type code outside the listed ones never matches.
  return false;
}

}  // namespace

// IF.

void TConditional::check() {
  // Requires exactly three arguments with a boolean condition, or throws.
  if (ParamCount() != 3 || GetParam(0)->GetExprType() != ttBoolean) throw EExpression("IF: Invalid parameters");
}

TExpression* TConditional::chosen() {
  check();
  return GetParam(0)->GetAsBoolean() ? GetParam(1) : GetParam(2);
}

TExprType TConditional::GetExprType() {
  check();
  // The result type merges both branches, whichever one a given row takes.
  return CommonExprType(GetParam(1)->GetExprType(), GetParam(2)->GetExprType());
}

int32_t TConditional::GetMaxLen() {
  check();
  return widest({GetParam(1), GetParam(2)});
}

std::string TConditional::GetAsString() {
  // A number is written as the number of the common type, not of its branch.
  if (GetExprType() != ttString) return TExpression::GetAsString();
  if (SizingMode) {
    std::string a = GetParam(1)->GetAsString(), b = GetParam(2)->GetAsString();
    // On equal lengths the ELSE branch text is returned.
    return a.size() > b.size() ? a : b;
  }
  return chosen()->GetAsString();
}

TGuid TConditional::GetAsGuid() {
  if (GetExprType() == ttGuid) return chosen()->GetAsGuid();
  return TExpression::GetAsGuid();
}

// CASE.

void TCaseWhenElseExpr::check() {
  // Every WHEN argument must be boolean.
  for (int32_t i = 0; i < ParamCount(); ++i)
    if (GetParam(i)->GetExprType() != ttBoolean) throw EExpression("Expression in Case must be boolean");
  if (!Results || Results->Count() == 0) return;
  const TExprType first = Results->GetExprType(0);
  for (int32_t i = 1; i < Results->Count(); ++i)
    if (Results->GetExprType(i) < first) throw EExpression("Expressions in THEN section must be all of same type");
  if (Else && Else->GetExprType() < first) throw EExpression("Expressions in THEN section must be all of same type");
}

TExpression* TCaseWhenElseExpr::chosen() {
  check();
  // The first WHEN that is true wins, and the scan stops at the shorter of the WHEN and THEN
  // counts.
  for (int32_t i = 0; i < ParamCount() && i < Results->Count(); ++i)
    if (GetParam(i)->GetAsBoolean()) return Results->GetParam(i);
  // No match and no ELSE gives null, and the typed reads below then return 0, empty or false.
  return Else.get();
}

TExprType TCaseWhenElseExpr::GetExprType() {
  check();
  // With no THEN results the ELSE decides the type, and with neither the node is text.
  if (!Results || Results->Count() == 0) return Else ? Else->GetExprType() : ttString;
  return Results->GetExprType(0);
}

int32_t TCaseWhenElseExpr::GetMaxLen() {
  int32_t width = Else ? Else->GetMaxLen() : 0;
  for (int32_t i = 0; Results && i < Results->Count(); ++i) width = std::max(width, Results->GetParam(i)->GetMaxLen());
  return width;
}

std::string TCaseWhenElseExpr::GetAsString() {
  if (SizingMode) {
    check();
    std::vector<TExpression*> nodes;
    for (int32_t i = 0; Results && i < Results->Count(); ++i) nodes.push_back(Results->GetParam(i));
    if (Else) nodes.push_back(Else.get());
    return longestText(nodes);
  }
  TExpression* node = chosen();
  return node != nullptr ? node->GetAsString() : std::string();
}

double TCaseWhenElseExpr::GetAsFloat() {
  TExpression* node = chosen();
  return node != nullptr ? node->GetAsFloat() : 0;
}

int32_t TCaseWhenElseExpr::GetAsInteger() {
  TExpression* node = chosen();
  return node != nullptr ? node->GetAsInteger() : 0;
}

int64_t TCaseWhenElseExpr::GetAsLargeInt() {
  TExpression* node = chosen();
  return node != nullptr ? node->GetAsLargeInt() : 0;
}

bool TCaseWhenElseExpr::GetAsBoolean() {
  TExpression* node = chosen();
  return node != nullptr && node->GetAsBoolean();
}

// DECODE.

TDecodeExpr::TDecodeExpr(std::unique_ptr<TParameterList> args) : TFunction(std::move(args)) {
  // Arguments are the value, then search/result pairs, then a required default, so the count must
  // be even: DECODE(x, 1, 'a', 2, 'b', 'z') has six.
  if (ParamCount() == 0 || ParamCount() % 2 != 0) throw EExpression("DECODE: Incorrect number of arguments");
}

TExpression* TDecodeExpr::chosen() {
  TExpression* value = GetParam(0);
  const TExprType type = value->GetExprType();
  const int32_t last = ParamCount() - 1;
  // With six arguments last is 5, so i takes 1 and 3, testing searches at 1 and 3 and returning
  // results at 2 and 4.
  for (int32_t i = 1; i + 1 < last; i += 2) {
    TExpression* search = GetParam(i);
    // Text values compare by exact bytes here, whatever CaseSensitiveCompare says; other types go
    // through valuesEqual.
    const bool equal = type == ttString ? value->GetAsString() == search->GetAsString() : valuesEqual(value, type, search);
    if (equal) return GetParam(i + 1);
  }
  // No search matched, so the default is returned.
  return GetParam(last);
}

TExprType TDecodeExpr::GetExprType() {
  TExprType type = GetParam(ParamCount() - 1)->GetExprType();
  // The type is folded from the default and the result arguments at positions 2, 4 and onward;
  // search arguments do not take part.
  for (int32_t i = 2; i < ParamCount() - 1; i += 2) type = CommonExprType(type, GetParam(i)->GetExprType());
  return type;
}

int32_t TDecodeExpr::GetMaxLen() {
  int32_t width = 0;
  // The width is taken over the result arguments at positions 2, 4 and onward.
  for (int32_t i = 2; i < ParamCount() - 1; i += 2) width = std::max(width, GetParam(i)->GetMaxLen());
  return width;
}

std::string TDecodeExpr::GetAsString() {
  if (GetExprType() != ttString) return TExpression::GetAsString();
  if (SizingMode) {
    std::vector<TExpression*> nodes;
    for (int32_t i = 2; i < ParamCount() - 1; i += 2) nodes.push_back(GetParam(i));
    // With only a value and a default there are no pairs, so the default alone is sized.
    if (nodes.empty()) nodes.push_back(GetParam(ParamCount() - 1));
    return longestText(nodes);
  }
  return chosen()->GetAsString();
}

// MINOF and MAXOF.

TMinMaxOfExpr::TMinMaxOfExpr(std::unique_ptr<TParameterList> args, bool isMin)
    : TFunction(std::move(args)), IsMin(isMin) {
  if (ParamCount() == 0) throw EExpression("MINOF, MAXOF: Incorrect number of arguments");
}

template <typename Read, typename Compare>
auto TMinMaxOfExpr::extreme(Read read, Compare compare) {
  // Ties keep the earlier argument because only a strictly smaller or larger value replaces best:
  // MINOF(3, 1, 1) keeps the first 1.
  auto best = read(*GetParam(0));
  for (int32_t i = 1; i < ParamCount(); ++i) {
    auto value = read(*GetParam(i));
    const int order = compare(value, best);
    if (IsMin ? order < 0 : order > 0) best = std::move(value);
  }
  return best;
}

namespace {

template <typename T>
int numberOrder(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

TExprType TMinMaxOfExpr::GetExprType() {
  // The type starts from ttGuid and folds in each argument's type through CommonExprType.
  TExprType type = ttGuid;
  for (int32_t i = 0; i < ParamCount(); ++i) type = CommonExprType(type, GetParam(i)->GetExprType());
  return type;
}

std::string TMinMaxOfExpr::GetAsString() {
  if (GetExprType() != ttString) return TExpression::GetAsString();
  return extreme([](TExpression& e) { return e.GetAsString(); }, CompareTexts);
}

// Each argument by its value in the read's type.
double TMinMaxOfExpr::GetAsFloat() { return extreme(ValueAsFloat, numberOrder<double>); }
int32_t TMinMaxOfExpr::GetAsInteger() { return extreme(ValueAsInteger, numberOrder<int32_t>); }
int64_t TMinMaxOfExpr::GetAsLargeInt() { return extreme(ValueAsLargeInt, numberOrder<int64_t>); }
int64_t TMinMaxOfExpr::GetAsCurrency() { return extreme(ValueAsCurrency, numberOrder<int64_t>); }

TGuid TMinMaxOfExpr::GetAsGuid() {
  return extreme([](TExpression& e) { return e.GetAsGuid(); }, CompareGuids);
}

// LIKE.

TSQLLikeExpr::TSQLLikeExpr(std::unique_ptr<TParameterList> args, bool negated) : TPredicate(std::move(args), negated) {
  // The pattern and escape are read once, when the node is built, so later changes to them do not
  // alter the compiled pieces.
  const std::string pattern = Param(1, "LIKE")->GetAsString();
  int escape = -1;
  if (ParamCount() >= 3) {
    const std::string e = GetParam(2)->GetAsString();
    // Only the first character of the escape text counts; an empty escape text leaves no escape.
    if (!e.empty()) escape = static_cast<unsigned char>(e[0]);
  }
  // Pattern "A%B_C%D" builds pieces "A", "B_C" and "D", with AnyChar marking the '_'; "%" alone
  // builds two empty pieces, which match any value.
  Pieces.emplace_back();
  for (size_t i = 0; i < pattern.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(pattern[i]);
    if (static_cast<int>(c) == escape && i + 1 < pattern.size()) {
      // An escaped character is stored as a literal, so an escaped '_' is not a wildcard and an
      // escaped '%' does not split the pattern.
      Pieces.back().Text += pattern[++i];
      Pieces.back().AnyChar.push_back(false);
    } else if (static_cast<int>(c) == escape) {
      continue;  // a trailing escape character has nothing to make literal
    } else if (c == '%') {
      Pieces.emplace_back();
    } else {
      Pieces.back().Text += static_cast<char>(c);
      Pieces.back().AnyChar.push_back(c == '_');
    }
  }
  // Upper-cased copies are prepared here so a case-blind Test does no pattern work per row.
  for (TLikeItem& piece : Pieces) piece.UpperText = os::toUpper(piece.Text);
}

namespace {

bool pieceMatchesAt(const std::string& value, size_t at, const std::string& text, const std::vector<bool>& any) {
  // A piece running past the end of the value cannot match.
  if (at + text.size() > value.size()) return false;
  for (size_t k = 0; k < text.size(); ++k)
    if (!any[k] && value[at + k] != text[k]) return false;
  return true;
}

}  // namespace

bool TSQLLikeExpr::Test() {
  std::string value = GetParam(0)->GetAsString();
  const bool upper = !CaseSensitiveCompare;
  if (upper) os::toUpperInPlace(value.data(), value.size());
  auto text = [&](const TLikeItem& piece) -> const std::string& { return upper ? piece.UpperText : piece.Text; };
  if (Pieces.size() == 1) {
    const TLikeItem& only = Pieces[0];
    // Without '%' the value must be exactly the pattern's length, so the empty pattern matches
    // only an empty value.
    return value.size() == only.Text.size() && pieceMatchesAt(value, 0, text(only), only.AnyChar);
  }
  const TLikeItem& first = Pieces.front();
  const TLikeItem& last = Pieces.back();
  // The first piece is anchored at the start of the value.
  if (!pieceMatchesAt(value, 0, text(first), first.AnyChar)) return false;
  size_t position = first.Text.size();
  // Middle pieces are placed at their leftmost match after the previous one; "AXXBYCZD" against
  // "A%B_C%D" places "B_C" at 3 and moves position to 6.
  for (size_t p = 1; p + 1 < Pieces.size(); ++p) {
    const TLikeItem& piece = Pieces[p];
    bool found = false;
    for (size_t at = position; at + piece.Text.size() <= value.size(); ++at) {
      if (pieceMatchesAt(value, at, text(piece), piece.AnyChar)) {
        position = at + piece.Text.size();
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  // The last piece is anchored at the end and must not overlap what earlier pieces used: "AB%B"
  // against "AB" has position 2 but the last piece would start at 1, so it fails.
  if (value.size() < last.Text.size() || value.size() - last.Text.size() < position) return false;
  return pieceMatchesAt(value, value.size() - last.Text.size(), text(last), last.AnyChar);
}

// BETWEEN, IN, CONTAINS.

bool TBetweenExpr::Test() {
  TExpression* value = Param(0, "BETWEEN");
  TExpression* low = Param(1, "BETWEEN");
  TExpression* high = Param(2, "BETWEEN");
  auto within = [](int lowOrder, int highOrder) { return lowOrder <= 0 && highOrder <= 0; };
  auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
  // The value's type decides how the bounds are read, and both bounds are inclusive.
  switch (value->GetExprType()) {
    case ttString: {
      const std::string v = value->GetAsString();
      return within(compareBetween(low->GetAsString(), v), compareBetween(v, high->GetAsString()));
    }
    case ttCurrency: {
      const int64_t v = value->GetAsCurrency();
      return within(sign(low->GetAsCurrency(), v), sign(v, high->GetAsCurrency()));
    }
    case ttLargeInt: {
      const int64_t v = value->GetAsLargeInt();
      return within(sign(low->GetAsLargeInt(), v), sign(v, high->GetAsLargeInt()));
    }
    case ttInteger: {
      const int32_t v = value->GetAsInteger();
      return within(sign(low->GetAsInteger(), v), sign(v, high->GetAsInteger()));
    }
    case ttBoolean: {
      const int v = value->GetAsBoolean() ? 1 : 0;
      return within(sign(low->GetAsBoolean() ? 1 : 0, v), sign(v, high->GetAsBoolean() ? 1 : 0));
    }
    case ttGuid: {
      const TGuid v = value->GetAsGuid();
      return within(CompareGuids(low->GetAsGuid(), v), CompareGuids(v, high->GetAsGuid()));
    }
    default: {
      const double v = value->GetAsFloat();
      // Floats, date-times and any other type compare as doubles.
      return low->GetAsFloat() <= v && v <= high->GetAsFloat();
    }
  }
}

bool TSQLInPredicateExpr::Test() {
  // An empty list holds no value.
  if (ParamCount() == 0) return false;
  // The first argument is the tested value; with no list items after it the loop does not run and
  // the result is false.
  TExpression* value = GetParam(0);
  const TExprType type = value->GetExprType();
  for (int32_t i = 1; i < ParamCount(); ++i)
    if (valuesEqual(value, type, GetParam(i))) return true;
  return false;
}

bool TContainsExpr::Test() {
  std::string text = Param(0, "CONTAINS")->GetAsString();
  std::string sub = Param(1, "CONTAINS")->GetAsString();
  if (!CaseSensitiveCompare) {
    text = os::toUpper(text);
    sub = os::toUpper(sub);
  }
  // An empty search text is found in any text, so CONTAINS with an empty second argument is true.
  return text.find(sub) != std::string::npos;
}

}  // namespace mxesql
