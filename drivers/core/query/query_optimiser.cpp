#include "query/query_optimiser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/index_format.h"
#include "expr/code_block.h"
#include "expr/expression_table.h"
#include "navigation/navigation.h"
#include "orders/index_layer.h"

namespace mxe::driver {

namespace {

using expr::loadWord;

// What the symbolic walk keeps for one operand of the condition.
struct Node {
  enum Kind { kField, kConstant, kValue, kCondition } kind = kValue;
  // kField: the operand's field.
  int16_t fieldKind = 0;
  uint16_t fieldNumber = 0;
  uint16_t fieldArea = 0;  // the area the field belongs to
  DbfOrder* keyOrder = nullptr;  // QKEYVAL(tag): the key of that tag

  // kConstant: its value.
  char type = 0;  // 'C', 'N', 'L'
  std::string text;
  double number = 0;
  bool logical = false;
  // kCondition: the records it may hold for (null: any record), and whether
  // that set is a superset that the condition still has to confirm.
  std::unique_ptr<RecordBitmap> bitmap;
  bool partial = false;
  // A comparison not scanned yet: comparisons on one order joined by AND
  // are scanned together over the keys they all admit.
  DbfOrder* rangeOrder = nullptr;
  std::vector<struct Constraint> constraints;
};

enum class Relation { kLess, kLessEqual, kEqual, kExactEqual, kNotEqual, kGreaterEqual, kGreater, kContains };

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
  else return false;
  return true;
}

// `constant op field` read as `field op' constant`.
Relation mirrored(Relation r) {
  switch (r) {
    case Relation::kLess: return Relation::kGreater;
    case Relation::kLessEqual: return Relation::kGreaterEqual;
    case Relation::kGreater: return Relation::kLess;
    case Relation::kGreaterEqual: return Relation::kLessEqual;
    default: return r;
  }
}

// The single field an order's key expression consists of, 0 when the key
// is anything else.
uint16_t keyField(const DbfOrder& order, int16_t& kind) {
  if (!order.keyCode) return 0;
  const uint8_t* p = order.keyCode + expr::programOffset(order.keyCode);
  kind = loadWord(p);
  if (kind < 0 || kind > 5 || loadWord(p + 6) != expr::kEndOfCode) return 0;
  return uint16_t(loadWord(p + 2));
}

// An order whose keys are the field's values for every record: no FOR
// condition, not unique (a unique order holds one record per key), not
// custom, and a key of that field alone in the form the comparison needs.
bool orderServes(const DbfOrder& order, const Node& field, char constantType) {
  if (order.forCode || order.unique || order.custom()) return false;
  if (field.keyOrder) {
    if (&order != field.keyOrder) return false;
    return (constantType == 'C' && order.keyType == kKeyCharacter) || (constantType == 'N' && order.keyType == kKeyNumeric) ||
           (constantType == 'L' && order.keyType == kKeyLogical);
  }
  int16_t kind = 0;
  if (keyField(order, kind) != field.fieldNumber) return false;
  if (constantType == 'C') return order.keyType == kKeyCharacter && kind == expr::kRowCharField;
  if (constantType == 'N') return order.keyType == kKeyNumeric && (kind == expr::kRowNumberField || kind == expr::kRowNumberTextField);
  if (constantType == 'L') return order.keyType == kKeyLogical && kind == expr::kRowLogicalField;
  return false;
}

// An order whose FOR condition is the logical field alone: its keys are
// exactly the records for which the field is true.
DbfOrder* forOrderOf(TableArea& table, const Node& field) {
  if (field.keyOrder || field.fieldKind != expr::kRowLogicalField) return nullptr;
  for (const auto& order : table.orders) {
    if (!order || !order->forCode || order->unique || order->custom()) continue;
    const uint8_t* p = order->forCode + expr::programOffset(order->forCode);
    if (loadWord(p) == expr::kRowLogicalField && uint16_t(loadWord(p + 2)) == field.fieldNumber &&
        loadWord(p + 6) == expr::kEndOfCode)
      return order.get();
  }
  return nullptr;
}

// Every record that has a key in `order`.
std::unique_ptr<RecordBitmap> recordsOfOrder(WORKAREA* area, DbfOrder& order, size_t bytes) {
  IndexFormat& format = *driverProfile().indexFormat;
  IndexLockGuard lock(&order);
  if (!lock.held()) return nullptr;
  auto result = std::make_unique<RecordBitmap>(bytes);
  for (int32_t r = format.seekKey(&order, nullptr, 0, kSeekFirst, 0); r != 0; r = format.skipKeys(&order, 1, 1))
    result->changeBit(r, RecordBitmap::kSet);
  order.keyNumber = 0;
  idxResetPositions(area);
  return result;
}

DbfOrder* chooseOrder(TableArea& table, const Node& field, char constantType, bool controllingOnly) {
  if (table.controllingOrder && orderServes(*table.controllingOrder, field, constantType)) return table.controllingOrder;
  if (controllingOnly) return nullptr;
  for (const auto& order : table.orders)
    if (order && orderServes(*order, field, constantType)) return order.get();
  return nullptr;
}

// Compares key bytes the way the evaluator compares texts, so that the
// records a scan picks are the records the condition holds for.
int compareBytes(const uint8_t* a, const uint8_t* b, size_t n, const TableArea& table, TASKSTATE* task) {
  if (n == 0) return 0;
  const COREFUNCTABLE* core = driverContext().core;
  const int r = core && core->compareKeys ? core->compareKeys(a, b, int16_t(n), table.oemFlag ? 1 : 0, 1, task)
                                          : std::memcmp(a, b, n);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// How a key compares with the constant: the sign of (field - constant) as
// the evaluator finds it for the record the key belongs to.
struct KeyComparer {
  const TableArea& table;
  TASKSTATE* task;
  std::vector<uint8_t> search;  // the constant in key form
  bool text = false;
  bool exact = false;
  bool fieldOnLeft = true;

  int operator()(const std::vector<uint8_t>& key) const {
    if (!text) return compareBytes(key.data(), search.data(), std::min(key.size(), search.size()), table, task);
    const size_t g = key.size(), u = search.size(), common = std::min(g, u);
    const int c = compareBytes(key.data(), search.data(), common, table, task);
    if (c != 0) return c;
    if (exact) {
      // The shorter text counts as padded with blanks.
      const std::vector<uint8_t>& longer = g > u ? key : search;
      const std::vector<uint8_t> blanks(longer.size() - common, ' ');
      const int tail = compareBytes(longer.data() + common, blanks.data(), blanks.size(), table, task);
      return g > u ? tail : -tail;
    }
    // Not exact: a right text that merely begins with the left one is greater.
    if (fieldOnLeft) return g < u ? -1 : 0;
    return u < g ? 1 : 0;
  }
};

struct Constraint {
  Relation relation;
  KeyComparer compare;
  bool wantsLess() const {
    return relation == Relation::kLess || relation == Relation::kLessEqual || relation == Relation::kNotEqual;
  }
  bool wantsGreater() const {
    return relation == Relation::kGreater || relation == Relation::kGreaterEqual || relation == Relation::kNotEqual;
  }
};

bool wanted(Relation relation, int r, size_t keyLength, size_t constantLength, bool text) {
  switch (relation) {
    case Relation::kLess: return r < 0;
    case Relation::kLessEqual: return r <= 0;
    case Relation::kEqual: return r == 0;
    case Relation::kExactEqual: return r == 0 && (!text || keyLength == constantLength);
    case Relation::kNotEqual: return r != 0;
    case Relation::kGreaterEqual: return r >= 0;
    case Relation::kGreater: return r > 0;
    case Relation::kContains: return false;
  }
  return false;
}

// The records whose key in `order` satisfies every constraint. Each key
// compares monotonically with each constant, so the walk starts at the
// first key the constraints can admit and stops after the last one.
std::unique_ptr<RecordBitmap> scanOrder(WORKAREA* area, DbfOrder& order, const std::vector<Constraint>& constraints,
                                        size_t bytes) {
  IndexFormat& format = *driverProfile().indexFormat;
  IndexLockGuard lock(&order);
  if (!lock.held()) return nullptr;
  auto result = std::make_unique<RecordBitmap>(bytes);
  const Constraint* first = nullptr;  // the lower bound that lies highest
  for (const Constraint& c : constraints) {
    if (c.wantsLess()) continue;
    if (!first || std::lexicographical_compare(first->compare.search.begin(), first->compare.search.end(),
                                               c.compare.search.begin(), c.compare.search.end()))
      first = &c;
  }
  int32_t r = 0;
  if (!first) {
    r = format.seekKey(&order, nullptr, 0, kSeekFirst, 0);
  } else {
    const size_t w = std::min<size_t>(first->compare.search.size(), order.keyLength);
    r = format.seekKey(&order, first->compare.search.data(), uint16_t(w), kSeekSoft, 0);
    if (!r) r = order.currentRecord;
  }
  for (; r != 0; r = format.skipKeys(&order, 1, 1)) {
    bool all = true, past = false;
    for (const Constraint& c : constraints) {
      const int cmp = c.compare(order.currentKey);
      if (cmp > 0 && !c.wantsGreater()) past = true;
      if (!wanted(c.relation, cmp, order.currentKey.size(), c.compare.search.size(), c.compare.text)) all = false;
    }
    if (past) break;
    if (all) result->changeBit(r, RecordBitmap::kSet);
  }
  // The order no longer stands where navigation left it.
  order.keyNumber = 0;
  idxResetPositions(area);
  return result;
}

// `needle $ haystack` with each key in the field's place, as the evaluator
// reads it: neither text may be empty or begin with a zero.
std::unique_ptr<RecordBitmap> scanContains(WORKAREA* area, DbfOrder& order, const KeyComparer& compare, size_t bytes) {
  IndexFormat& format = *driverProfile().indexFormat;
  IndexLockGuard lock(&order);
  if (!lock.held()) return nullptr;
  auto result = std::make_unique<RecordBitmap>(bytes);
  const std::string constant(compare.search.begin(), compare.search.end());
  for (int32_t r = format.seekKey(&order, nullptr, 0, kSeekFirst, 0); r != 0; r = format.skipKeys(&order, 1, 1)) {
    const std::string key(order.currentKey.begin(), order.currentKey.end());
    const std::string& needle = compare.fieldOnLeft ? key : constant;
    const std::string& haystack = compare.fieldOnLeft ? constant : key;
    if (!needle.empty() && !haystack.empty() && needle[0] && haystack[0] && haystack.find(needle) != std::string::npos)
      result->changeBit(r, RecordBitmap::kSet);
  }
  order.keyNumber = 0;
  idxResetPositions(area);
  return result;
}

class Optimiser {
 public:
  Optimiser(WORKAREA* area, TableArea& table, bool controllingOnly, bool rateOnly)
      : area_(area), table_(table), controllingOnly_(controllingOnly), rateOnly_(rateOnly),
        bytes_(RecordBitmap::bytesFor(countRecords(table))), records_(countRecords(table)) {}

  OptimiserResult run(const uint8_t* code) {
    OptimiserResult result;
    const uint8_t* p = code + expr::programOffset(code);
    for (int guard = 0; guard < expr::kMaxCodeBytes; ++guard) {
      const int16_t op = loadWord(p);
      if (op == expr::kEndOfCode) break;
      if (op < 0 || op >= expr::kRowCount || !step(op, p)) return result;
      p += expr::instructionSize(p);
    }
    if (stack_.size() != 1) return result;
    Node top = asCondition(std::move(stack_.back()));
    settle(top);
    if (!top.bitmap) return result;
    result.optimisable = true;
    result.partial = top.partial;
    if (!rateOnly_) result.bitmap = std::move(top.bitmap);
    return result;
  }

 private:
  bool step(int16_t op, const uint8_t* p) {
    if (op <= 5) {
      Node n;
      n.kind = Node::kField;
      n.fieldKind = op;
      n.fieldNumber = uint16_t(loadWord(p + 2));
      n.fieldArea = uint16_t(loadWord(p + 4));
      stack_.push_back(std::move(n));
      return true;
    }
    if (op == expr::kRowCharConstant) {
      Node n;
      n.kind = Node::kConstant;
      n.type = 'C';
      const size_t length = uint16_t(loadWord(p + 2));
      n.text.assign(reinterpret_cast<const char*>(p + 4), length);
      if (!n.text.empty() && n.text.back() == '\0') n.text.pop_back();
      stack_.push_back(std::move(n));
      return true;
    }
    if (op == expr::kRowNumberConstant) {
      Node n;
      n.kind = Node::kConstant;
      n.type = 'N';
      n.number = expr::loadDouble(p + 2);
      stack_.push_back(std::move(n));
      return true;
    }
    const expr::RowView row = expr::exprRow(op);
    const expr::ExprEntry& e = row.entry;
    if (e.rowClass == expr::kClassLogicalConstant && e.argCount == 0) {
      Node n;
      n.kind = Node::kConstant;
      n.type = 'L';
      n.logical = nameIs(e.name, {"TRUE", ".T."});
      stack_.push_back(std::move(n));
      return true;
    }
    if (e.rowClass == expr::kClassLogical) return connective(e);
    Relation relation;
    if (e.rowClass == expr::kClassComparison && e.argCount == 2 && relationOf(e.name, relation)) return compare(relation);
    return generic(e);
  }

  // Any other operator or function: a value the orders know nothing about.
  bool generic(const expr::ExprEntry& e) {
    if (e.name == "QKEYVAL" && !stack_.empty() && stack_.back().kind == Node::kConstant && stack_.back().type == 'C') {
      if (DbfOrder* tag = orderNamed(stack_.back().text)) {
        Node n;
        n.kind = Node::kField;
          n.keyOrder = tag;
        stack_.back() = std::move(n);
        return true;
      }
    }
    const size_t args = size_t(std::max<int8_t>(e.argCount, 0));
    if (stack_.size() < args) return false;
    Node n;
    n.kind = Node::kValue;
    for (size_t i = 0; i < args; ++i) stack_.pop_back();
    stack_.push_back(std::move(n));
    return true;
  }

  bool connective(const expr::ExprEntry& e) {
    if (nameIs(e.name, {".NOT.", "!", "NOT"})) {
      if (stack_.empty()) return false;
      Node a = asCondition(std::move(stack_.back()));
      stack_.pop_back();
      settle(a);
      if (a.bitmap && !a.partial) {
        if (!rateOnly_) {
          a.bitmap->invert();
          clearBeyondRecords(*a.bitmap);
        }
      } else {
        // The complement of a superset says nothing about the records.
        a.bitmap.reset();
        a.partial = false;
      }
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
    if (isAnd && a.rangeOrder && a.rangeOrder == b.rangeOrder) {
      r.rangeOrder = a.rangeOrder;
      r.constraints = std::move(a.constraints);
      for (Constraint& c : b.constraints) r.constraints.push_back(std::move(c));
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
    }
    // OR with an operand that may add any record: no bitmap.
    stack_.push_back(std::move(r));
    return true;
  }

  bool compare(Relation relation) {
    if (stack_.size() < 2) return false;
    Node right = std::move(stack_.back());
    stack_.pop_back();
    Node left = std::move(stack_.back());
    stack_.pop_back();
    Node r;
    r.kind = Node::kCondition;
    const bool fieldOnLeft = left.kind == Node::kField && right.kind == Node::kConstant;
    const bool fieldOnRight = right.kind == Node::kField && left.kind == Node::kConstant;
    // Only a field of this table can be answered from its orders.
    const Node& side = fieldOnLeft ? left : right;
    if ((fieldOnLeft || fieldOnRight) && (side.keyOrder || side.fieldArea == area_->areaNumber)) {
      const Node& field = fieldOnLeft ? left : right;
      const Node& constant = fieldOnLeft ? right : left;
      const bool ordered = relation != Relation::kEqual && relation != Relation::kExactEqual && relation != Relation::kNotEqual;
      const bool refused = (constant.type == 'L' && ordered) || (relation == Relation::kContains && constant.type != 'C');
      DbfOrder* order = refused ? nullptr : chooseOrder(table_, field, constant.type, controllingOnly_);
      if (order) {
        const Relation read = fieldOnLeft ? relation : mirrored(relation);
        KeyComparer comparer = makeComparer(*order, read, constant, fieldOnLeft);
        if (rateOnly_) {
          r.bitmap = std::make_unique<RecordBitmap>(1);
        } else if (read == Relation::kContains) {
          r.bitmap = scanContains(area_, *order, comparer, bytes_);
        } else {
          r.rangeOrder = order;
          r.constraints.push_back(Constraint{read, std::move(comparer)});
        }
      } else if (constant.type == 'L' && !ordered) {
        if (DbfOrder* forOrder = forOrderOf(table_, field)) r.bitmap = fromForOrder(*forOrder, relation, constant.logical);
      }
    }
    stack_.push_back(std::move(r));
    return true;
  }

  KeyComparer makeComparer(DbfOrder& order, Relation relation, const Node& constant, bool fieldOnLeft) {
    TASKSTATE* task = taskOf(area_);
    KeyComparer comparer{table_, task, {}, constant.type == 'C', task && task->exact, fieldOnLeft};
    if (relation == Relation::kContains) {
      comparer.search.assign(constant.text.begin(), constant.text.end());
    } else if (constant.type == 'C') {
      if (comparer.exact && relation != Relation::kExactEqual) {
        // Blanks at the end do not count: padded or cut to the key length,
        // the constant picks the same records and can be sought.
        std::string padded = constant.text;
        const size_t last = padded.find_last_not_of(' ');
        if (padded.size() > order.keyLength && (last == std::string::npos || last < order.keyLength))
          padded.resize(order.keyLength);
        if (padded.size() < order.keyLength) padded.resize(order.keyLength, ' ');
        comparer.search.assign(padded.begin(), padded.end());
      } else {
        comparer.search.assign(constant.text.begin(), constant.text.end());
      }
    } else if (constant.type == 'L') {
      const int16_t value = constant.logical ? 1 : 0;
      comparer.search.resize(std::max<size_t>(order.keyLength, 8));
      comparer.search.resize(idxMakeKey(comparer.search.data(), &value, 2, order, true));
    } else {
      comparer.search.resize(8);
      idxMakeKey(comparer.search.data(), &constant.number, 8, order, true);
    }
    return comparer;
  }

  // Scans a comparison left pending.
  void settle(Node& n) {
    if (!n.rangeOrder) return;
    n.bitmap = scanOrder(area_, *n.rangeOrder, n.constraints, bytes_);
    n.rangeOrder = nullptr;
    n.constraints.clear();
  }

  // field = value (or <>) from the records of an order whose FOR condition
  // is the field: those are the records where it is true.
  std::unique_ptr<RecordBitmap> fromForOrder(DbfOrder& order, Relation relation, bool value) {
    if (rateOnly_) return std::make_unique<RecordBitmap>(1);
    std::unique_ptr<RecordBitmap> inOrder = recordsOfOrder(area_, order, bytes_);
    if (inOrder && value == (relation == Relation::kNotEqual)) {
      inOrder->invert();
      clearBeyondRecords(*inOrder);
    }
    return inOrder;
  }

  // A value used as a condition. A logical field alone reads as field =
  // .T.; any other logical value is one the orders cannot answer.
  Node asCondition(Node n) {
    if (n.kind == Node::kCondition) return n;
    if (n.kind == Node::kField && n.fieldKind == expr::kRowLogicalField) {
      Node truth;
      truth.kind = Node::kConstant;
      truth.type = 'L';
      truth.logical = true;
      stack_.push_back(std::move(n));
      stack_.push_back(std::move(truth));
      compare(Relation::kEqual);
      Node r = std::move(stack_.back());
      stack_.pop_back();
      return r;
    }
    Node r;
    r.kind = Node::kCondition;
    return r;
  }

  DbfOrder* orderNamed(const std::string& name) const {
    for (const auto& order : table_.orders)
      if (order && namesEqualIgnoringCase(order->name, name)) return order.get();
    return nullptr;
  }

  void clearBeyondRecords(RecordBitmap& bitmap) const {
    for (int64_t r = int64_t(records_) + 1; r <= int64_t(bitmap.size()) * 8; ++r)
      bitmap.changeBit(int32_t(r), RecordBitmap::kClear);
  }

  WORKAREA* area_;
  TableArea& table_;
  bool controllingOnly_;
  bool rateOnly_;
  size_t bytes_;
  int32_t records_;
  std::vector<Node> stack_;
};

}  // namespace

OptimiserResult queryOptimise(WORKAREA* area, TableArea& table, const uint8_t* code, bool controllingOnly,
                              bool rateOnly) {
  if (!code) return {};
  Optimiser optimiser(area, table, controllingOnly, rateOnly);
  return optimiser.run(code);
}

}  // namespace mxe::driver
