// The compiler: operator precedence over a pending-operator stack, operands
// (parentheses, constants, negation, literals, field references, calls with
// their default arguments), then the type pass, into a new code block.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "area/table_area.h"
#include "base/code_blocks.h"
#include "base/driver_context.h"
#include "expr/binary_operands.h"
#include "expr/code_block.h"
#include "expr/compiler.h"
#include "expr/eval_state.h"
#include "expr/expr_errors.h"
#include "expr/expression_table.h"
#include "expr/lexer.h"
#include "values/number_text.h"

namespace mxe::driver::expr {

namespace {

constexpr int16_t kMarker = -2;
constexpr size_t kMaxPending = 64;
constexpr size_t kMaxFieldName = 128;

class Compiler {
 public:
  Compiler(TASKSTATE* task, std::string_view text, CompileFacts& facts) : task_(task), facts_(facts) {
    const size_t end = text.find('\0');
    source_ = std::string(text.substr(0, end));
    // Every condition of a query is compiled, most of them short: room for
    // the usual code at once, instead of growing it word by word.
    code_.bytes.reserve(std::min(source_.size() * 4 + 32, size_t(kMaxCodeBytes)));
    pending_.reserve(16);
  }

  uint8_t* run();

 private:
  TASKSTATE* task_;
  CompileFacts& facts_;
  std::string source_;
  size_t pos_ = 0;
  CodeWriter code_;
  std::vector<int16_t> pending_;
  int lastFieldWidth_ = 0;
  int lastFieldDecimals_ = 0;

  char at(size_t i) const { return i < source_.size() ? source_[i] : '\0'; }
  bool atEnd() const { return pos_ >= source_.size(); }
  void skipBlanks() {
    while (pos_ < source_.size() && isBlank(source_[pos_])) ++pos_;
  }
  std::string_view rest(size_t from) const { return std::string_view(source_).substr(std::min(from, source_.size())); }
  bool fail(int32_t number, size_t textFrom) {
    reportExprError(task_, number, rest(textFrom), true);
    return false;
  }
  bool failCode(int32_t number) {
    reportExprError(task_, number);
    return false;
  }
  bool push(int16_t entry) {
    if (pending_.size() >= kMaxPending) return failCode(kExprErrMaxParameters);
    pending_.push_back(entry);
    return true;
  }
  bool emitRow(int row) {
    code_.word(int16_t(row));
    return codeFits();
  }
  bool codeFits() {
    if (code_.bytes.size() + source_.size() + 10 <= size_t(kMaxCodeBytes)) return true;
    return failCode(kExprErrMaxParameters);
  }
  bool emitNumber(double v) {
    code_.word(kRowNumberConstant);
    code_.number(v);
    return codeFits();
  }
  bool emitText(std::string_view t) {
    if (t.size() > size_t(kMaxCodeBytes)) return failCode(kExprErrMaxParameters);
    code_.word(kRowCharConstant);
    code_.word(int16_t(t.size()));
    code_.text(t);
    return codeFits();
  }

