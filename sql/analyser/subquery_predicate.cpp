/*
 * Each scanned row's subquery predicate is answered by a look-up instead of a comparison with
 * every subquery row. On the first evaluation the predicate counts how many subquery rows hold
 * each non-null value. Each value is keyed by numberKeyOf or textKeyOf and counted either in an
 * open-addressed number table or in a text map. The memory these counts take is charged to the
 * statement's budget and given back when the predicate is destroyed.
 */
#include "subquery_predicate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "column_nodes.h"
#include "operators.h"
#include "os/code_page.h"
#include "result_set.h"
#include "sort_list.h"
#include "statement_memory.h"

namespace mxesql {
namespace {

// What a gathered text costs beside its bytes: the map's node, its bucket
// and the key's own string.
constexpr size_t kBytesPerText = 96;

}  // namespace

bool TSubqueryRowsExpr::GetAsBoolean() {
  // Evaluated on its own, the rows node has no left operand, so a result only ever comes from the
  // predicate that MakePredicate builds.
  throw EExpression("a subquery stands only on the right of =");
}

ExprPtr TSubqueryRowsExpr::MakePredicate(ExprPtr left, TExprOperator op) {
  if (op != opEq) return nullptr;
  return std::make_unique<TSubqueryPredicateExpr>(rows_, kind_, std::move(left));
}

TSubqueryPredicateExpr::TSubqueryPredicateExpr(TMemResultSet* rows, SubqueryKind kind, ExprPtr left)
    : rows_(rows), kind_(kind), left_(std::move(left)) {
  // Reads column 0 of whatever row rows_ is positioned on; gatherValues moves that position row by
  // row.
  value_ = std::make_unique<TResultSetFieldExpr>(rows_->Fields.Items(0));
}

TSubqueryPredicateExpr::~TSubqueryPredicateExpr() {
  // budget_ is set only when a statement memory existed, and charged_ sums every charge, so
  // exactly what was taken goes back.
  if (budget_) budget_->Release(charged_);
}

bool TSubqueryPredicateExpr::numberKeyOf(TExpression& node, uint64_t& key) const {
  switch (domain_) {
    case ttCurrency: key = static_cast<uint64_t>(node.GetAsCurrency()); return true;
    case ttFloat:
    case ttDateTime: {
      double value = node.GetAsFloat();
      if (std::isnan(value)) return false;
      if (value == 0) value = 0;  // -0 equals 0
      std::memcpy(&key, &value, sizeof key);
      return true;
    }
    case ttLargeInt: key = static_cast<uint64_t>(node.GetAsLargeInt()); return true;
    case ttInteger: key = static_cast<uint64_t>(int64_t{node.GetAsInteger()}); return true;
    default: key = node.GetAsBoolean() ? 1 : 0; return true;
  }
}

void TSubqueryPredicateExpr::textKeyOf(TExpression& node, std::string& key) const {
  if (domain_ == ttGuid) {
    const TGuid guid = node.GetAsGuid();
    key.assign(reinterpret_cast<const char*>(guid.data()), guid.size());
    return;
  }
  key = node.GetAsString();
  if (foldCase_) os::toUpperInPlace(key.data(), key.size());
}

namespace {

size_t slotOf(uint64_t key, size_t mask) {
  // The bits of the key spread over the slot number (splitmix64's finish).
  key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ull;
  key = (key ^ (key >> 27)) * 0x94D049BB133111EBull;
  return static_cast<size_t>(key ^ (key >> 31)) & mask;
}

}  // namespace

int32_t& TSubqueryPredicateExpr::rowsOfNumber(uint64_t key) {
  // Grows before an insert would fill more than half the slots: from empty to 16, then doubling.
  // For example, a ninth key in 16 slots gives (8+1)*2 = 18 > 16, so the table grows to 32. Sizes
  // stay powers of two, so size-1 works as a mask.
  if ((numberCount_ + 1) * 2 > numberRows_.size()) {
    std::vector<NumberSlot> larger(std::max<size_t>(16, numberRows_.size() * 2));
    const size_t mask = larger.size() - 1;
    for (const NumberSlot& slot : numberRows_) {
      if (slot.Rows == 0) continue;
      size_t at = slotOf(slot.Key, mask);
      while (larger[at].Rows != 0) at = (at + 1) & mask;
      larger[at] = slot;
    }
    charge((larger.size() - numberRows_.size()) * sizeof(NumberSlot));
    numberRows_ = std::move(larger);
  }
  const size_t mask = numberRows_.size() - 1;
  size_t at = slotOf(key, mask);
  while (numberRows_[at].Rows != 0 && numberRows_[at].Key != key) at = (at + 1) & mask;
  // A new key gets Rows 0 here; the caller's increment makes it 1, so no stored key stays marked
  // as empty.
  if (numberRows_[at].Rows == 0) {
    numberRows_[at].Key = key;
    ++numberCount_;
  }
  return numberRows_[at].Rows;
}

int32_t TSubqueryPredicateExpr::rowsWithNumber(uint64_t key) const {
  if (numberRows_.empty()) return 0;
  const size_t mask = numberRows_.size() - 1;
  for (size_t at = slotOf(key, mask); numberRows_[at].Rows != 0; at = (at + 1) & mask)
    if (numberRows_[at].Key == key) return numberRows_[at].Rows;
  return 0;
}

void TSubqueryPredicateExpr::charge(size_t bytes) {
  if (!budget_) return;
  budget_->Charge(bytes);
  charged_ += bytes;
}

void TSubqueryPredicateExpr::gatherValues() {
  gathered_ = true;
  // The type "x = value" compares in, as the relational operator takes it,
  // and texts the way it compares them: with case or folded.
  domain_ = CommonExprType(left_->GetExprType(), value_->GetExprType());
  foldCase_ = !CaseSensitiveCompare;
  rowCount_ = rows_->GetRecordCount();
  if (StatementMemory* budget = StatementMemory::Current()) budget_ = budget->shared_from_this();
  uint64_t number = 0;
  std::string text;
  for (int32_t row = 1; row <= rowCount_; ++row) {
    rows_->SetRecNo(row);
    // Null rows are skipped but still counted in rowCount_. With rows {1, null}, x = ALL gives
    // matches 1 against rowCount_ 2, which is false.
    if (value_->GetIsNull()) continue;
    if (numbers()) {
      if (numberKeyOf(*value_, number)) ++rowsOfNumber(number);
      continue;
    }
    textKeyOf(*value_, text);
    auto [at, added] = textRows_.try_emplace(text, 0);
    ++at->second;
    // Only the first occurrence of a text adds a map entry, so only then is it charged.
    if (added) charge(kBytesPerText + text.size());
  }
}

bool TSubqueryPredicateExpr::GetAsBoolean() {
  // The subquery has already run; its rows are gathered on the first row the scan tests, then
  // reused for every later row.
  if (!gathered_) gatherValues();
  int32_t matches = 0;
  // Without rows x is not read, as no comparison would read it.
  if (rowCount_ > 0 && !left_->GetIsNull()) {
    if (numbers()) {
      uint64_t number = 0;
      if (numberKeyOf(*left_, number)) matches = rowsWithNumber(number);
    } else {
      std::string text;
      textKeyOf(*left_, text);
      if (const auto found = textRows_.find(text); found != textRows_.end()) matches = found->second;
    }
  }
  switch (kind_) {
    case SubqueryKind::NotIn: return matches == 0;
    // Duplicate values count once per row. With rows {1,1,2} and x = 1, matches is 2 against
    // rowCount_ 3, which is false.
    case SubqueryKind::All: return matches == rowCount_;
    default: return matches > 0;
  }
}

}  // namespace mxesql
