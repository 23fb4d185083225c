/*
 * Evaluates the string function nodes. The kind-based nodes switch on Kind and rerun
 * checkArguments before every read, while LEFT, RIGHT and SQLTRIM fetch each argument through
 * Param with their function name. COPY, LEFT and RIGHT cut text with CopyText and take their width
 * from their count argument through CopyWidth.
 */
#include "string_functions.h"

#include "node_cast.h"
#include "os/code_page.h"

namespace mxesql {
namespace {

// Any byte at or below space counts as blank, control characters included; the unsigned cast keeps
// bytes above 127 from passing as negative.
bool isTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Folds only the ASCII letters a to z and leaves every other byte as it is; POS uses it for its
// case-insensitive search.
std::string asciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

}  // namespace

int32_t CopyWidth(TExpression& count) {
  // A count that is a length (SUBSTRING(x FROM n) is COPY(x, n, LENGTH(x)))
  // is as wide as the text it measures, not the length of whatever record
  // the table stands on when the column is made.
  if (auto* length = NodeAs<TStringExpression>(&count); length != nullptr && length->Kind == skLength)
    return length->GetMaxLen();
  return CurrentValueWidth([&] { return count.GetAsInteger(); });
}

std::string CopyText(const std::string& text, int32_t from, int32_t count) {
  if (from < 1) from = 1;
  // Example: ("abcdef", 0, 3) starts at 1 and gives "abc"; a start of 7 gives empty; substr trims
  // an overlong count, so ("abc", 2, 10) gives "bc".
  if (count <= 0 || static_cast<size_t>(from) > text.size()) return {};
  return text.substr(static_cast<size_t>(from) - 1, static_cast<size_t>(count));
}

const char* TStringExpression::name() const {
  static const char* const kNames[] = {"UPPER", "LOWER", "COPY", "POS", "LENGTH", "LTRIM", "RTRIM", "TRIM"};
  return kNames[Kind];
}

void TStringExpression::checkArguments() {
  const int32_t count = ParamCount();
  bool ok = false;
  switch (Kind) {
    case skCopy: ok = count == 3 && GetParam(1)->GetExprType() >= ttInteger && GetParam(2)->GetExprType() >= ttInteger; break;
    case skPos: ok = count == 2; break;
    default: ok = count == 1; break;
  }
  if (!ok) raiseInvalidParameter(name());
}

TExprType TStringExpression::GetExprType() {
  checkArguments();
  return Kind == skPos || Kind == skLength ? ttInteger : ttString;
}

bool TStringExpression::GetIsNull() {
  // POS and LENGTH always yield an integer; the other kinds take the base class's null state.
  if (Kind == skPos || Kind == skLength) {
    checkArguments();
    return false;
  }
  return TExpression::GetIsNull();
}

int32_t TStringExpression::GetMaxLen() {
  checkArguments();
  if (Kind == skCopy) return CopyWidth(*GetParam(2));
  return GetParam(0)->GetMaxLen();
}

std::string TStringExpression::GetAsString() {
  checkArguments();
  switch (Kind) {
    case skUpper: return os::toUpper(GetParam(0)->GetAsString());
    case skLower: return os::toLower(GetParam(0)->GetAsString());
    case skCopy: return CopyText(GetParam(0)->GetAsString(), GetParam(1)->GetAsInteger(), GetParam(2)->GetAsInteger());
    case skLTrim:
    case skRTrim:
    case skTrim: {
      const std::string text = GetParam(0)->GetAsString();
      size_t begin = 0, end = text.size();
      if (Kind != skRTrim)
        while (begin < end && isTrimmed(text[begin])) ++begin;
      if (Kind != skLTrim)
        while (end > begin && isTrimmed(text[end - 1])) --end;
      return text.substr(begin, end - begin);
    }
    // Only POS and LENGTH reach here, and their integer is rendered as decimal text.
    default: return std::to_string(GetAsInteger());
  }
}

int32_t TStringExpression::GetAsInteger() {
  checkArguments();
  if (Kind == skLength) return static_cast<int32_t>(GetParam(0)->GetAsString().size());
  if (Kind == skPos) {
    std::string text = GetParam(1)->GetAsString();
    // With SizingMode set, POS answers the searched text's length without searching, and no found
    // position exceeds that length.
    if (SizingMode) return static_cast<int32_t>(text.size());
    std::string sub = GetParam(0)->GetAsString();
    if (!CaseSensitive) {
      sub = asciiUpper(std::move(sub));
      text = asciiUpper(std::move(text));
    }
    // An empty search string yields 0, where find would report a match at the start.
    if (sub.empty()) return 0;
    const size_t at = text.find(sub);
    // Positions are 1-based: "b" in "abc" is found at 1 and returned as 2.
    return at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
  }
  return TExpression::GetAsInteger();
}

int32_t TLeftExpr::GetMaxLen() { return CopyWidth(*Param(1, "LEFT")); }

int32_t TRightExpr::GetMaxLen() { return CopyWidth(*Param(1, "RIGHT")); }

int32_t TSQLTrimExpr::GetMaxLen() { return Param(1, "SQLTRIM")->GetMaxLen(); }

std::string TLeftExpr::GetAsString() {
  return CopyText(Param(0, "LEFT")->GetAsString(), 1, Param(1, "LEFT")->GetAsInteger());
}

std::string TRightExpr::GetAsString() {
  const std::string text = Param(0, "RIGHT")->GetAsString();
  const int32_t count = Param(1, "RIGHT")->GetAsInteger();
  // Worked in 64 bits so that a very negative count cannot overflow. Example: "abcdef" with count
  // 2 gives from 5 and "ef"; count 10 gives from 1 and the whole text.
  const int64_t from = std::max<int64_t>(1, static_cast<int64_t>(text.size()) - count + 1);
  return CopyText(text, static_cast<int32_t>(std::min<int64_t>(from, INT32_MAX)), count);
}

TASCIIExpr::TASCIIExpr(std::unique_ptr<TParameterList> args) : TFunction(std::move(args)) {
  if (ParamCount() != 1 || GetParam(0)->GetExprType() != ttString) throw EExpression("ASCII: Incorrect argument");
}

int32_t TASCIIExpr::GetAsInteger() {
  const std::string text = GetParam(0)->GetAsString();
  // Read as unsigned, so the answer lies in 0 to 255; an empty text gives 0.
  return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

std::string TSQLTrimExpr::GetAsString() {
  const std::string character = Param(0, "SQLTRIM")->GetAsString();
  const std::string text = Param(1, "SQLTRIM")->GetAsString();
  const int32_t mode = Param(2, "SQLTRIM")->GetAsInteger();
  if (character.empty()) return text;
  const char c = character[0];
  size_t begin = 0, end = text.size();
  // Mode 0 strips leading copies of the character, mode 1 trailing, mode 2 both, and any other
  // mode none: "xxabx" trimmed of x in mode 2 gives "ab".
  if (mode == 0 || mode == 2)
    while (begin < end && text[begin] == c) ++begin;
  if (mode == 1 || mode == 2)
    while (end > begin && text[end - 1] == c) --end;
  return text.substr(begin, end - begin);
}

}  // namespace mxesql
