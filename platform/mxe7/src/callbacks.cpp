#include "callbacks.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "driver_loader.h"
#include "engine.h"
#include "errors.h"
#include "structure.h"

namespace mxe7 {
namespace {

// Every callback is entered from driver code: nothing may escape.
template <class R, class F>
R guardedCallback(R neutral, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    reportFailure(nullptr, 4000, {});
  } catch (const std::exception& e) {
    reportFailure(nullptr, 8000, e.what());
  } catch (...) {
    reportFailure(nullptr, 8000, "unknown failure");
  }
  return neutral;
}

const char* findChar(const char* text, int ch) {
  return text == nullptr ? nullptr : std::strchr(text, ch);
}

// Byte order: the key is a big number; raising adds one at its last byte,
// lowering takes it away again, so lowering a raised key restores it.
void keyRaise(uint8_t* key, int16_t length, int, TASKSTATE*) {
  for (int i = length - 1; i >= 0; --i) {
    if (key[i] != 0xFF) {
      ++key[i];
      return;
    }
    key[i] = 0x00;
  }
}

void keyLower(uint8_t* key, int16_t length, int, TASKSTATE*) {
  for (int i = length - 1; i >= 0; --i) {
    if (key[i] != 0x00) {
      --key[i];
      return;
    }
    key[i] = 0xFF;
  }
}

int16_t compareKeys(const uint8_t* a, const uint8_t* b, int16_t length, int, int, TASKSTATE*) {
  if (length <= 0) return 0;
  int result = std::memcmp(a, b, static_cast<size_t>(length));
  return static_cast<int16_t>(result < 0 ? -1 : (result > 0 ? 1 : 0));
}

void* allocate(uint32_t size) {
  // A clear after malloc rather than calloc: glibc serves small malloc
  // requests from the thread's cache, calloc never, and the drivers ask for
  // a code block with every compile. The compiler would fold the two back
  // into calloc; the empty barrier between them keeps them apart.
  const size_t bytes = size == 0 ? 1 : size;
  void* block = std::malloc(bytes);
  if (block == nullptr) return nullptr;
  asm volatile("" : : "r"(block) : "memory");
  std::memset(block, 0, bytes);
  return block;
}
void* reallocate(void* block, uint32_t size) { return std::realloc(block, size == 0 ? 1 : size); }
void release(void* block) { std::free(block); }

// Field facts of the current area, by name.
const FieldInfo* currentField(const char* name) {
  Engine& e = engine();
  HostArea* host = e.openArea(e.task.currentArea);
  if (host == nullptr || name == nullptr) return nullptr;
  int number = fieldNumber(*host, name);
  return number > 0 ? &host->fields[number - 1] : nullptr;
}

const char* fieldTypeText(const char* name) {
  return guardedCallback<const char*>("", [&]() -> const char* {
    const FieldInfo* field = currentField(name);
    if (field == nullptr) return "";
    return engine().keepText(std::string(1, field->type));
  });
}

int16_t fieldCount() {
  Engine& e = engine();
  HostArea* host = e.openArea(e.task.currentArea);
  return host == nullptr ? 0 : static_cast<int16_t>(host->fields.size());
}

int16_t fieldWidth(const char* name) {
  const FieldInfo* field = currentField(name);
  return field == nullptr ? 0 : static_cast<int16_t>(field->width);
}

int16_t fieldDecimals(const char* name) {
  const FieldInfo* field = currentField(name);
  return field == nullptr ? 0 : static_cast<int16_t>(field->decimals);
}

void getRecord(uint8_t* buffer) {
  guardedCallback<int>(0, [&] {
    Engine& e = engine();
    HostArea* host = e.openArea(e.task.currentArea);
    if (host == nullptr || buffer == nullptr) return 0;
    if (!readRecordImage(*host)) return 0;
    std::memcpy(buffer, host->record.data(), host->recordLength);
    return 0;
  });
}

uint8_t* fieldData(const char* name) {
  return guardedCallback<uint8_t*>(nullptr, [&]() -> uint8_t* {
    Engine& e = engine();
    HostArea* host = e.openArea(e.task.currentArea);
    if (host == nullptr || name == nullptr) return nullptr;
    int number = fieldNumber(*host, name);
    if (number <= 0 || !readRecordImage(*host)) return nullptr;
    return host->record.data() + host->fields[number - 1].offset;
  });
}

// The memo text of a field of the current record, for expressions that read
// memo fields; the empty text when there is none.
const char* memoText(const char* name, int) {
  return guardedCallback<const char*>("", [&]() -> const char* {
    Engine& e = engine();
    HostArea* host = e.openArea(e.task.currentArea);
    if (host == nullptr || name == nullptr) return "";
    const int number = fieldNumber(*host, name);
    if (number <= 0 || host->fields[size_t(number - 1)].type != 'M') return "";
    VALUE value{};
    value.type = MXE_VT_MEMO;
    host->driver->table->dbfGetValue(host->area, uint16_t(number), &value, 0);
    auto* block = static_cast<char*>(value.data.ptr);
    if (block == nullptr) return "";
    const char* kept = e.keepText({block, size_t(value.memoLength > 0 ? value.memoLength : 0)});
    std::free(block);
    return kept;
  });
}

// A field's value as its own driver reads it, for a driver that reads a
// field of an area the other driver serves.
uint16_t fieldValue(const char* name, VALUE* value) {
  return guardedCallback<uint16_t>(0, [&]() -> uint16_t {
    Engine& e = engine();
    HostArea* host = e.openArea(e.task.currentArea);
    if (host == nullptr || name == nullptr || value == nullptr) return 0;
    const int number = fieldNumber(*host, name);
    if (number <= 0) return 0;
    return host->driver->table->dbfGetValue(host->area, uint16_t(number), value, 0);
  });
}

// The number of a field named in an expression; names never begin with a digit.
int16_t fieldNumberOf(const char* name) {
  return guardedCallback<int16_t>(0, [&]() -> int16_t {
    Engine& e = engine();
    HostArea* host = e.openArea(e.task.currentArea);
    if (host == nullptr || name == nullptr || (*name >= '0' && *name <= '9')) return 0;
    return static_cast<int16_t>(fieldNumber(*host, name));
  });
}

int16_t fieldLogical(const char* name) {
  uint8_t* data = fieldData(name);
  if (data == nullptr) return 0;
  return (*data == 'T' || *data == 't' || *data == 'Y' || *data == 'y') ? 1 : 0;
}

const char* fieldNameByRef(int32_t fieldRef) {
  return guardedCallback<const char*>("", [&]() -> const char* {
    Engine& e = engine();
    int areaNumber = (fieldRef >> 16) & 0xFFFF;
    HostArea* host = e.openArea(areaNumber != 0 ? areaNumber : e.task.currentArea);
    int number = fieldRef & 0xFFFF;
    if (host == nullptr || number < 1 || number > static_cast<int>(host->fields.size())) return "";
    return host->fields[number - 1].name.c_str();
  });
}

// The filter builder's actions on the current area are the entry points'.
int setAreaFilter(const char* text) { return zr_SetFilter(text); }
int32_t countRecords() { return zr_Count(); }
int16_t rateExpression(const char* expression) { return zr_QueryTest(expression); }

TASKSTATE* taskState() { return &engine().task; }

int16_t areaOfAlias(const char* alias) {
  return guardedCallback<int16_t>(0, [&] {
    return alias == nullptr ? int16_t{0} : engine().areaOfAlias(alias);
  });
}

void reportErrorCallback(int32_t number, const char* text) {
  guardedCallback<int>(0, [&] {
    reportError(number, text != nullptr ? text : "");
    return 0;
  });
}

void reportCode(int32_t number) { reportErrorCallback(number, nullptr); }

// The descending form of a character key: each byte c becomes 256 - c, so
// that byte order runs the other way; 0 stays 0 and keeps ending the text.
const char* descendText(void*, const char* text) {
  return guardedCallback<const char*>("", [&]() -> const char* {
    if (text == nullptr) return "";
    std::string result(text);
    for (char& c : result) {
      auto byte = static_cast<uint8_t>(c);
      c = static_cast<char>(byte == 0 ? 0 : 256 - byte);
    }
    return engine().keepText(result);
  });
}

const char* resourceText(int32_t number) {
  const char* text = messageText(number);
  return text != nullptr ? text : "";
}

// Services the engine does not offer yet: queries and the production index
// through the host answer "no" and do nothing.
const char* orderKeyText() { return ""; }
const char* orderNameText() { return ""; }
int openProductionIndex(int) { return 0; }
int16_t queryLevel() { return 0; }
int setQueryText(const char*) { return 0; }

// Relations: the parent's driver keeps the relation; the child's driver is
// told when it starts, ends or must follow its parent, and asks the parent's
// driver (through here) for the value to position by.
int16_t numberOfWorkArea(const WORKAREA* area) {
  Engine& e = engine();
  if (area == nullptr) return 0;
  for (int n = 1; n <= MXE_MAX_AREAS; ++n) {
    if (e.openArea(n) != nullptr && e.areas[n].area == area) return static_cast<int16_t>(n);
  }
  return 0;
}

template <class F>
void onRelationArea(const WORKAREA* area, F&& body) {
  guardedCallback<int>(0, [&] {
    const int16_t number = numberOfWorkArea(area);
    if (number == 0) return 0;
    HostArea& host = engine().areas[number];
    AreaScope scope(number);
    body(*host.driver->table, host.area);
    return 0;
  });
}

void childStart(DBRELINFO* relation) {
  if (relation == nullptr) return;
  onRelationArea(relation->child, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) { d.dbfChildStart(a, relation); });
}

