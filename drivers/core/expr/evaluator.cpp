// The evaluator: a stack machine over at most 18 operand cells whose values
// lie end to end in the task's scratch buffer, so an evaluation allocates
// nothing. Field values of this driver's areas are read straight from the
// record buffer; other areas' values come through the host's callbacks.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/memo_format.h"
#include "base/errors.h"
#include "expr/binary_operands.h"
#include "expr/code_block.h"
#include "expr/compile_cache.h"
#include "expr/compiler.h"
#include "expr/eval_state.h"
#include "expr/expr_errors.h"
#include "expr/expression_table.h"
#include "expr/functions.h"
#include "expr/record_text.h"
#include "os/never_destroyed.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "records/variable_fields.h"
#include "values/number_text.h"

namespace mxe::driver::expr {

namespace {

// Every memo value an expression sees takes exactly these bytes: shorter texts are padded with
// blanks and longer ones are cut.
constexpr int kMemoWidth = 240;

// One state per task, found through the map, plus a one-entry cache of the last task asked for.
// The states are held by unique_ptr, so a state's address survives rehashing of the map.
struct TaskStates {
  std::unordered_map<const TASKSTATE*, std::unique_ptr<TaskExprState>> byTask;
  const TASKSTATE* lastTask = nullptr;
  TaskExprState* lastState = nullptr;
};

// Never destroyed: the keys of a record a program left changed are moved
// while the process exits, when the engine closes its tables.
TaskStates& taskStates() {
  // NeverDestroyed keeps the states alive through process exit, when the engine closes its tables
  // and key building still asks for a task's state.
  static os::NeverDestroyed<TaskStates> states;
  return states.get();
}

// A zero count gives true, so an empty span counts as blank.
bool allBlank(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] != ' ') return false;
  return true;
}

// Runs `body` with the task's current area switched and the in-expression flag on.
class FetchScope {
 public:
  // Switches the task's current area and raises inExpression for the fetch. The destructor puts
  // both saved values back on every return path of fetchField, including the early failures.
  FetchScope(EvalContext& context, uint16_t area)
      : context_(context), savedArea_(context.task->currentArea), savedFlag_(context.state.inExpression) {
    context.task->currentArea = area;
    context.state.inExpression = 1;
  }
  ~FetchScope() {
    context_.task->currentArea = savedArea_;
    context_.state.inExpression = savedFlag_;
  }

 private:
  EvalContext& context_;
  uint16_t savedArea_;
  int32_t savedFlag_;
};

// A relation into the field's area is positioned before its value is read.
// The relation's own evaluation reuses the scratch buffer: keep ours aside.
void forcePendingRelation(EvalContext& context, WORKAREA* area) {
  // The whole scratch buffer and freeBytes are copied aside because the forced relation runs its
  // own evaluation in the same buffer. Both are restored afterwards, so cells already on the stack
  // keep their bytes.
  std::vector<uint8_t> saved(context.state.scratch.get(), context.state.scratch.get() + kScratchSize);
  const int32_t freeBytes = context.freeBytes;
  // A relation out of this driver's own table is forced directly; any other goes through the
  // host's childForce, when one is installed.
  if (ownTableOf(area)) {
    forceRelation(area);
  } else if (const COREFUNCTABLE* core = driverContext().core; core && core->childForce) {
    core->childForce(area->pendingRelation);
  }
  std::copy(saved.begin(), saved.end(), context.state.scratch.get());
  context.freeBytes = freeBytes;
}

void setNumberFromText(EvalContext& context, Cell* cell, const uint8_t* text, int length) {
  double value;
  // The fast plain parse is tried first; only text it rejects goes through convStrToDouble with
  // the host's decimal separator.
  if (!plainNumberToDouble(text, length, value))
    value = convStrToDouble(reinterpret_cast<const char*>(text), length, driverContext().decimalSeparator);
  cell->setNumber(value);
  // Zero is flagged blank only when it came from empty text, text starting with '*' or '#', or all
  // blanks. For example "     " gives 0 with blank 1, while " 0.00" gives 0 with blank 0.
  if (value == 0 && (length == 0 || text[0] == '*' || text[0] == '#' || allBlank(text, length))) cell->blank = 1;
  (void)context;
}