  bool parseExpression();
  int parseOperator();  // -1 failure, 0 end of expression, else a row
  bool parseOperand();
  bool parseNumber();
  bool parseLiteral();
  bool parseName();
  bool parseField(size_t start, std::string_view name, size_t after);
  bool emitField(uint16_t area, std::string_view name, size_t start);
  bool parseCall(size_t start);
  bool addDefaults(int row, int& count, std::string_view firstArgument);
  bool checkTypes();
  int keyValueRow(int row, size_t argument, size_t call);
};

bool Compiler::parseExpression() {
  for (;;) {
    if (!parseOperand()) return false;
    const int op = parseOperator();
    if (op < 0) return false;
    if (op == 0) break;
    const int8_t precedence = builtinRow(op).precedence;
    while (!pending_.empty() && pending_.back() != kMarker && precedence <= builtinRow(pending_.back()).precedence) {
      if (!emitRow(pending_.back())) return false;
      pending_.pop_back();
    }
    if (!push(int16_t(op))) return false;
  }
  while (!pending_.empty() && pending_.back() != kMarker) {
    if (!emitRow(pending_.back())) return false;
    pending_.pop_back();
  }
  return true;
}

int Compiler::parseOperator() {
  skipBlanks();
  if (atEnd() || at(pos_) == ')' || at(pos_) == ',') return 0;
  if (at(pos_) == '=' && (at(pos_ + 1) == '>' || at(pos_ + 1) == '<')) {
    // A common slip that is fixed rather than refused: "=>" means ">=".
    reportExprError(task_, kExprErrOperatorFixed, rest(pos_), true);
    source_[pos_] = source_[pos_ + 1];
    source_[pos_ + 1] = '=';
  }
  const int row = exprLookupEntry(rest(pos_), 0, kFirstOperatorRow, kLastOperatorRow);
  if (row < 0) {
    fail(kExprErrOperator, pos_);
    return -1;
  }
  pos_ += builtinRow(row).name.size();
  return row;
}

bool Compiler::parseOperand() {
  skipBlanks();
  const size_t start = pos_;
  if (atEnd()) return fail(kExprErrParameter, start);
  const char c = at(pos_);
  if (c == '(') {
    ++pos_;
    if (!push(kMarker) || !parseExpression()) return false;
    skipBlanks();
    if (at(pos_) != ')') return fail(kExprErrParentheses, start);
    ++pos_;
    pending_.pop_back();
    return true;
  }
  const std::string_view text = rest(pos_);
  if (c == '.' || c == '!' || startsWithIgnoringCase(text, "NOT ") || startsWithIgnoringCase(text, "TRUE") ||
      startsWithIgnoringCase(text, "FALSE")) {
    const int row = exprLookupEntry(text, 0, kFirstConstantRow, kLastNegationRow);
    if (row >= 0) {
      pos_ += builtinRow(row).name.size();
      if (builtinRow(row).argCount == 0) return emitRow(row);
      // Negation applies to the next operand only. It waits for that operand
      // like an open parenthesis, and takes a place on the same stack: a run
      // of negations in a user's text is bounded as deep nesting is, instead
      // of recursing until the process has no stack left.
      if (!push(kMarker) || !parseOperand()) return false;
      pending_.pop_back();
      return emitRow(row);
    }
  }
  if (isDigit(c) || c == '+' || c == '-' || c == '.') return parseNumber();
  if (c == '\'' || c == '"') return parseLiteral();
  if (isNameByte(c)) return parseName();
  return fail(kExprErrParameter, start);
}

bool Compiler::parseNumber() {
  const size_t start = pos_;
  size_t end = pos_ + 1;
  while (end < source_.size() && (isDigit(source_[end]) || source_[end] == '.')) ++end;
  // "1.AND.x" is 1 .AND. x: give the point back to the operator.
  if (end - start > 1 && source_[end - 1] == '.' && beginsLogicalWord(rest(end - 1))) --end;
  pos_ = end;
  const double value = convStrToDouble(source_.data() + start, int(end - start), driverContext().decimalSeparator);
  return emitNumber(value);
}

bool Compiler::parseLiteral() {
  const size_t start = pos_;
  const size_t close = source_.find(source_[start], start + 1);
  if (close == std::string::npos) return fail(kExprErrStringDelimiter, start);
  pos_ = close + 1;
  return emitText(std::string_view(source_).substr(start + 1, close - start - 1));
}

bool Compiler::parseName() {
  const size_t start = pos_;
  size_t end = pos_;
  while (end < source_.size() && isNameByte(source_[end])) ++end;
  size_t next = end;
  while (next < source_.size() && isBlank(source_[next])) ++next;
  if (at(next) == '(') return parseCall(start);
  return parseField(start, std::string_view(source_).substr(start, end - start), end);
}

bool Compiler::parseField(size_t start, std::string_view name, size_t after) {
  uint16_t area = task_->currentArea;
  size_t fieldAt = after;
  bool aliased = false;
  if (at(after) == '-' && at(after + 1) == '>') {
    fieldAt = after + 2;
    aliased = true;
  } else if (at(after) == '.' && !beginsLogicalWord(rest(after))) {
    fieldAt = after + 1;
    aliased = true;
  }
  if (aliased) {
    facts_.readsOtherAreas = true;
    const std::string alias(name);
    const COREFUNCTABLE* core = driverContext().core;
    const int16_t found = core && core->areaOfAlias ? core->areaOfAlias(alias.c_str()) : 0;
    if (found > 0 && found <= MXE_MAX_AREAS) {
      area = uint16_t(found);
    } else if (!namesEqualIgnoringCase(alias, "FIELD")) {
      return failCode(kExprErrAlias);
    }
    pos_ = fieldAt;
    while (pos_ < source_.size() && isBlank(source_[pos_])) ++pos_;
    const size_t nameStart = pos_;
    while (pos_ < source_.size() && isNameByte(source_[pos_])) ++pos_;
    name = std::string_view(source_).substr(nameStart, pos_ - nameStart);
  } else {
    pos_ = after;
  }
  if (name.empty() || name.size() > kMaxFieldName) return fail(kExprErrParameter, start);
  return emitField(area, name, start);
}

bool Compiler::emitField(uint16_t area, std::string_view name, size_t start) {
  TaskExprState& state = taskExprState(task_);
  const uint16_t savedArea = task_->currentArea;
  const int32_t savedInExpression = state.inExpression;
  task_->currentArea = area;
  state.inExpression = 1;
  int number = 0;
  char type = 0;
  int width = 0, decimals = 0;
  WORKAREA* wa = area <= MXE_MAX_AREAS ? task_->areas[area].area : nullptr;
  if (const TableArea* table = ownTableOf(wa)) {
    for (size_t i = 0; i < table->fields.size() && !number; ++i) {
      const DbfField& f = table->fields[i];
      if (namesEqualIgnoringCase(name, f.name) || (table->longNames && namesEqualIgnoringCase(name, f.longName))) {
        number = int(i + 1);
        type = f.type;
        width = f.length;
        decimals = f.decimals;
      }
    }
  } else if (const COREFUNCTABLE* core = driverContext().core; wa && core && core->fieldNumber) {
    // An area of another driver: its fields as the host describes them.
    facts_.readsOtherAreas = true;
    const std::string fieldName(name);
    number = core->fieldNumber(fieldName.c_str());
    if (number > 0) {
      const char* typeText = core->fieldTypeText ? core->fieldTypeText(fieldName.c_str()) : nullptr;
      type = typeText && *typeText ? typeText[0] : 'C';
      width = core->fieldWidth ? core->fieldWidth(fieldName.c_str()) : 0;
      decimals = core->fieldDecimals ? core->fieldDecimals(fieldName.c_str()) : 0;
    }
  }
  state.inExpression = savedInExpression;
  task_->currentArea = savedArea;
  if (!number) return fail(kExprErrParameter, start);
  int16_t row;
  switch (type) {
    case 'N': case 'F': row = kRowNumberField; break;
    case 'D': row = kRowDateField; break;
    case 'L': row = kRowLogicalField; break;
    case 'C': case 'M': row = kRowCharField; break;
    // A "V" field of 3 bytes always holds a date and one of 4 or 5 an
    // integer; a longer one reads as its text.
    case 'V': row = width == 3 ? kRowDateField : width == 4 || width == 5 ? kRowNumberField : kRowCharField; break;
    default:
      // FoxPro's binary fields read as the values they hold: I, B and Y a
      // number, T a date-time. Any other type has no operand.
      row = binaryOperandRow(binaryFormOf(type, uint16_t(std::clamp(width, 0, 0xFFFF))));
      if (row < 0) return failCode(kExprErrType);
  }
  code_.word(row);
  code_.dword(uint32_t(number) | (uint32_t(area) << 16));
  // Only areas of kind 1 let STR take its defaults from the field.
  const bool kindOne = area <= MXE_MAX_AREAS && task_->areas[area].kind == 1;
  lastFieldWidth_ = kindOne ? width : 0;
  lastFieldDecimals_ = kindOne ? decimals : 0;
  return codeFits();
}

bool Compiler::parseCall(size_t start) {
  lastFieldWidth_ = lastFieldDecimals_ = 0;
  size_t end = start;
  while (end < source_.size() && isFunctionNameByte(source_[end])) ++end;
  const int row = exprLookupEntry(rest(start), int(end - start), kFirstFunctionRow, kLastUserRow);
  if (row < 0) return fail(kExprErrUnsupportedFunction, start);
  pos_ = source_.find('(', end) + 1;
  if (!push(kMarker)) return false;
  int count = 0;
  std::string_view firstArgument;
  for (;;) {
    skipBlanks();
    if (atEnd()) return fail(kExprErrParentheses, start);
    if (at(pos_) == ')') {
      ++pos_;
      break;
    }
    const size_t argumentStart = pos_;
    if (!parseExpression()) return false;
    if (count++ == 0) firstArgument = std::string_view(source_).substr(argumentStart, pos_ - argumentStart);
    skipBlanks();
    if (at(pos_) == ')') {
      ++pos_;
      break;
    }
    if (atEnd()) return fail(kExprErrParentheses, start);
    if (at(pos_) != ',') return fail(kExprErrDelimiters, start);
    ++pos_;
    skipBlanks();
    if (atEnd()) return fail(kExprErrParentheses, start);
  }
  pending_.pop_back();
  if (!addDefaults(row, count, firstArgument)) return false;
  if (count != exprRow(row).entry.argCount) return fail(kExprErrParameterCount, start);
  return emitRow(row);
}

bool Compiler::addDefaults(int row, int& count, std::string_view firstArgument) {
  constexpr int kStr = 91, kSubstr = 92, kStrZero = 124, kDtoc = 72, kVfget = 156;
  const int wanted = exprRow(row).entry.argCount;
  if (count == wanted) return true;
  if ((row == kStr || row == kStrZero) && (count == 1 || count == 2)) {
    if (count == 1) {
      // A field's own width and decimals make STR(field) the field's text;
      // a field with 0 decimals takes the task's default, which stored keys rely on.
      if (!emitNumber(lastFieldWidth_ > 0 ? lastFieldWidth_ : defaultStrWidth(task_))) return false;
      ++count;
    }
    if (!emitNumber(lastFieldDecimals_ > 0 ? lastFieldDecimals_ : defaultStrDecimals(task_))) return false;
    ++count;
  } else if (row == kSubstr && count == 2) {
    if (!emitNumber(32767)) return false;
    ++count;
  } else if (row == kVfget && count == 2) {
    std::string_view name = firstArgument;
    while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
    while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
    if (!emitText(name)) return false;
    ++count;
  } else if (row == kDtoc && count == 1) {
    if (!emitNumber(0)) return false;
    ++count;
  }
  return true;
}

// QKEYVAL of a tag named by a constant takes the type of the tag's key (its
// rows differ by result type only): the value it gives when run. A name the
// compile area has no tag of keeps the text row. `argument` is where the
// argument's code starts, `call` where the function's row stands.
int Compiler::keyValueRow(int row, size_t argument, size_t call) {
  // Tags come and go while the table stays open: the block is not kept.
  facts_.readsTags = true;
  const uint8_t* code = code_.bytes.data();
  if (loadWord(code + argument) != kRowCharConstant || argument + instructionSize(code + argument) != call) return row;
  const std::string_view tag(reinterpret_cast<const char*>(code + argument + 4), uint16_t(loadWord(code + argument + 2)));
  WORKAREA* area = task_->currentArea <= MXE_MAX_AREAS ? task_->areas[task_->currentArea].area : nullptr;
  if (!ownTableOf(area)) return row;
  char type = tagKeyType(area, tag);
  if (type == 'D') type = 'd';
  for (int r = row; type && exprRow(r).entry.id == exprRow(row).entry.id; ++r)
    if (exprRow(r).entry.resultType == type) return r;
  return row;
}

// The type pass: resolves each operator's variant by its argument types.
bool Compiler::checkTypes() {
  struct Entry {
    char type;
    size_t position;
  };
  Entry stack[kMaxStacked + 1];
  size_t depth = 0;
  std::vector<uint8_t>& code = code_.bytes;
  size_t pos = 0;
  for (;;) {
    const int16_t op = loadWord(code.data() + pos);
    if (op == kEndOfCode) break;
    if (op >= 0 && op <= kRowNumberConstant) {
      if (depth > kMaxStacked - 1) return failCode(kExprErrMaxParameters);
      stack[depth++] = {builtinRow(op).resultType, pos};
      pos += instructionSize(code.data() + pos);
      continue;
    }
    const RowView view = exprRow(op);
    const int argc = view.entry.argCount;
    if (!view.filled || size_t(argc) > depth) return failCode(kExprErrType);
    depth -= size_t(argc);
    const Entry* args = stack + depth;
    int chosen = -1;
    const int last = op >= kFirstUserRow ? op : kFirstUserRow - 1;
    for (int r = op; r <= last && chosen < 0; ++r) {
      const ExprEntry& candidate = exprRow(r).entry;
      if (candidate.id != view.entry.id) break;
      bool fits = true;
      for (int i = 0; i < argc && fits; ++i) {
        const char want = candidate.argTypes[i], have = args[i].type;
        if (want == have) continue;
        // A field read as text may be read as number or julian date instead.
        const int16_t operandRow = loadWord(code.data() + args[i].position);
        fits = (want == 'N' && have == 'n' && operandRow == kRowNumberTextField) ||
               (want == 'd' && have == 'D' && operandRow == kRowDateTextField);
      }
      if (fits) chosen = r;
    }
    if (chosen < 0) return failCode(kExprErrTypeMismatch);
    if (argc == 1 && exprRow(chosen).entry.name == "QKEYVAL") chosen = keyValueRow(chosen, args[0].position, pos);
    const ExprEntry& entry = exprRow(chosen).entry;
    for (int i = 0; i < argc; ++i) {
      uint8_t* operand = code.data() + args[i].position;
      if (entry.argTypes[i] == 'N' && args[i].type == 'n') os::store_le16(operand, kRowNumberField);
      if (entry.argTypes[i] == 'd' && args[i].type == 'D') os::store_le16(operand, kRowDateField);
    }
    os::store_le16(code.data() + pos, uint16_t(chosen));
    stack[depth++] = {entry.resultType, pos};
    pos += 2;
  }
  if (depth != 1) return failCode(kExprErrType);
  TaskExprState& state = taskExprState(task_);
  state.resultType = stack[0].type;
  return true;
}

uint8_t* Compiler::run() {
  if (!parseExpression()) return nullptr;
  if (!pending_.empty()) {
    fail(kExprErrIncomplete, 0);
    return nullptr;
  }
  code_.word(kEndOfCode);
  if (!checkTypes()) return nullptr;
  CodeWriter block;
  block.bytes.reserve(source_.size() + code_.bytes.size() + 7);
  block.word(kRowCharConstant);
  block.word(int16_t(source_.size() + 1));
  block.text(source_);
  block.bytes.push_back(0);
  block.word(int16_t(task_->currentArea));
  block.text(std::string_view(reinterpret_cast<const char*>(code_.bytes.data()), code_.bytes.size()));
  if (block.bytes.size() > size_t(kMaxCodeBytes)) {
    failCode(kExprErrMaxParameters);
    return nullptr;
  }
  // Spare room behind the code lets the optimiser insert code in place.
  const size_t size = block.bytes.size() * 2 + 64;
  uint8_t* out = allocateCodeBlock(size);
  if (!out) return nullptr;
  std::memcpy(out, block.bytes.data(), block.bytes.size());
  facts_.blockBytes = block.bytes.size();
  facts_.allocated = size;
  return out;
}

}  // namespace

uint8_t* compileExpression(TASKSTATE* task, std::string_view text, CompileFacts* facts) {
  if (!task) return nullptr;
  CompileFacts ignored;
  Compiler compiler(task, text, facts ? *facts : ignored);
  return compiler.run();
}

}  // namespace mxe::driver::expr