void childEnd(DBRELINFO* relation) {
  if (relation == nullptr) return;
  onRelationArea(relation->child, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) { d.dbfChildEnd(a, relation); });
}

void childSync(DBRELINFO* relation) {
  if (relation == nullptr) return;
  onRelationArea(relation->child, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) { d.dbfChildSync(a, relation); });
}

// While the child's driver positions the child, the relation is pending in it
// and the parent's driver puts the relation's value into the parent's result
// cell. Called otherwise (a child's entry point found the relation pending
// and took it off), the relation is pending again and the child's driver
// positions the child.
void childForce(DBRELINFO* relation) {
  if (relation == nullptr) return;
  const int16_t child = numberOfWorkArea(relation->child);
  if (child != 0 && relation->child->pendingRelation != relation) {
    onRelationArea(relation->child, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) {
      a->pendingRelation = relation;
      d.dbfForceRel(a);
    });
    return;
  }
  onRelationArea(relation->parent, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) { d.dbfRelEval(a, relation); });
}

const COREFUNCTABLE kCore = {
    .findChar = findChar,
    .keyRaise = keyRaise,
    .keyLower = keyLower,
    .compareKeys = compareKeys,
    .allocate = allocate,
    .reallocate = reallocate,
    .fieldTypeText = fieldTypeText,
    .getRecord = getRecord,
    .fieldData = fieldData,
    .setAreaFilter = setAreaFilter,
    .fieldNameByRef = fieldNameByRef,
    .orderKeyText = orderKeyText,
    .orderNameText = orderNameText,
    .countRecords = countRecords,
    .fieldLogical = fieldLogical,
    .openProductionIndex = openProductionIndex,
    .rateExpression = rateExpression,
    .queryLevel = queryLevel,
    .taskState = taskState,
    .fieldValue = fieldValue,
    .fieldCount = fieldCount,
    .fieldDecimals = fieldDecimals,
    .fieldWidth = fieldWidth,
    .areaOfAlias = areaOfAlias,
    .reportError = reportErrorCallback,
    .childEnd = childEnd,
    .childStart = childStart,
    .childSync = childSync,
    .childForce = childForce,
    .release = release,
    .setQueryText = setQueryText,
    .fieldNumber = fieldNumberOf,
    .reportCode = reportCode,
    .memoText = memoText,
    .descendText = descendText,
    .resourceText = resourceText,
};

}  // namespace

const COREFUNCTABLE* coreFunctionTable() { return &kCore; }

}  // namespace mxe7