void setLogicalFromByte(Cell* cell, uint8_t byte) {
  switch (byte) {
    case 'Y': case 'y': case 'T': case 't': cell->setLogical(true); break;
    case 'N': case 'n': case 'F': case 'f': cell->setLogical(false); break;
    // Any other byte, such as ' ' or '?', reads as false and marks the value blank.
    default:
      cell->setLogical(false);
      cell->blank = 1;
  }
}

// The text of a memo of this driver's area as a key or condition sees it:
// the text put into it and not yet written, when the caller lets pending
// texts count; while a changed record's old keys are built, the text it had
// before its write; otherwise the memo as the record buffer's reference
// finds it stored. Never a text kept from another record.
std::optional<std::string> memoTextOf(const EvalContext& context, WORKAREA* area, TableArea& table, int index) {
  const DbfField& field = table.fields[size_t(index)];
  const uint8_t* reference = table.record + field.offset;
  const MemosAsWere& asWere = table.memosAsWere;
  // While old keys are built, a memo's saved text is used only when the record number and the
  // reference bytes in the buffer both match the saved ones. Otherwise it falls through to the
  // stored memo, and the pending cache is never consulted in that mode.
  if (asWere.oldImageInBuffer) {
    const auto it = asWere.byField.find(index);
    if (it != asWere.byField.end() && asWere.recNo == table.recNo &&
        std::equal(it->second.reference.begin(), it->second.reference.end(), reference))
      return it->second.text;
  } else if (context.useMemoCache) {
    if (const std::string* pending = table.memoCache.findPending(index)) return *pending;
  }
  const int32_t oem = table.oemFlag;
  // readText runs with the table's oemFlag at 0. The old flag is put back whether or not a text
  // was found.
  table.oemFlag = 0;
  std::optional<std::string> text = driverProfile().memoFormat->readText(area, reference, field.length, 0);
  table.oemFlag = oem;
  return text;
}

// Reads a memo as the 240 characters an expression sees of it.
bool fetchMemo(EvalContext& context, Cell* cell, WORKAREA* area, TableArea& table, int index) {
  // All 240 bytes are reserved before the read, so a failed reservation leaves the memo unread.
  if (!context.reserve(cell, kMemoWidth)) return false;
  const std::optional<std::string> text = memoTextOf(context, area, table, index);
  // The text ends at its first zero byte and at 240 characters. "abc" gives "abc" plus 237 blanks,
  // and no text at all gives 240 blanks.
  const size_t n = text ? std::min<size_t>(strnlen(text->data(), text->size()), kMemoWidth) : 0;
  if (n > 0) std::memcpy(cell->data, text->data(), n);
  std::memset(cell->data + n, ' ', kMemoWidth - n);
  cell->length = kMemoWidth;
  return true;
}

// A field kept in a binary form, read as the operand row the compiler chose for it.
bool fetchBinary(EvalContext& context, Cell* cell, int16_t op, char type, int length, const uint8_t* bytes) {
  // The length is clamped to 0..65535 for binaryFormOf. A false from setBinaryOperand means the
  // field's type and width match no row the compiler chose.
  if (setBinaryOperand(cell, op, binaryFormOf(type, uint16_t(std::clamp(length, 0, 0xFFFF))), bytes, context.dates))
    return true;
  // A code block compiled against another layout of the table.
  reportExprError(context.task, kExprErrType);
  cell->fail();
  return false;
}

