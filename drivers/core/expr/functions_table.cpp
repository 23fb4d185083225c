// Functions that read the compile area's table state: record number, flags,
// counts, alias, area number, orders and keys, and raw field bytes. They
// use the area the code block was compiled in, not the task's current area.
#include <algorithm>
#include <cstring>
#include <vector>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "expr/expr_errors.h"
#include "expr/expression_table.h"
#include "expr/functions.h"
#include "os/code_page.h"
#include "records/record_io.h"
#include "records/record_position.h"

namespace mxe::driver::expr {

namespace {

constexpr size_t kKeyTextCapacity = 256;  // ORDKEY's and QKEYVAL's name buffers

OrderHooks& orderHooks() {
  static OrderHooks hooks;
  return hooks;
}

template <class Flag>
void tableFlag(EvalContext& context, Cell* cell, Flag flag) {
  const TableArea* table = context.compileTable();
  setLogicalResult(context, cell, table && flag(*table));
}

const DbfField* fieldNamed(const TableArea& table, std::string_view name) {
  for (const DbfField& f : table.fields)
    if (namesEqualIgnoringCase(name, f.name) || (table.longNames && namesEqualIgnoringCase(name, f.longName))) return &f;
  return nullptr;
}

}  // namespace

void setOrderHooks(const OrderHooks& hooks) { orderHooks() = hooks; }

char tagKeyType(WORKAREA* area, std::string_view tag) {
  const OrderHooks& hooks = orderHooks();
  return area && hooks.tagKeyType && tag.size() < kKeyTextCapacity ? hooks.tagKeyType(area, tag) : char(0);
}

void fnDeleted(EvalContext& context, Cell* cell) {
  tableFlag(context, cell, [](const TableArea& t) { return t.record && (t.record[0] == '*' || t.record[0] == 'D'); });
}

void fnEof(EvalContext& context, Cell* cell) { tableFlag(context, cell, [](const TableArea& t) { return t.eof; }); }
void fnBof(EvalContext& context, Cell* cell) { tableFlag(context, cell, [](const TableArea& t) { return t.bof; }); }
void fnFound(EvalContext& context, Cell* cell) { tableFlag(context, cell, [](const TableArea& t) { return t.found; }); }

void fnRecno(EvalContext& context, Cell* cell) {
  const TableArea* table = context.compileTable();
  setNumberResult(context, cell, table ? table->recNo : 0);
}

void fnRecCount(EvalContext& context, Cell* cell) {
  TableArea* table = context.compileTable();
  setNumberResult(context, cell, table && table->file ? countRecords(*table) : 0);
}

void fnAlias(EvalContext& context, Cell* cell) {
  const WORKAREA* area = context.compileWorkArea();
  const TableArea* table = context.compileTable();
  std::string alias = table ? table->alias : (area ? std::string(area->alias, strnlen(area->alias, sizeof area->alias)) : "");
  if (table && table->oemFlag) alias = os::ansiToOem(alias);
  setTextResult(context, cell, alias);
}

void fnSelect(EvalContext& context, Cell* cell) { setNumberResult(context, cell, context.compileArea); }

void fnOrder(EvalContext& context, Cell* cell) {
  WORKAREA* area = context.compileWorkArea();
  const OrderHooks& hooks = orderHooks();
  double order = 0;
  if (area) order = hooks.controllingOrder ? hooks.controllingOrder(area) : area->controllingOrder;
  setNumberResult(context, cell, order);
}

void fnOrdKey(EvalContext& context, Cell* cell) {
  WORKAREA* area = context.compileWorkArea();
  const OrderHooks& hooks = orderHooks();
  std::string key = area && hooks.controllingKeyText ? hooks.controllingKeyText(area) : std::string();
  // The key text is taken into a buffer of fixed size: bounded, never overrun.
  if (key.size() >= kKeyTextCapacity) key.resize(kKeyTextCapacity - 1);
  setTextResult(context, cell, key);
}

// The key has the type the expression was compiled with, which its tag's
// key type chose then (a text when the compile knew no such tag). A tag
// that is gone or has another key type now gives that type's empty value,
// never bytes of another type.
void fnQkeyval(EvalContext& context, Cell* cell) {
  WORKAREA* area = context.compileWorkArea();
  const OrderHooks& hooks = orderHooks();
  const std::string tag(cell->text());
  const char compiled = builtinRow(cell->opcode).resultType;
  OrderKey key;
  uint16_t order = 0;
  // No tag name reaches the buffer's size; a longer one names no tag.
  if (area && hooks.tagKey && tag.size() < kKeyTextCapacity) {
    // Positioning the tag evaluates keys in the same scratch buffer.
    std::vector<uint8_t> saved(context.state.scratch.get(), context.state.scratch.get() + kScratchSize);
    const int32_t freeBytes = context.freeBytes;
    order = hooks.tagKey(area, tag, context.state.settings.ordersPositioned, key);
    std::copy(saved.begin(), saved.end(), context.state.scratch.get());
    context.freeBytes = freeBytes;
  }
  if (order != 0) context.state.qkeyvalOrder = order;
  const char found = order == 0 ? 0 : key.keyType == 'D' ? 'd' : key.keyType;
  const bool fits = found == compiled;
  switch (compiled) {
    case 'N': setNumberResult(context, cell, fits ? key.number : 0); break;
    case 'd': setNumberResult(context, cell, fits ? key.number : context.dates.emptyDate, 'd'); break;
    case 'L': setLogicalResult(context, cell, fits && (key.bytes.empty() || key.bytes[0] != 'F')); break;
    default:
      if (fits) {
        setTextResult(context, cell, key.bytes);
      } else {
        cell->setText(0);
      }
  }
}

void fnVfget(EvalContext& context, Cell* cell) {
  const int64_t n = toCount(cell[1].number());
  std::string name(cell[2].text());
  if (const size_t arrow = name.rfind("->"); arrow != std::string::npos) name.erase(0, arrow + 2);
  if (n < 0) {
    cell->fail();
    return;
  }
  TableArea* table = context.compileTable();
  const DbfField* field = table ? fieldNamed(*table, name) : nullptr;
  std::string_view bytes;
  bool found = field != nullptr;
  if (field) {
    if (!table->recordRead) lazyRead(context.compileWorkArea(), *table);
    bytes = std::string_view(reinterpret_cast<const char*>(table->record + field->offset), field->length);
  } else if (const COREFUNCTABLE* core = driverContext().core; !table && core && core->fieldData && core->fieldWidth) {
    const uint16_t saved = context.task->currentArea;
    context.task->currentArea = context.compileArea;
    const uint8_t* data = core->fieldData(name.c_str());
    const int16_t width = core->fieldWidth(name.c_str());
    context.task->currentArea = saved;
    if (data && width > 0) bytes = std::string_view(reinterpret_cast<const char*>(data), size_t(width));
    found = data != nullptr;
  }
  if (!found) {
    reportExprError(context.task, kExprErrParameter, name, true);
    cell->fail();
    return;
  }
  if (!context.reserve(cell, n)) return;
  // At most the field's own bytes are copied; the rest of n stays blank.
  std::memset(cell->data, ' ', size_t(n));
  std::memcpy(cell->data, bytes.data(), std::min<size_t>(bytes.size(), size_t(n)));
  cell->setText(int32_t(n));
}

}  // namespace mxe::driver::expr
