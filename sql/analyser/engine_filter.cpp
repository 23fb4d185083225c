#include "engine_filter.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "column_nodes.h"
#include "date_time.h"
#include "literals.h"
#include "node_cast.h"
#include "operators.h"
#include "params.h"
#include "sort_list.h"
#include "shared_column.h"
#include "sql_base_table.h"

namespace mxesql {
namespace {

// The engine compiles conditions into a code block of limited size; a longer
// text is evaluated by the statement instead.
constexpr size_t kMaxFilterText = 4000;
constexpr double kLastDay = 2958465;  // 9999-12-31

struct Value {
  enum Kind { Text, Number, Boolean } kind;
  std::string text;
  double number = 0;
  bool flag = false;
};

std::optional<Value> valueOf(TExpression* node) {
  if (auto* s = NodeAs<TStringLiteral>(node)) {
    if (s->IsHexLiteral) return std::nullopt;
    return Value{Value::Text, s->Value};
  }
  if (auto* i = NodeAs<TIntegerLiteral>(node)) return Value{Value::Number, {}, static_cast<double>(i->Value)};
  if (auto* i = NodeAs<TInt64Literal>(node)) {
    if (std::llabs(i->Value) >= (int64_t{1} << 53)) return std::nullopt;
    return Value{Value::Number, {}, static_cast<double>(i->Value)};
  }
  if (auto* f = NodeAs<TFloatLiteral>(node)) return Value{Value::Number, {}, f->Value};
  if (auto* b = NodeAs<TBooleanLiteral>(node)) return Value{Value::Boolean, {}, 0, b->Value};
  if (auto* u = NodeAs<TUnaryOp>(node); u && u->Operator == opMinus) {
    std::optional<Value> inner = valueOf(u->Operand.get());
    if (!inner || inner->kind != Value::Number) return std::nullopt;
    inner->number = -inner->number;
    return inner;
  }
  if (auto* p = NodeAs<TExplicitParamExpr>(node)) {
    // A parameter keeps its value for the whole statement.
    if (p->GetIsNull()) return std::nullopt;
    switch (p->GetExprType()) {
      case ttString: return Value{Value::Text, p->GetAsString()};
      case ttFloat:
      case ttDateTime:
      case ttInteger: return Value{Value::Number, {}, p->GetAsFloat()};
      case ttLargeInt: {
        const int64_t v = p->GetAsLargeInt();
        if (std::llabs(v) >= (int64_t{1} << 53)) return std::nullopt;
        return Value{Value::Number, {}, static_cast<double>(v)};
      }
      case ttBoolean: return Value{Value::Boolean, {}, 0, p->GetAsBoolean()};
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// A text the engine reads back as exactly these characters, or nothing.
std::optional<std::string> textLiteral(const std::string& text) {
  if (text.empty() || static_cast<unsigned char>(text.back()) <= ' ') return std::nullopt;
  for (char c : text)
    if (static_cast<unsigned char>(c) < ' ' || c == 127) return std::nullopt;
  if (text.find('"') == std::string::npos) return "\"" + text + "\"";
  if (text.find('\'') == std::string::npos) return "'" + text + "'";
  return std::nullopt;
}

// A number in the plain decimal form the engine reads (no exponent).
std::optional<std::string> numberLiteral(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e15) return std::nullopt;
  char buffer[64];
  // A whole number (the usual literal) is its digits; a negative zero keeps its sign below.
  if (value == std::trunc(value) && !(value == 0 && std::signbit(value))) {
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
    return std::string(buffer, r.ptr);
  }
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (r.ec != std::errc()) return std::nullopt;
  std::string text(buffer, r.ptr);
  double back = 0;
  std::from_chars(text.data(), text.data() + text.size(), back);
  if (back != value) return std::nullopt;
  return text;
}

const char* operatorText(TExprOperator op) {
  switch (op) {
    case opEq: return " = ";
    case opNEQ: return " <> ";
    case opLT: return " < ";
    case opGT: return " > ";
    case opLTE: return " <= ";
    default: return " >= ";
  }
}

TExprOperator mirrored(TExprOperator op) {
  switch (op) {
    case opLT: return opGT;
    case opGT: return opLT;
    case opLTE: return opGTE;
    case opGTE: return opLTE;
    default: return op;
  }
}

class Translator {
 public:
  Translator(TSQLBaseTable* table, bool translated) : table_(table), translated_(translated) {}

  std::optional<std::string> translate(TExpression* node) {
    if (auto* chain = NodeAs<TBinaryOp>(node)) {
      if (chain->Operator != opAnd && chain->Operator != opOr) return std::nullopt;
      std::string text;
      for (const auto& operand : chain->Operands) {
        std::optional<std::string> part = translate(operand.get());
        if (!part) return std::nullopt;
        if (!text.empty()) text += chain->Operator == opAnd ? " .AND. " : " .OR. ";
        text += "(" + *part + ")";
      }
      return text;
    }
    if (auto* relation = NodeAs<TRelationalOp>(node)) return comparison(*relation);
    // A logical column alone: true for T and Y, as the statement reads it.
    if (TFieldExpr* field = fieldOf(node); field && table_->GetFieldTypeLetter(field->FieldIndex) == "L")
      return table_->GetFieldName(field->FieldIndex);
    return std::nullopt;
  }

 private:
  // FoxPro's binary numbers (I, B, Y), which the engine reads as numbers,
  // and bytes that hold no value (null here) as 0, as a blank N field. A B
  // field of another width refers to binary data in the memo file.
  bool binaryNumber(int32_t field, const std::string& letter) const {
    const uint8_t type = table_->GetFieldType(field);
    return (letter == "I" && type == ftInteger) || (letter == "B" && type == ftFloat) ||
           (letter == "Y" && type == ftCurrency);
  }

  TFieldExpr* fieldOf(TExpression* node) const {
    TFieldExpr* field = ColumnOf(node);
    return field != nullptr && field->Table == table_ ? field : nullptr;
  }

  // A column is null when it holds only blanks, and a comparison with null
  // is false; the engine reads a blank column as 0, a blank text, a blank
  // date or false. So a comparison translates only where that blank value
  // fails it too.
  std::optional<std::string> comparison(TRelationalOp& relation) {
    TExprOperator op = relation.Operator;
    TFieldExpr* field = fieldOf(relation.Left.get());
    TExpression* other = relation.Right.get();
    if (field == nullptr) {
      field = fieldOf(relation.Right.get());
      other = relation.Left.get();
      op = mirrored(op);
    }
    if (field == nullptr) return std::nullopt;
    const std::optional<Value> value = valueOf(other);
    if (!value) return std::nullopt;
    const std::string letter = table_->GetFieldTypeLetter(field->FieldIndex);
    const std::string& name = table_->GetFieldName(field->FieldIndex);
    if (letter == "C") {
      if (value->kind != Value::Text || op != opEq || !CaseSensitiveCompare || translated_) return std::nullopt;
      const std::optional<std::string> literal = textLiteral(value->text);
      if (!literal) return std::nullopt;
      return name + " = " + *literal;
    }
    if (letter == "N" || letter == "F" || binaryNumber(field->FieldIndex, letter)) {
      if (value->kind != Value::Number || NumbersRelate(0, op, value->number)) return std::nullopt;
      const std::optional<std::string> literal = numberLiteral(value->number);
      if (!literal) return std::nullopt;
      return name + operatorText(op) + *literal;
    }
    if (letter == "D") {
      if (value->kind != Value::Number || (op != opEq && op != opGT && op != opGTE)) return std::nullopt;
      if (value->number != std::trunc(value->number) || value->number < 1 || value->number > kLastDay)
        return std::nullopt;
      return "DTOS(" + name + ")" + operatorText(op) + "\"" + formatDateTime("yyyymmdd", value->number) + "\"";
    }
    if (letter == "T" && table_->GetFieldType(field->FieldIndex) == ftDateTime) {
      // The engine reads a date-time as its day with the time of day as a
      // fraction, an empty one as before every day: from the midnight of a
      // day on (=, >, >=) it selects the moments the statement does. Before
      // 31 December 1899 the statement counts a time of day away from the
      // day, so only later days are compared.
      if (value->kind != Value::Number || (op != opEq && op != opGT && op != opGTE)) return std::nullopt;
      if (value->number != std::trunc(value->number) || value->number < 1 || value->number > kLastDay)
        return std::nullopt;
      return name + operatorText(op) + "STOD(\"" + formatDateTime("yyyymmdd", value->number) + "\")";
    }
    if (letter == "L") {
      if (value->kind != Value::Boolean) return std::nullopt;
      if ((op == opEq && value->flag) || (op == opNEQ && !value->flag)) return name;
      return std::nullopt;
    }
    return std::nullopt;
  }

  TSQLBaseTable* table_;
  bool translated_;
};

}  // namespace

EngineFilterText TranslateEngineFilter(TExpression* condition, TSQLBaseTable* table, bool translated) {
  EngineFilterText result;
  if (condition == nullptr || table == nullptr) return result;
  Translator translator(table, translated);
  auto* chain = NodeAs<TBinaryOp>(condition);
  if (chain != nullptr && chain->Operator == opAnd) {
    bool complete = true;
    for (const auto& operand : chain->Operands) {
      std::optional<std::string> part = translator.translate(operand.get());
      if (!part || result.Text.size() + part->size() > kMaxFilterText) {
        complete = false;
        continue;
      }
      if (!result.Text.empty()) result.Text += " .AND. ";
      result.Text += "(" + *part + ")";
    }
    result.Complete = complete && !result.Text.empty();
    return result;
  }
  std::optional<std::string> whole = translator.translate(condition);
  if (whole && whole->size() <= kMaxFilterText) {
    result.Text = *whole;
    result.Complete = true;
  }
  return result;
}

}  // namespace mxesql