bool fetchDirect(EvalContext& context, Cell* cell, int16_t op, WORKAREA* area, TableArea& table, const DbfField& field,
                 int index) {
  const uint8_t* bytes = table.record + field.offset;
  switch (op) {
    // Character, date-as-text and number-as-text rows copy the raw field bytes. Memo fields branch
    // off to the 240-character memo form.
    case kRowCharField:
    case kRowDateTextField:
    case kRowNumberTextField: {
      if (field.type == 'M') return fetchMemo(context, cell, area, table, index);
      if (!context.reserve(cell, field.length)) return false;
      std::memcpy(cell->data, bytes, field.length);
      cell->length = field.length;
      if (op == kRowNumberTextField) {
        // The byte before the decimals becomes '.'. For width 8 with 2 decimals that is byte 5,
        // whatever separator the record held.
        if (field.decimals > 0 && field.decimals < field.length) cell->data[field.length - field.decimals - 1] = '.';
        context.state.numericTextDecimals = int16_t(field.decimals);
      }
      return true;
    }
    case kRowNumberField:
      if (!context.reserve(cell, 8)) return false;
      // Only 'N' and 'F' fields hold their number as text; every other type is decoded as a binary
      // operand.
      if (field.type != 'N' && field.type != 'F') return fetchBinary(context, cell, op, field.type, field.length, bytes);
      setNumberFromText(context, cell, bytes, field.length);
      cell->type = 'N';
      return true;
    case kRowDateField: {
      if (!context.reserve(cell, 8)) return false;
      if (field.type == 'T') return fetchBinary(context, cell, op, field.type, field.length, bytes);
      double julian = 0;
      // Fields shorter than 8 bytes, or whose bytes the plain parser rejects, go through
      // convDateToJulian with at most their first 8 characters.
      if (field.length < 8 || !plainDateToJulian(bytes, context.dates, julian))
        convDateToJulian(std::string_view(reinterpret_cast<const char*>(bytes), std::min<size_t>(8, field.length)),
                         julian, context.dates);
      cell->setNumber(julian, 'd');
      return true;
    }
    case kRowLogicalField:
      if (!context.reserve(cell, 4)) return false;
      // A zero-width field is read as a blank byte, which gives false and blank.
      setLogicalFromByte(cell, field.length ? bytes[0] : ' ');
      return true;
  }
  // Any other row returns false without reporting, and run then stops with null.
  return false;
}

// A "V" field: the value its field routines read out of the stored bytes
// (a packed date, a binary number, a text whose rest lies in the memo file),
// in the kind the compiler chose. `get` fills a value cell as dbfGetValue does.
template <class Get>
bool fetchVariable(EvalContext& context, Cell* cell, int16_t op, Get get) {
  VALUE value{};
  switch (op) {
    case kRowNumberField:
      // Number and date values are read before the 8 bytes are reserved, so a refused reservation
      // still calls `get` once.
      value.type = MXE_VT_DOUBLE;
      get(value);
      if (!context.reserve(cell, 8)) return false;
      cell->setNumber(value.data.d);
      return true;
    case kRowDateField:
      value.type = MXE_VT_JULIAN;
      get(value);
      if (!context.reserve(cell, 8)) return false;
      // A julian day of 0 stands for an empty date and becomes the task's emptyDate value.
      cell->setNumber(value.data.i32 ? double(value.data.i32) : context.dates.emptyDate, 'd');
      return true;
    default: {
      // Text values land in a zeroed 1024-byte buffer. Their length runs to the first zero byte,
      // at most 1024.
      char text[1024] = {};
      value.type = MXE_VT_STRING;
      value.data.ptr = text;
      get(value);
      const size_t length = strnlen(text, sizeof text);
      if (!context.reserve(cell, int64_t(length))) return false;
      std::memcpy(cell->data, text, length);
      cell->length = int32_t(length);
      return true;
    }
  }
}

