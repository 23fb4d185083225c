/*
 * Implements the test host. The constructor resets the driver's shared state, fills the
 * COREFUNCTABLE with the free callbacks below and hands it to LoadFuncTable; the destructor closes
 * opened areas and undoes that state. The callbacks are plain functions, so they reach the host
 * through the static ExprHost::current, which the constructor sets, and only one host answers them
 * at a time. createTable builds tables through the driver's own entry points in a private
 * temporary folder, and createFixture lays out the shared fixture rows. evaluate runs one
 * expression with its error cleared first, and runPython feeds oracle scripts to an external
 * interpreter.
 */
#include "expr_test_host.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "frame/exports.h"
#include "os/code_page.h"

namespace mxe::expr_test {

ExprHost* ExprHost::current = nullptr;

namespace {

TASKSTATE* taskState() { return &ExprHost::current->task(); }

// Reported errors are kept in order on the current host, and a null text is stored as an empty
// string.
void reportError(int32_t number, const char* text) {
  ExprHost::current->errors.push_back({number, text ? text : ""});
}
void reportCode(int32_t number) { reportError(number, nullptr); }
// A zero size is raised to one byte so a request for nothing still yields a distinct block; calloc
// also zeroes the memory.
void* allocate(uint32_t size) { return std::calloc(1, size ? size : 1); }
void* reallocate(void* block, uint32_t size) { return std::realloc(block, size); }
void release(void* block) { std::free(block); }
int openProductionIndex(int) { return 0; }

int16_t areaOfAlias(const char* alias) {
  TASKSTATE& task = ExprHost::current->task();
  // Slots run from 1 to MXE_MAX_AREAS inclusive, the range createTable fills. The first open area
  // whose alias matches without regard to case wins, and 0 means no match.
  for (int n = 1; n <= MXE_MAX_AREAS; ++n) {
    const WORKAREA* area = task.areas[n].area;
    if (area && os::equalsIgnoringCase(area->alias, alias)) return int16_t(n);
  }
  return 0;
}

int16_t compareKeys(const uint8_t* a, const uint8_t* b, int16_t length, int, int, TASKSTATE*) {
  // Only the first length bytes are compared, and the sign is folded to -1, 0 or 1, so a zero or
  // negative length counts as equal. The two int arguments and the task are ignored.
  const int r = length > 0 ? std::memcmp(a, b, size_t(length)) : 0;
  return int16_t(r < 0 ? -1 : (r > 0 ? 1 : 0));
}

// The descending form the engine uses: each byte b becomes 256 - b.
const char* descendText(void*, const char* text) {
  // The result lives in one static string, so the returned pointer is valid only until the next
  // call. A zero byte stays zero; byte 65 becomes 191, and byte 1 becomes 255.
  static std::string turned;
  turned = text;
  for (char& c : turned) c = char(c == 0 ? 0 : 256 - uint8_t(c));
  return turned.c_str();
}

// Field facts of the current area, as the engine hands them to a driver that
// does not read the area itself.
const driver::DbfField* currentField(const char* name) {
  // Only the current area is searched. An area without table facts or a null name gives null, and
  // names match without regard to case.
  TASKSTATE& task = ExprHost::current->task();
  const driver::TableArea* table = driver::tableOf(task.areas[task.currentArea].area);
  if (!table || !name) return nullptr;
  for (const auto& f : table->fields)
    if (os::equalsIgnoringCase(f.name, name)) return &f;
  return nullptr;
}

const char* fieldTypeText(const char* name) {
  // The static buffer has the same lifetime as descendText's, and an unknown field yields an empty
  // text rather than null.
  static std::string type;
  const driver::DbfField* f = currentField(name);
  type = f ? std::string(1, f->type) : "";
  return type.c_str();
}
// An unknown field answers width 0 and decimals 0.
int16_t fieldWidth(const char* name) { return currentField(name) ? int16_t(currentField(name)->length) : 0; }
int16_t fieldDecimals(const char* name) { return currentField(name) ? int16_t(currentField(name)->decimals) : 0; }
int16_t fieldCount() {
  TASKSTATE& task = ExprHost::current->task();
  const driver::TableArea* table = driver::tableOf(task.areas[task.currentArea].area);
  return table ? int16_t(table->fields.size()) : 0;
}
uint8_t* fieldData(const char* name) {
  TASKSTATE& task = ExprHost::current->task();
  driver::TableArea* table = driver::tableOf(task.areas[task.currentArea].area);
  const driver::DbfField* f = currentField(name);
  // Points into the area's current record buffer at the field's offset, so the bytes change when
  // the record pointer moves.
  return table && f ? table->record + f->offset : nullptr;
}
int16_t fieldLogical(const char* name) {
  const uint8_t* data = fieldData(name);
  // Only T, t, Y and y count as true; a blank value, F or an unknown field gives 0.
  return data && (*data == 'T' || *data == 't' || *data == 'Y' || *data == 'y') ? 1 : 0;
}
const char* fieldNameByRef(int32_t ref) {
  TASKSTATE& task = ExprHost::current->task();
  // The low 16 bits hold the 1-based field number and the high 16 bits the area number, where 0
  // means the current area. For example, 0x00020003 is field 3 of area 2. Field 0 or a number past
  // the count answers an empty text.
  const uint16_t number = uint16_t(ref & 0xFFFF), areaNumber = uint16_t(uint32_t(ref) >> 16);
  const driver::TableArea* table = driver::tableOf(task.areas[areaNumber ? areaNumber : task.currentArea].area);
  return table && number >= 1 && number <= table->fields.size() ? table->fields[number - 1].name : "";
}

// Every memo read answers the host's memo string whatever the field and record, so tests set memo
// before evaluating.
const char* memoText(const char*, int) { return ExprHost::current->memo.c_str(); }

void childForce(DBRELINFO* relation) {
  // Without a handler set, forcing a child does nothing.
  if (ExprHost::current->onChildForce) ExprHost::current->onChildForce(relation);
}

}  // namespace

// Resolves the running test binary through /proc, so files built next to it, such as the
// user-function library, can be found.
std::filesystem::path programFolder() { return std::filesystem::canonical("/proc/self/exe").parent_path(); }

ExprHost::ExprHost(const std::string& udfFolder) : task_(std::make_unique<TASKSTATE>()) {
  std::memset(task_.get(), 0, sizeof(TASKSTATE));
  // The date picture fixes how DTOC and CTOD write and read dates, and the oracle script expects
  // day.month.year texts to match it.
  std::strcpy(task_->datePicture, "DD.MM.CCYY");
  task_->lockTimeout = 1;
  task_->taskId = 1;
  // This is set before any driver call, so callbacks made during LoadFuncTable already find this
  // host.
  current = this;
  std::string pattern = (std::filesystem::temp_directory_path() / "mxeexprXXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  folder_ = pattern;
  // Driver-wide state and expression state kept for this task are dropped before the callbacks are
  // installed, so state left by an earlier host cannot carry over.
  driver::resetDriverContextForTesting();
  expr::forgetTask(task_.get());
  core_.taskState = taskState;
  core_.reportError = reportError;
  core_.reportCode = reportCode;
  core_.allocate = allocate;
  core_.reallocate = reallocate;
  core_.release = release;
  core_.openProductionIndex = openProductionIndex;
  core_.areaOfAlias = areaOfAlias;
  core_.compareKeys = compareKeys;
  core_.descendText = descendText;
  core_.fieldTypeText = fieldTypeText;
  core_.fieldWidth = fieldWidth;
  core_.fieldDecimals = fieldDecimals;
  core_.fieldCount = fieldCount;
  core_.fieldData = fieldData;
  core_.fieldLogical = fieldLogical;
  core_.fieldNameByRef = fieldNameByRef;
  core_.memoText = memoText;
  core_.childForce = childForce;
  table_ = GetFuncTable();
  // User functions named in the folder's file are loaded here; an empty udfFolder loads none.
  LoadFuncTable(&core_, udfFolder.c_str());
}

ExprHost::~ExprHost() {
  // Only areas the driver actually opened are closed. The same resets as in the constructor
  // follow, and errors while removing the folder are ignored.
  for (auto& area : areas_)
    if (area->driverArea) table_->dbfClose(area.get());
  expr::forgetTask(task_.get());
  driver::resetDriverContextForTesting();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
  // A newer host may already have replaced current, so it is cleared only while it still points
  // here.
  if (current == this) current = nullptr;
}

bool ExprHost::reported(int32_t number) const {
  for (const auto& e : errors)
    if (e.number == number) return true;
  return false;
}

WORKAREA* ExprHost::createTable(const std::string& name, const std::string& alias, const std::vector<Field>& fields,
                                const std::vector<std::string>& records, uint16_t kind) {
  // Takes the lowest free slot from 1 upward; slot 0 is never used.
  uint16_t number = 1;
  while (task_->areas[number].area) ++number;
  auto owned = std::make_unique<WORKAREA>();
  WORKAREA* area = owned.get();
  std::memset(area, 0, sizeof(WORKAREA));
  area->task = task_.get();
  area->areaNumber = number;
  // Each area gets its own result value owned by the host, and the unique_ptr keeps its address
  // stable as more areas are added.
  results_.push_back(std::make_unique<VALUE>());
  area->result = results_.back().get();
  // The slot and the ownership are recorded before any driver call, so an area that fails to build
  // stays registered and owned by the host.
  task_->areas[number] = AREAENTRY{kind, area};
  task_->currentArea = number;
  areas_.push_back(std::move(owned));
  const std::string path = (folder_ / name).string();
  DBOPENINFO info{number, path.c_str(), alias.c_str(), 0, 0};
  // The driver's order is new, field extent, each field, then create, followed by one append and
  // one record put per record.
  if (!table_->dbfNew(area, &info) || !table_->dbfSetFieldExtent(area, int16_t(fields.size()))) return nullptr;
  for (const Field& f : fields) {
    DBFIELDINFO fi{f.name.c_str(), 0, uint16_t(uint8_t(f.letter)), f.length, f.decimals};
    if (table_->dbfAddField(area, &fi) != 0) return nullptr;
  }
  if (!table_->dbfCreate(area)) return nullptr;
  for (const std::string& record : records) {
    if (table_->dbfAppend(area, 0) != 0) return nullptr;
    // A copy is made because dbfPutRec takes a non-const pointer. Each record must be a whole
    // image: one deletion-mark byte, then the fields at their widths.
    std::string image = record;
    if (!table_->dbfPutRec(area, reinterpret_cast<uint8_t*>(image.data()))) return nullptr;
  }
  // Positions on record 1 so the field callbacks read real data.
  if (!records.empty()) go(area, 1);
  return area;
}

WORKAREA* ExprHost::createFixture(uint16_t kind) {
  auto left = [](std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
  };
  // left pads or cuts a text to the width, while right pads on the left and expects the text to
  // fit. For example, right("123.45", 8) gives "  123.45".
  auto right = [](const std::string& s, size_t width) { return std::string(width - s.size(), ' ') + s; };
  auto record = [&](char mark, const std::string& name, const std::string& city, const std::string& amount,
                    const std::string& qty, const std::string& born, char active) {
    // Each image is 1 + 10 + 8 + 8 + 5 + 8 + 1 = 41 bytes, matching the field widths below. The
    // rows hold full values, an all-blank row, negatives with a leap day, and a deleted row marked
    // '*' whose logical is stored as Y.
    return std::string(1, mark) + left(name, 10) + left(city, 8) + right(amount, 8) + right(qty, 5) + left(born, 8) +
           active;
  };
  return createTable("fixture.dbf", "FIX",
                     {{"NAME", 'C', 10, 0}, {"CITY", 'C', 8, 0}, {"AMOUNT", 'N', 8, 2}, {"QTY", 'N', 5, 0},
                      {"BORN", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}},
                     {
                         record(' ', "Miller", "Berlin", "123.45", "42", "19900517", 'T'),
                         record(' ', "", "", "", "", "", ' '),
                         record(' ', "abc xyz", "K\xf6ln", "-0.50", "-7", "20000229", 'F'),
                         record('*', "Zed", "Paris", "1.00", "1", "00010101", 'Y'),
                     },
                     kind);
}

void ExprHost::go(WORKAREA* area, uint32_t record) { table_->dbfGo(area, record); }

Outcome evaluate(TASKSTATE& task, const std::string& text) {
  Outcome outcome;
  // Clearing first makes error reflect only this compile and evaluation. A failed compile and a
  // failed evaluation both leave type 0.
  expr::clearExprError(&task);
  uint8_t* code = expr::exprCompile(&task, text);
  if (code) {
    if (!expr::evaluateToValue(&task, code, outcome.value)) outcome.value.type = 0;
    expr::releaseCodeBlock(code);
  }
  outcome.error = expr::lastExprError(&task).number;
  if (!code) outcome.value.type = 0;
  return outcome;
}

std::string runPython(const std::string& script) {
  // The script goes through a file made by mkstemp, and standard output is read through popen
  // until end of stream. Standard error is not captured, so a failing script shows up as too few
  // or malformed lines. If popen fails the result is empty, and the file is removed afterwards.
  char path[] = "/tmp/mxeexprpyXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  if (write(fd, script.data(), script.size()) != ssize_t(script.size())) throw std::runtime_error("write");
  close(fd);
  const std::string command = std::string("/usr/bin/python3 ") + path;
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer;
  size_t n;
  while (pipe && (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  if (pipe) pclose(pipe);
  std::remove(path);
  return out;
}

}  // namespace mxe::expr_test
