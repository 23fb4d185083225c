#include "query/query_optimiser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/driver_context.h"
#include "expr/code_block.h"
#include "expr/expression_table.h"
#include "navigation/navigation.h"
#include "orders/index_layer.h"
#include "query/code_fragment.h"
#include "query/key_match.h"
#include "query/key_scan.h"

namespace mxe::driver {

namespace {

using expr::instructionSize;
using expr::loadWord;

bool nameIs(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool relationOf(std::string_view name, Relation& out) {
  if (nameIs(name, {"<>", "#", "!="})) out = Relation::kNotEqual;
  else if (name == ">=") out = Relation::kGreaterEqual;
  else if (name == "<=") out = Relation::kLessEqual;
  else if (name == ">") out = Relation::kGreater;
  else if (name == "<") out = Relation::kLess;
  else if (name == "=") out = Relation::kEqual;
  else if (name == "==") out = Relation::kExactEqual;
  else if (name == "$") out = Relation::kContains;
  else if (name == "LIKE") out = Relation::kLike;
  else return false;
  return true;
}

// `constant op operand` read as `operand op' constant`.
Relation mirrored(Relation r) {
  switch (r) {
    case Relation::kLess: return Relation::kGreater;
    case Relation::kLessEqual: return Relation::kGreaterEqual;
    case Relation::kGreater: return Relation::kLess;
    case Relation::kGreaterEqual: return Relation::kLessEqual;
    default: return r;
  }
}

bool isOrdering(Relation r) {
  return r == Relation::kLess || r == Relation::kLessEqual || r == Relation::kGreater || r == Relation::kGreaterEqual;
}

// Functions without arguments that read the record or the table's position.
bool readsRecord(const expr::ExprEntry& e, int16_t row) {
  if (row >= expr::kFirstUserRow) return true;  // a user function may read anything
  if (e.name == "ZR_VFGET") return true;        // fetches a field by its name
  return e.argCount == 0 && e.rowClass == expr::kClassFunction;
}

// What the walk knows of one value on the condition's stack.
struct Node {
  enum Kind { kConstant, kValue, kCondition } kind = kValue;
  char type = 0;        // type letter of the value
  bool record = false;  // depends on the record
  bool foreign = false; // reads a field of another table: this table's orders know nothing of it
  CodeSpan code;        // the instructions that compute it
  DbfOrder* keyOrder = nullptr;  // QKEYVAL(tag): the tag's keys

  expr::ExprValue value;  // kConstant

  // kCondition: the records it may hold for (null: no order answers it) and
  // whether that set is a superset still to be confirmed record by record.
  std::unique_ptr<RecordBitmap> bitmap;
  bool partial = false;
  // Comparisons on one order joined by AND wait to be scanned together over
  // the keys they all admit.
  DbfOrder* rangeOrder = nullptr;
  std::vector<KeyTest> tests;
};

class Optimiser {
 public:
  Optimiser(WORKAREA* area, TableArea& table, bool controllingOnly, bool rateOnly, int32_t records)
      : area_(area), table_(table), task_(taskOf(area)), controllingOnly_(controllingOnly), rateOnly_(rateOnly),
        records_(records >= 0 ? records : countRecords(table)), scanner_(area, table, RecordBitmap::bytesFor(records_)) {
    if (task_) {
      rules_.loose = task_->queryLoose != 0;
      rules_.anyOrder = task_->queryAnyOrder != 0;
    }
    // Room for the values of a common condition at once: the stack would
    // otherwise move its nodes to a larger block on the second push. Four
    // nodes stay within the sizes the allocator hands out from its quick lists.
    stack_.reserve(4);
  }

  OptimiserResult run(const uint8_t* code) {
    OptimiserResult result;
    compileArea_ = expr::codeCompileArea(code);
    const CodeSpan program = programOf(code);
    for (const uint8_t* p = program.begin; p < program.end; p += instructionSize(p)) {
      const int16_t op = loadWord(p);
      if (op < 0 || op >= expr::kRowCount || !step(op, p) || giveUp_) return result;
    }
    if (stack_.size() != 1) return result;
    Node top = asCondition(std::move(stack_.back()));
    settle(top);
    if (!top.bitmap || giveUp_) return result;
    result.optimisable = true;
    result.partial = top.partial;
    if (!rateOnly_) result.bitmap = std::move(top.bitmap);
    return result;
  }

 private:
  bool step(int16_t op, const uint8_t* p) {
    const CodeSpan here{p, p + instructionSize(p)};
    if (op <= 5) {
      Node n;
      n.kind = Node::kValue;
      n.type = expr::builtinRow(op).resultType;
      n.record = true;
      n.foreign = uint16_t(loadWord(p + 4)) != area_->areaNumber;
      n.code = here;
      stack_.push_back(std::move(n));
      return true;
    }
    if (op == expr::kRowCharConstant || op == expr::kRowNumberConstant) return fold(here, 0, op);
    const expr::RowView row = expr::exprRow(op);
    const expr::ExprEntry& e = row.entry;
    if (e.rowClass == expr::kClassLogicalConstant && e.argCount == 0) return fold(here, 0, op);
    if (e.rowClass == expr::kClassLogical) return connective(e, here);
    Relation relation;
    if (e.rowClass == expr::kClassComparison && e.argCount == 2 && relationOf(e.name, relation))
      return compare(relation, op, e, here.end);
    return function(e, op, here);
  }

  // An operator or function: QKEYVAL of a tag name stands for that tag's
  // keys; with constant arguments only and no record read, the value itself;
  // otherwise a value of the record.
  bool function(const expr::ExprEntry& e, int16_t op, CodeSpan here) {
    const size_t args = size_t(std::max<int8_t>(e.argCount, 0));
    if (stack_.size() < args) return false;
    if (e.name == "QKEYVAL" && args == 1 && stack_.back().kind == Node::kConstant &&
        stack_.back().value.type == 'C') {
      if (DbfOrder* tag = orderNamed(stack_.back().value.text)) {
        Node n;
        n.kind = Node::kValue;
        n.type = tag->keyType == kKeyNumeric ? 'N' : tag->keyType == kKeyDate ? 'd' : tag->keyType == kKeyLogical ? 'L' : 'C';
        n.record = true;
        n.keyOrder = tag;
        n.code = CodeSpan{stack_.back().code.begin, here.end};
        stack_.back() = std::move(n);
        return true;
      }
    }
    bool constant = !readsRecord(e, op), record = readsRecord(e, op), foreign = false;
    const uint8_t* begin = here.begin;
    for (size_t i = stack_.size() - args; i < stack_.size(); ++i) {
      const Node& a = stack_[i];
      constant = constant && a.kind == Node::kConstant;
      record = record || a.record;
      foreign = foreign || a.foreign;
      begin = std::min(begin, a.code.begin);
    }
    if (constant) return fold(CodeSpan{begin, here.end}, args, op);
    stack_.resize(stack_.size() - args);
    Node n;
    n.kind = Node::kValue;
    n.type = e.resultType;
    n.record = record;
    n.foreign = foreign;
    n.code = CodeSpan{begin, here.end};
    stack_.push_back(std::move(n));
    return true;
  }

  // Replaces the `args` constants on the stack and the row that takes them
  // with their value. A fold that fails (an invalid date) leaves a value no
  // order can stand for.
  bool fold(CodeSpan code, size_t args, int16_t op) {
    stack_.resize(stack_.size() - args);
    Node n;
    n.code = code;
    n.type = op == expr::kRowCharConstant ? 'C' : op == expr::kRowNumberConstant ? 'N' : expr::exprRow(op).entry.resultType;
    if (auto value = evaluateFragment(task_, compileArea_, code.begin, code.end)) {
      n.kind = Node::kConstant;
      n.value = std::move(*value);
      n.type = n.value.type;
    }
    stack_.push_back(std::move(n));
    return true;
  }

  bool connective(const expr::ExprEntry& e, CodeSpan here) {
    if (nameIs(e.name, {".NOT.", "!", "NOT"})) {
      if (stack_.empty()) return false;
      Node a = asCondition(std::move(stack_.back()));
      stack_.pop_back();
      settle(a);
      if (a.bitmap && !a.partial) {
        if (!rateOnly_) {
          a.bitmap->invert();
          a.bitmap->clearAfter(records_);
        }
      } else {
        // The complement of a superset says nothing about the records.
        a.bitmap.reset();
        a.partial = false;
      }
      a.code.end = here.end;
      stack_.push_back(std::move(a));
      return true;
    }
    if (stack_.size() < 2) return false;
    Node b = asCondition(std::move(stack_.back()));
    stack_.pop_back();
    Node a = asCondition(std::move(stack_.back()));
    stack_.pop_back();
    const bool isAnd = nameIs(e.name, {".AND.", "AND"});
    Node r;
    r.kind = Node::kCondition;
    r.type = 'L';
    r.record = a.record || b.record;
    r.code = CodeSpan{a.code.begin, here.end};
    if (isAnd && a.rangeOrder && a.rangeOrder == b.rangeOrder) {
      r.rangeOrder = a.rangeOrder;
      r.tests = std::move(a.tests);
      for (KeyTest& t : b.tests) r.tests.push_back(std::move(t));
      stack_.push_back(std::move(r));
      return true;
    }
    settle(a);
    settle(b);
    if (a.bitmap && b.bitmap) {
      if (!rateOnly_) isAnd ? a.bitmap->bitmapAnd(*b.bitmap) : a.bitmap->bitmapOr(*b.bitmap);
      r.bitmap = std::move(a.bitmap);
      r.partial = a.partial || b.partial;
    } else if (isAnd && (a.bitmap || b.bitmap)) {
      // The operand without a bitmap narrows nothing: a superset.
      r.bitmap = a.bitmap ? std::move(a.bitmap) : std::move(b.bitmap);
      r.partial = true;
    } else if (!isAnd) {
      // An operand of OR that no order answers may add any record.
      giveUp_ = true;
    }
    stack_.push_back(std::move(r));
    return true;
  }

  bool compare(Relation relation, int16_t op, const expr::ExprEntry& e, const uint8_t* end) {
    if (stack_.size() < 2) return false;
    // The operands are read where they stand and replaced by the result.
    const Node& right = stack_.back();
    const Node& left = stack_[stack_.size() - 2];
    Node r;
    r.kind = Node::kCondition;
    r.type = 'L';
    r.record = left.record || right.record;
    r.foreign = left.foreign || right.foreign;
    r.code = CodeSpan{left.code.begin, end};
    if (left.record && right.record) {
      // Both sides change with the record: no key range can answer it.
      giveUp_ = true;
    } else if (r.record) {
      const bool operandOnLeft = left.record;
      answer(r, operandOnLeft ? left : right, operandOnLeft ? right : left, relation, op, e.argTypes[0],
             operandOnLeft);
    }
    stack_.pop_back();
    stack_.back() = std::move(r);
    return true;
  }

  // Answers `operand relation constant` from an order when one serves it.
  void answer(Node& r, const Node& operand, const Node& constant, Relation relation, int16_t op, char type,
              bool operandOnLeft) {
    if (operand.foreign || constant.kind != Node::kConstant) return;
    const Relation read = operandOnLeft ? relation : mirrored(relation);
    if (type == 'L' && isOrdering(read)) return;
    const Chosen match = chooseOrder(operand, type);
    if (!match.order) return;
    if (rateOnly_) {
      r.bitmap = std::make_unique<RecordBitmap>(1);
      return;
    }
    if (match.how.byFor) {
      if (relation == Relation::kEqual || relation == Relation::kExactEqual || relation == Relation::kNotEqual)
        r.bitmap = fromForOrder(*match.order, relation, constant.value.logical);
      return;
    }
    KeyTest test = makeTest(match.how.width, read, constant, type, operandOnLeft, op);
    if (read == Relation::kContains || read == Relation::kLike) {
      r.bitmap = scanner_.textTest(*match.order, test);
    } else {
      r.rangeOrder = match.order;
      r.tests.push_back(std::move(test));
    }
  }

  struct Chosen {
    DbfOrder* order = nullptr;
    KeyMatch how;
  };

  // The order that answers the operand: a QKEYVAL tag; else the controlling
  // order; else the first order in the list; unique, custom and FOR orders by
  // their keys only when the task's any-order setting allows it.
  Chosen chooseOrder(const Node& operand, char type) {
    if (DbfOrder* tag = operand.keyOrder) {
      // QKEYVAL gives every record's key; a tag that leaves records out
      // holds fewer keys than that.
      const bool fits = (type == 'C' && tag->keyType == kKeyCharacter) || (type == 'N' && tag->keyType == kKeyNumeric) ||
                        (type == 'd' && tag->keyType == kKeyDate) || (type == 'L' && tag->keyType == kKeyLogical);
      const bool whole = !tag->unique && !tag->forCode && !tag->custom();
      if (!fits || !(whole || rules_.anyOrder)) return {};
      const size_t width = type == 'C' ? tag->keyLength : type == 'L' ? 1 : 8;
      return {tag, KeyMatch{true, false, width}};
    }
    auto tryOrder = [&](DbfOrder* order, bool anyOrder) -> Chosen {
      if (!order) return {};
      const KeyMatch how = matchOrder(table_, *order, operand.code, type, anyOrder, rules_);
      return how.matched ? Chosen{order, how} : Chosen{};
    };
    for (bool anyOrder : {false, true}) {
      if (anyOrder && !rules_.anyOrder) break;
      if (Chosen c = tryOrder(table_.controllingOrder, anyOrder); c.order) return c;
      if (controllingOnly_) continue;
      for (const auto& order : table_.orders)
        if (Chosen c = tryOrder(order.get(), anyOrder); c.order) return c;
    }
    return {};
  }

  KeyTest makeTest(size_t width, Relation relation, const Node& constant, char type, bool operandOnLeft,
                   int16_t op) {
    KeyTest test;
    test.relation = relation;
    test.width = width;
    test.text = type == 'C';
    test.exact = task_ && task_->exact;
    test.operandOnLeft = operandOnLeft;
    test.row = op;
    if (type == 'C') {
      std::string text = constant.value.text;
      if (test.exact && relation != Relation::kExactEqual && relation != Relation::kContains &&
          relation != Relation::kLike) {
        // Blanks at the end do not count: padded or cut to the operand's
        // width, the constant picks the same records and can be sought.
        const size_t last = text.find_last_not_of(' ');
        if (text.size() > width && (last == std::string::npos || last < width)) text.resize(width);
        if (text.size() < width) text.resize(width, ' ');
      }
      test.search = std::move(text);
    } else if (type == 'L') {
      test.search.assign(1, constant.value.logical ? 'T' : 'F');
    } else {
      // The empty date is julian 0 in a date key.
      double number = constant.value.number;
      if (type == 'd' && number == 1e100) number = 0;
      test.search.resize(8);
      idxDoubleToKey(reinterpret_cast<uint8_t*>(test.search.data()), number);
    }
    return test;
  }

  // Scans a comparison left pending.
  void settle(Node& n) {
    if (!n.rangeOrder) return;
    n.bitmap = scanner_.range(*n.rangeOrder, n.tests);
    n.rangeOrder = nullptr;
    n.tests.clear();
  }

  // operand = value (or <>) from the records of an order whose FOR condition
  // is the operand: those are the records where it is true.
  std::unique_ptr<RecordBitmap> fromForOrder(DbfOrder& order, Relation relation, bool value) {
    std::unique_ptr<RecordBitmap> inOrder = scanner_.recordsOf(order);
    if (inOrder && value == (relation == Relation::kNotEqual)) {
      inOrder->invert();
      inOrder->clearAfter(records_);
    }
    return inOrder;
  }

  // A value used as a condition. A logical value of the record alone (a
  // logical field, DELETED(), EMPTY(name)) reads as value = .T.; anything
  // else is a condition no order answers.
  Node asCondition(Node n) {
    if (n.kind == Node::kCondition) return n;
    if (n.record && n.type == 'L') {
      Node truth;
      truth.kind = Node::kConstant;
      truth.type = 'L';
      truth.value.type = 'L';
      truth.value.logical = true;
      truth.code = CodeSpan{n.code.end, n.code.end};
      Node r;
      r.kind = Node::kCondition;
      r.type = 'L';
      r.record = true;
      r.foreign = n.foreign;
      r.code = n.code;
      answer(r, n, truth, Relation::kEqual, kEqualLogicalRow, 'L', true);
      return r;
    }
    Node r;
    r.kind = Node::kCondition;
    r.type = 'L';
    r.record = n.record;
    r.code = n.code;
    return r;
  }

  DbfOrder* orderNamed(const std::string& name) const {
    for (const auto& order : table_.orders)
      if (order && namesEqualIgnoringCase(order->name, name)) return order.get();
    return nullptr;
  }

  static constexpr int16_t kEqualLogicalRow = 57;  // `=` of two logical values

  WORKAREA* area_;
  TableArea& table_;
  TASKSTATE* task_;
  bool controllingOnly_;
  bool rateOnly_;
  int32_t records_;
  KeyScanner scanner_;
  MatchRules rules_;
  uint16_t compileArea_ = 0;
  bool giveUp_ = false;
  std::vector<Node> stack_;
};

}  // namespace

OptimiserResult queryOptimise(WORKAREA* area, TableArea& table, const uint8_t* code, bool controllingOnly,
                              bool rateOnly, int32_t records) {
  if (!code) return {};
  Optimiser optimiser(area, table, controllingOnly, rateOnly, records);
  return optimiser.run(code);
}

}  // namespace mxe::driver
