/*
 * Each accessor first positions the subquery's result on the outer result's current row number,
 * clamped to the subquery's row count, and then reads the result's first column. Without rows or
 * columns, the accessors give null, zero, an empty text or an empty GUID.
 */
#include "subquery_value.h"

#include "result_set.h"

namespace mxesql {

bool TSubqueryValueExpr::position() {
  const int32_t count = values_->GetRecordCount();
  if (count == 0 || values_->Fields.Count() == 0) return false;
  int32_t row = 1;
  // A missing outer result, or one not on a row, reads row 1. Otherwise, for example, row 5 of the
  // outer result over a 3-row subquery reads row 3.
  if (*outer_ != nullptr && (*outer_)->GetRecNo() > 0) row = std::min((*outer_)->GetRecNo(), count);
  values_->SetRecNo(row);
  return true;
}

TExprType TSubqueryValueExpr::GetExprType() {
  return values_->Fields.Count() == 0 ? ttString : static_cast<TExprType>(values_->Fields.Items(0)->DataType);
}

bool TSubqueryValueExpr::GetIsNull() { return !position() || values_->Fields.Items(0)->GetIsNull(); }

int32_t TSubqueryValueExpr::GetMaxLen() {
  return values_->Fields.Count() == 0 ? 0 : values_->Fields.Items(0)->DataSize;
}

std::string TSubqueryValueExpr::GetAsString() { return position() ? values_->Fields.Items(0)->GetAsString() : std::string(); }
double TSubqueryValueExpr::GetAsFloat() { return position() ? values_->Fields.Items(0)->GetAsFloat() : 0; }
int32_t TSubqueryValueExpr::GetAsInteger() { return position() ? values_->Fields.Items(0)->GetAsInteger() : 0; }
int64_t TSubqueryValueExpr::GetAsLargeInt() { return position() ? values_->Fields.Items(0)->GetAsLargeInt() : 0; }
int64_t TSubqueryValueExpr::GetAsCurrency() { return position() ? values_->Fields.Items(0)->GetAsCurrency() : 0; }
bool TSubqueryValueExpr::GetAsBoolean() { return position() && values_->Fields.Items(0)->GetAsBoolean(); }
TGuid TSubqueryValueExpr::GetAsGuid() { return position() ? values_->Fields.Items(0)->GetAsGuid() : TGuid{}; }

}  // namespace mxesql