// A field of an area this driver does not read directly (another driver's
// area among them): through the host, which asks the area's own driver.
bool fetchThroughCore(EvalContext& context, Cell* cell, int16_t op, uint32_t ref) {
  const COREFUNCTABLE* core = driverContext().core;
  // Without the host's name callback, or with an empty name, the reference cannot be resolved, so
  // the fetch fails with a parameter error.
  const char* name = core && core->fieldNameByRef ? core->fieldNameByRef(int32_t(ref)) : nullptr;
  if (!name || !*name) {
    reportExprError(context.task, kExprErrParameter);
    cell->fail();
    return false;
  }
  const char* typeText = core->fieldTypeText ? core->fieldTypeText(name) : nullptr;
  // A field with no type text from the host is treated as character.
  const char type = typeText ? typeText[0] : 'C';
  if (type == 'V') {
    return fetchVariable(context, cell, op, [&](VALUE& value) {
      if (core->fieldValue) core->fieldValue(name, &value);
    });
  }
  if (op == kRowLogicalField) {
    if (!context.reserve(cell, 4)) return false;
    cell->setLogical(core->fieldLogical && core->fieldLogical(name) != 0);
    return true;
  }
  std::string_view text;
  if (type == 'M') {
    const char* memo = core->memoText ? core->memoText(name, 0) : nullptr;
    // A missing or empty memo reads as a single blank.
    text = memo && *memo ? std::string_view(memo) : std::string_view(" ");
  } else {
    const uint8_t* data = core->fieldData ? core->fieldData(name) : nullptr;
    const int16_t width = core->fieldWidth ? core->fieldWidth(name) : 0;
    // When the host has no data or no width for the field, the text stays empty. An empty text
    // then reads as 0, a converted empty date, or a zero-length character value.
    if (data && width > 0) text = std::string_view(reinterpret_cast<const char*>(data), size_t(width));
  }
  // Number and date rows over a type with a binary form are decoded through fetchBinary instead of
  // parsed as text.
  if ((op == kRowNumberField || op == kRowDateField) && binaryFormOf(type, uint16_t(text.size())) != BinaryForm::kNone) {
    if (!context.reserve(cell, 8)) return false;
    return fetchBinary(context, cell, op, type, int(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
  }
  switch (op) {
    case kRowNumberField:
      if (!context.reserve(cell, 8)) return false;
      setNumberFromText(context, cell, reinterpret_cast<const uint8_t*>(text.data()), int(text.size()));
      return true;
    case kRowDateField: {
      if (!context.reserve(cell, 8)) return false;
      double julian = 0;
      convDateToJulian(text.substr(0, 8), julian, context.dates);
      cell->setNumber(julian, 'd');
      return true;
    }
    default:
      if (!context.reserve(cell, int64_t(text.size()))) return false;
      std::memcpy(cell->data, text.data(), text.size());
      cell->length = int32_t(text.size());
      if (op == kRowNumberTextField && core->fieldDecimals) {
        const int16_t decimals = core->fieldDecimals(name);
        if (decimals > 0 && decimals < cell->length) cell->data[cell->length - decimals - 1] = '.';
        context.state.numericTextDecimals = decimals;
      }
      return true;
  }
}

bool fetchField(EvalContext& context, Cell* cell, int16_t op, uint32_t ref) {
  // The reference packs the area in its high 16 bits and the 1-based field number in its low 16
  // bits. For example, 0x00030002 is area 3, field 2, table index 1.
  const uint16_t fieldNumber = uint16_t(ref & 0xFFFF);
  const uint16_t area = uint16_t(ref >> 16);
  TASKSTATE* task = context.task;
  // The result type comes from the row. The blank flag starts at 0 because the cell is reused and
  // only the fetch routines set it.
  cell->type = builtinRow(op).resultType;
  cell->blank = 0;
  WORKAREA* wa = area >= 1 && area <= MXE_MAX_AREAS ? task->areas[area].area : nullptr;
  if (!wa) {
    reportExprError(task, kExprErrParameter);
    cell->fail();
    return false;
  }
  const uint16_t startArea = task->currentArea;
  // Only this driver's own areas are read from their record buffers: the
  // other driver's private area has its own layout and memo files.
  TableArea* table = area == context.compileArea ? context.compileTable() : ownTableOf(wa);
  const bool sameKind = startArea <= MXE_MAX_AREAS && task->areas[area].kind == task->areas[startArea].kind;
  const DbfField* field =
      table && fieldNumber >= 1 && fieldNumber <= table->fields.size() ? &table->fields[fieldNumber - 1] : nullptr;
  // The record buffer is read directly only for this driver's table, when the area is the current
  // one or of the same kind, and the field is not 'G'. Everything else goes through the host.
  const bool direct = field && (area == startArea || sameKind) && field->type != 'G';
  FetchScope scope(context, area);
  // The pending relation is forced only for an area other than the one current at the start.
  if (area != startArea && wa->pendingRelation) forcePendingRelation(context, wa);
  if (!direct) return fetchThroughCore(context, cell, op, ref);
  // The record is read on first use, so the buffer holds the current record before any byte is
  // taken.
  if (!table->recordRead) lazyRead(wa, *table);
  if (field->type == 'V') {
    return fetchVariable(context, cell, op,
                         [&](VALUE& value) { vfldGet(wa, *table, uint16_t(fieldNumber - 1), &value, 0); });
  }
  return fetchDirect(context, cell, op, wa, *table, *field, fieldNumber - 1);
}

// The main loop; the result is cell 0 at the start of the scratch buffer.
const uint8_t* run(EvalContext& context, const uint8_t* code) {
  TaskExprState& state = context.state;
  uint8_t* const scratch = state.scratch.get();
  // Cells are not cleared: each push sets its cell, and each push sets the data start of the next
  // cell.
  Cell cells[kMaxCells];
  int depth = 0;
  cells[0] = Cell{0, 0, scratch, nullptr, 0, 0};
  const uint8_t* ip = code + programOffset(code);
  for (;;) {
    const int16_t op = loadWord(ip);
    if (op == kEndOfCode) break;
    // The limit is checked before each instruction. A stack already holding 19 values stops with
    // an error instead of growing further.
    if (depth >= kMaxStacked + 1) {
      reportExprError(context.task, kExprErrMaxParameters);
      return nullptr;
    }
    // Rows above kRowNumberConstant are operators and functions that pop argCount cells and push
    // one. Rows at or below it push a constant or a field value.
    if (op > kRowNumberConstant) {
      const ExprEntry* entry = op < kFirstUserRow ? &builtinRow(op) : nullptr;
      const int argc = entry ? entry->argCount : exprRow(op).entry.argCount;
      if (argc > depth) {
        reportExprError(context.task, kExprErrType);
        return nullptr;
      }
      depth -= argc;
      Cell* cell = &cells[depth];
      // The popped arguments give their bytes back. For example, with texts of 3 and 5 bytes on
      // the stack, freeBytes rises by 8. A concatenation handler writes its 8-byte result from the
      // first argument's data on, and freeBytes drops by 8 again.
      for (int i = 0; i < argc; ++i) context.freeBytes += cells[depth + i].length;
      // A function without arguments gets a fresh cell at the current end of the used scratch
      // bytes.
      if (argc == 0) *cell = Cell{0, 0, cell->data, nullptr, 0, 0};
      cell->opcode = op;
      const Handler handler = entry ? entry->handler : fnUser;
      handler(context, cell);
      // A handler marks failure with a negative length; the evaluation then ends with null.
      if (cell->length < 0) return nullptr;
      context.freeBytes -= cell->length;
      cells[depth + 1].data = cell->data + cell->length;
      ++depth;
      // Operator instructions are the opcode word alone. Constants and fields carry operands and
      // are stepped over by instructionSize.
      ip += 2;
      continue;
    }
    if (op < 0) {
      reportExprError(context.task, kExprErrType);
      return nullptr;
    }
    Cell* cell = &cells[depth];
    *cell = Cell{0, 0, cell->data, ip, 0, 0};
    if (op == kRowCharConstant) {
      // A character constant is opcode, 16-bit length, then its bytes. A number constant carries
      // its double right after the opcode, and a field instruction carries its 32-bit reference
      // there.
      const int length = uint16_t(loadWord(ip + 2));
      if (!context.reserve(cell, length)) return nullptr;
      std::memcpy(cell->data, ip + 4, size_t(length));
      cell->setText(length);
    } else if (op == kRowNumberConstant) {
      if (!context.reserve(cell, 8)) return nullptr;
      cell->setNumber(loadDouble(ip + 2));
    } else if (!fetchField(context, cell, op, os::load_le32(ip + 2))) {
      return nullptr;
    }
    context.freeBytes -= cell->length;
    cells[depth + 1].data = cell->data + cell->length;
    ++depth;
    ip += instructionSize(ip);
  }
  // A well-formed block leaves exactly one value, the result, in cell 0.
  if (depth != 1) {
    reportExprError(context.task, kExprErrType);
    return nullptr;
  }
  state.resultType = cells[0].type;
  state.resultLength = cells[0].length;
  // When the stack has collapsed into cell 0, the scratch bytes in use equal cell 0's length.
  if (kScratchSize - context.freeBytes != cells[0].length) reportExprError(context.task, kExprErrLength);
  // The zero byte behind the result needs one byte beyond it.
  if (!context.reserve(&cells[0] + 1, 1)) return nullptr;
  scratch[cells[0].length] = 0;
  return scratch;
}

}  // namespace

TaskExprState& taskExprState(const TASKSTATE* task) {
  TaskStates& states = taskStates();
  // The same task asked again returns the cached state without a map lookup.
  if (states.lastTask == task && states.lastState) return *states.lastState;
  auto& slot = states.byTask[task];
  // A task's first call creates its state, including its scratch buffer.
  if (!slot) slot = std::make_unique<TaskExprState>();
  states.lastTask = task;
  states.lastState = slot.get();
  return *slot;
}

void forgetTask(const TASKSTATE* task) {
  TaskStates& states = taskStates();
  states.byTask.erase(task);
  // The one-entry cache is cleared too, so it never points at the erased state.
  states.lastTask = nullptr;
  states.lastState = nullptr;
}

void reportExprError(const TASKSTATE* task, int32_t number, std::string_view text, bool withText) {
  // Without a task the error is only reported, not kept.
  if (task) {
    ExprError& error = taskExprState(task).lastError;
    error.number = number;
    error.text = std::string(text);
  }
  if (withText) {
    // The view is copied into a string because reportError needs zero-terminated text.
    const std::string copy(text);
    reportError(number, copy.c_str());
  } else {
    reportCode(number);
  }
}

EvalContext::EvalContext(TASKSTATE* t, TaskExprState& s, uint16_t area, bool memoCache)
    : task(t), state(s), compileArea(area), useMemoCache(memoCache), dates(dateSettingsOf(t)) {
  // The compile area's own table and its OEM flag are looked up once per evaluation.
  compileTable_ = ownTableOf(compileWorkArea());
  compileOem = compileTable_ && compileTable_->oemFlag;
}

bool EvalContext::refuse(Cell* cell) {
  cell->fail();
  reportExprError(task, kExprErrMaxParameters);
  return false;
}

WORKAREA* EvalContext::compileWorkArea() const {
  return compileArea >= 1 && compileArea <= MXE_MAX_AREAS ? task->areas[compileArea].area : nullptr;
}

// ---- Public API --------------------------------------------------------

uint8_t* exprCompile(TASKSTATE* task, std::string_view text) { return compileExpression(task, text); }

namespace {

// Refuses a block whose result is not logical (7800).
uint8_t* logicalOnly(TASKSTATE* task, uint8_t* code) {
  // The result type is read from the task's state, left there by the compile that produced `code`.
  // A non-logical block is released here, so the caller gets null.
  if (code && exprResultType(task) != 'L') {
    reportExprError(task, kExprErrNotLogical);
    releaseCodeBlock(code);
    return nullptr;
  }
  return code;
}

}  // namespace

uint8_t* exprCompileCondition(TASKSTATE* task, std::string_view text) {
  return logicalOnly(task, compileExpression(task, text));
}

uint8_t* exprCompileInArea(WORKAREA* area, std::string_view text, bool condition) {
  TASKSTATE* task = area ? taskOf(area) : nullptr;
  if (!task) return nullptr;
  const uint16_t saved = task->currentArea;
  // The compile sees `area` as current and starts with a cleared last error. A block kept for the
  // same area and text is reused without compiling.
  task->currentArea = area->areaNumber;
  clearExprError(task);
  uint8_t* code = reuseCompiled(area, text);
  if (!code) {
    CompileFacts facts;
    code = compileExpression(task, text, &facts);
    keepCompiled(area, text, code, facts);
  }
  if (condition) code = logicalOnly(task, code);
  // The previous area is restored on every path that got past the null-task check.
  task->currentArea = saved;
  return code;
}

std::string_view codeSourceText(const uint8_t* code) {
  // The word at offset 2 counts one byte more than the text, so a stored length of 0 or 1 gives an
  // empty view.
  const size_t length = uint16_t(loadWord(code + 2));
  return std::string_view(reinterpret_cast<const char*>(code + 4), length ? length - 1 : 0);
}

uint16_t codeCompileArea(const uint8_t* code) { return uint16_t(loadWord(code + compileAreaOffset(code))); }

const uint8_t* exprExecute(TASKSTATE* task, const uint8_t* code, bool useMemoCache) {
  if (!task || !code) return nullptr;
  TaskExprState& state = taskExprState(task);
  // The outer flag is saved and restored, so a nested evaluation leaves an outer one still marked
  // as evaluating.
  const bool wasEvaluating = state.evaluating;
  state.evaluating = true;
  EvalContext context(task, state, codeCompileArea(code), useMemoCache);
  const uint8_t* result = run(context, code);
  state.evaluating = wasEvaluating;
  return result;
}

namespace {

// A number held as text becomes a double.
void numberTextToDouble(TaskExprState& state) {
  uint8_t* scratch = state.scratch.get();
  // The result text is parsed and the double overwrites it at the start of the scratch buffer.
  const double v =
      convStrToDouble(reinterpret_cast<const char*>(scratch), state.resultLength, driverContext().decimalSeparator);
  std::memcpy(scratch, &v, 8);
  state.resultType = 'N';
  state.resultLength = 8;
}

}  // namespace

const uint8_t* exprEvaluate(TASKSTATE* task, const uint8_t* code, bool useMemoCache) {
  const uint8_t* result = exprExecute(task, code, useMemoCache);
  if (!result) return nullptr;
  TaskExprState& state = taskExprState(task);
  uint8_t* scratch = state.scratch.get();
  if (state.resultType == 'n') {
    numberTextToDouble(state);
  } else if (state.resultType == 'd') {
    double v;
    std::memcpy(&v, scratch, 8);
    // A context with area 0 and no memo cache is built only to carry the task's date settings for
    // julianToText.
    EvalContext context(task, state, 0, false);
    julianToText(context, v, reinterpret_cast<char*>(scratch));
    // The date text is 8 characters, so the terminator goes to byte 8.
    scratch[8] = 0;
    state.resultType = 'D';
    state.resultLength = 8;
  }
  return scratch;
}

const uint8_t* exprEvaluateKey(TASKSTATE* task, const uint8_t* code, bool useMemoCache) {
  TaskExprState& state = taskExprState(task);
  // The flag is cleared after the run, whether it succeeded or failed.
  state.keyEvaluation = true;
  const uint8_t* result = exprExecute(task, code, useMemoCache);
  state.keyEvaluation = false;
  if (!result) return nullptr;
  uint8_t* scratch = state.scratch.get();
  if (state.resultType == 'n') {
    numberTextToDouble(state);
  } else if (state.resultType == 'D') {
    double v = 0;
    // An all-blank date text gives julian 0 without calling the converter.
    if (!allBlank(scratch, state.resultLength))
      convDateToJulian(std::string_view(reinterpret_cast<const char*>(scratch), 8), v, dateSettingsOf(task));
    std::memcpy(scratch, &v, 8);
    scratch[8] = 0;
    state.resultType = 'd';
    state.resultLength = 8;
  }
  return scratch;
}

char exprResultType(const TASKSTATE* task) { return task ? taskExprState(task).resultType : 0; }
int exprResultLength(const TASKSTATE* task) { return task ? taskExprState(task).resultLength : 0; }

bool evaluateToValue(TASKSTATE* task, const uint8_t* code, ExprValue& out) {
  const uint8_t* result = exprEvaluate(task, code);
  if (!result) return false;
  const TaskExprState& state = taskExprState(task);
  out = ExprValue{};
  out.type = state.resultType;
  // exprEvaluate has already turned 'n' into 'N' and 'd' into 'D', so every other type is copied
  // as text bytes.
  switch (out.type) {
    case 'N': std::memcpy(&out.number, result, 8); break;
    case 'L': {
      int32_t v;
      std::memcpy(&v, result, 4);
      out.logical = v != 0;
      break;
    }
    default: out.text.assign(reinterpret_cast<const char*>(result), size_t(state.resultLength));
  }
  return true;
}

uint16_t valueTypeOfResult(char typeLetter) {
  switch (typeLetter) {
    case 'C': case 'D': case 'n': return MXE_VT_STRING;
    case 'L': return MXE_VT_LOGICAL;
    case 'N': case 'd': return MXE_VT_DOUBLE;
    default: return 0;
  }
}

const ExprError& lastExprError(const TASKSTATE* task) { return taskExprState(task).lastError; }
void clearExprError(const TASKSTATE* task) { taskExprState(task).lastError = ExprError{}; }
ExprSettings& exprSettings(const TASKSTATE* task) { return taskExprState(task).settings; }

// A width of zero or less on the task, or no task, gives STR a width of 10.
int16_t defaultStrWidth(const TASKSTATE* task) { return task && task->strWidth > 0 ? task->strWidth : 10; }
// Decimals of zero or less, or no task, give 0.
int16_t defaultStrDecimals(const TASKSTATE* task) { return task && task->strDecimals > 0 ? task->strDecimals : 0; }

void startTrimmedBlankCount(const TASKSTATE* task) {
  TaskExprState& state = taskExprState(task);
  // Counting starts from 0 each time. TRIM and RTRIM add to trimmedBlanks only while this flag is
  // on.
  state.countingTrimmedBlanks = true;
  state.trimmedBlanks = 0;
}

int32_t stopTrimmedBlankCount(const TASKSTATE* task) {
  TaskExprState& state = taskExprState(task);
  // The count is read as the flag drops, so it covers only the evaluations since the start call.
  state.countingTrimmedBlanks = false;
  return state.trimmedBlanks;
}

uint16_t qkeyvalOrder(const TASKSTATE* task) { return taskExprState(task).qkeyvalOrder; }

}  // namespace mxe::driver::expr
