#include "cdx_index_format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <array>
#include <string>
#include <vector>

#include "area/dbf_header.h"
#include "area/table_area.h"
#include "base/driver_context.h"
#include "base/errors.h"
#include "cdx/index/cdx_bag.h"
#include "cdx/index/cdx_index_file.h"
#include "cdx/index/cdx_index_lock.h"
#include "cdx/index/cdx_tag.h"
#include "cdx_tag_fill.h"
#include "core/index/index_error.h"
#include "core/index/page_file.h"
#include "core/index/resident_page_file.h"
#include "expr/expr.h"
#include "file/dbf_file.h"
#include "file/file_names.h"
#include "navigation/navigation.h"
#include "orders/index_layer.h"
#include "orders/key_collection.h"
#include "orders/order_list.h"
#include "os/endian.h"
#include "os/file.h"

namespace mxe::cdx {

using driver::DbfOrder;
using driver::TableArea;

namespace {

constexpr int32_t kErrIndexFormat = 800;
constexpr int32_t kErrExclusiveNeeded = 750;
constexpr int32_t kErrExpression = 6800;
constexpr int32_t kErrKeyZeroLength = 5050;
constexpr int32_t kErrOrderClose = 4300;
constexpr uint16_t kMaxKeyLength = 240;

struct BagState;

struct OrderState final : driver::OrderFormatState {
  std::shared_ptr<BagState> bag;
  std::unique_ptr<CdxTag> tag;
  DbfOrder* owner = nullptr;
};

// One open index file and the orders of its tags.
struct BagState {
  std::string path;
  os::File handle;
  std::unique_ptr<index::PageFile> pages;
  std::unique_ptr<CdxIndexFile> file;
  std::unique_ptr<CdxBag> directory;  // compound files only
  bool structural = false;
  bool lockingNeeded = false;  // the table is shared: others change the file too
  bool readOnly = false;       // a reader: it takes the lock byte as a read lock
  uint32_t timeout = 1;
  int lockDepth = 0;
  bool wroteUnderLock = false;
  bool heldByFileLock = false;  // one level of the lock belongs to the table's file lock
  bool keepOpen = false;  // a tag is being replaced: the file outlives its last order
  std::vector<OrderState*> orders;

  bool compound() const { return directory != nullptr; }
  void flushAll(bool release) {
    for (OrderState* o : orders) o->tag->flush(release);
    if (directory) directory->flush(release);
    pages->flush();
  }
};

// Pages stay in memory; those of a shared table only while the file's
// change counter shows no other writer (see lockBag). Nobody else reads the
// file of an exclusive table: its written pages may wait in memory and go
// to disk together when its orders close.
std::unique_ptr<index::PageFile> pageFileFor(os::File& handle, bool shared) {
  return std::make_unique<index::ResidentPageFile>(handle, kPageSize, !shared);
}

// Writes what the bag's file holds back of its written pages. Throws IndexError(2500).
void writeHeldPages(BagState& bag) {
  if (!bag.pages->flush()) throw index::IndexError(index::kFileWriteError, bag.path);
}

OrderState& stateOf(DbfOrder* order) { return static_cast<OrderState&>(*order->state); }

void takePosition(DbfOrder& order, CdxTag& tag) {
  order.currentRecord = int32_t(tag.positioned() ? tag.currentRecord() : 0);
  if (tag.positioned()) order.currentKey.assign(tag.currentKey().begin(), tag.currentKey().end());
}

void reportIndexError(const index::IndexError& e) { driver::reportError(e.number(), e.detail().c_str()); }

uint32_t lockTimeoutOf(WORKAREA* area) {
  const TASKSTATE* task = driver::taskOf(area);
  return task && task->lockTimeout ? task->lockTimeout : 1;
}

bool sameFile(const std::string& a, const std::string& b) { return driver::namesEqualIgnoringCase(a, b); }

// The bag's index lock byte, taken once however deep the calls nest. One wait
// bounded by the task's lock time-out; a lock that cannot be taken at all
// ends the wait at once. When another process changed the file meanwhile,
// every tag of the bag forgets what it cached and reads its root again.
// `wait`: up to the lock time-out, then 1700; otherwise one attempt, unreported.
int16_t lockBag(BagState& bag, bool wait = true) {
  if (!bag.lockingNeeded) return 0;
  if (bag.lockDepth++ > 0) return 0;
  try {
    // Readers take the lock byte too (a read lock through their read-only
    // handle): a writer's half-written pages are never read.
    const IndexLockResult result = lockIndex(bag.handle, *bag.file, true, wait ? bag.timeout : 0);
    if (result == IndexLockResult::TimedOut) {
      --bag.lockDepth;
      if (wait) driver::reportCode(driver::kErrLock);
      return -1;
    }
    if (result == IndexLockResult::Changed) {
      bag.pages->dropResident();
      for (OrderState* o : bag.orders) {
        o->tag->flush(true);
        o->tag->unposition();
        o->tag->reloadRoot();
        o->owner->currentRecord = 0;
        o->owner->keyNumber = 0;
      }
      if (bag.directory) bag.directory->flush(true);
    }
    bag.wroteUnderLock = false;
    return 0;
  } catch (const index::IndexError& e) {
    --bag.lockDepth;
    reportIndexError(e);
    return -1;
  } catch (const os::OsError& e) {
    --bag.lockDepth;
    driver::reportOsError(e);
    return -1;
  }
}

int16_t unlockBag(BagState& bag, bool wrote) {
  if (!bag.lockingNeeded || bag.lockDepth == 0) return 0;
  bag.wroteUnderLock = bag.wroteUnderLock || wrote;
  if (--bag.lockDepth > 0) return 0;
  try {
    if (bag.wroteUnderLock) bag.flushAll(false);
    unlockIndex(bag.handle, *bag.file, true, bag.wroteUnderLock);
    bag.wroteUnderLock = false;
    return 0;
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return -1;
  }
}

// Holds a bag's index lock for a scope, also while its orders are closed and
// made anew.
class BagLockGuard {
 public:
  explicit BagLockGuard(BagState& bag) : bag_(bag), held_(lockBag(bag) == 0) {}
  ~BagLockGuard() {
    if (held_) unlockBag(bag_, wrote_);
  }
  BagLockGuard(const BagLockGuard&) = delete;
  BagLockGuard& operator=(const BagLockGuard&) = delete;
  bool held() const { return held_; }
  void markWritten() { wrote_ = true; }

 private:
  BagState& bag_;
  bool held_;
  bool wrote_ = false;
};

// The probe of a key expression on a record of "0" characters: its type
// and length (a right-trim counts the blanks it removes).
struct KeyProbe {
  uint16_t keyType = driver::kKeyCharacter;
  uint16_t keyLength = 0;
  bool ok = false;
};

KeyProbe probeKey(WORKAREA* area, TableArea& table, const uint8_t* code) {
  const driver::KeyProbe probe = driver::idxProbeKey(area, table, code);
  int32_t length = probe.resultLength;
  if (probe.keyType == driver::kKeyCharacter && probe.trimmed > 0) length += probe.trimmed;
  return {probe.keyType, uint16_t(std::clamp<int32_t>(length, 0, kMaxKeyLength)), probe.ok};
}

std::string upperText(std::string_view text) { return driver::upperName(text); }

// A single-tag file's tag is named after the file, extension included.
std::string fileNameOf(const std::string& path) {
  return upperText(std::filesystem::path(path).filename().string().substr(0, 12));
}

// Makes an order of the tag at `headerOffset`: compiles its expressions and
// learns its key type. Null after a report.
std::unique_ptr<DbfOrder> loadOrder(WORKAREA* area, TableArea& table, const std::shared_ptr<BagState>& bag,
                                    uint32_t headerOffset, const std::string& name) {
  auto order = std::make_unique<DbfOrder>();
  auto state = std::make_unique<OrderState>();
  state->bag = bag;
  state->owner = order.get();
  CdxTag probeTag(*bag->file, headerOffset, ' ');
  const TagHeader& header = probeTag.header();
  order->keyText = header.keyText;
  order->forText = header.forText;
  order->name = upperText(name.substr(0, 12));
  order->unique = header.unique();
  order->descending = header.descending;
  order->structural = bag->structural;
  order->bagPath = bag->path;
  if (header.options & tag_option::kCustom)
    order->flags = (header.options & tag_option::kCustomKeyText) && header.keyText.rfind("ZRCHAR(", 0) == 0
                       ? driver::kOrderCustomKeyText
                       : driver::kOrderCustom;
  order->keyCode = driver::expr::exprCompileInArea(area, header.keyText);
  if (!order->keyCode) {
    driver::reportError(kErrExpression, order->name.c_str());
    return nullptr;
  }
  if (!header.forText.empty()) {
    order->forCode = driver::expr::exprCompileInArea(area, header.forText, true);
    if (!order->forCode) {
      driver::reportError(kErrExpression, order->name.c_str());
      return nullptr;
    }
  }
  const KeyProbe probe = probeKey(area, table, order->keyCode);
  if (!probe.ok) return nullptr;
  // Numbers, dates and logical values have keys of one length only; a tag
  // that says otherwise would have keys encoded past its own key buffers.
  if (probe.keyType != driver::kKeyCharacter && header.keyLength != probe.keyLength) {
    const std::string detail = bag->path + ": tag " + order->name + " has key length " +
                               std::to_string(header.keyLength) + " for keys of " + std::to_string(probe.keyLength);
    driver::reportError(kErrIndexFormat, detail.c_str());
    return nullptr;
  }
  order->keyType = probe.keyType;
  order->keyLength = header.keyLength;
  order->fillByte = (probe.keyType == driver::kKeyNumeric || probe.keyType == driver::kKeyDate) ? 0 : ' ';
  state->tag = std::make_unique<CdxTag>(*bag->file, headerOffset, order->fillByte);
  bag->orders.push_back(state.get());
  order->state = std::move(state);
  return order;
}

// Opens an index file as a bag. Null after a report (1800 open, 800 format).
std::shared_ptr<BagState> openBag(WORKAREA* area, TableArea& table, const std::string& path, bool structural) {
  auto bag = std::make_shared<BagState>();
  bag->path = path;
  bag->structural = structural;
  bag->lockingNeeded = table.shared;
  bag->readOnly = table.readOnly;
  bag->timeout = lockTimeoutOf(area);
  try {
    bag->handle = os::File::open(path, table.readOnly ? os::Access::ReadOnly : os::Access::ReadWrite,
                                 table.shared ? os::Share::DenyNone : os::Share::Exclusive);
  } catch (const os::OsError&) {
    driver::reportError(driver::kErrFileOpen, path.c_str());
    return nullptr;
  }
  bag->pages = pageFileFor(bag->handle, table.shared);
  bag->file = std::make_unique<CdxIndexFile>(*bag->pages);
  if (bag->file->endOfFile() == 0) throw index::IndexError(kErrIndexFormat, path);
  if (isCompoundFile(*bag->file)) bag->directory = std::make_unique<CdxBag>(*bag->file);
  return bag;
}

// Appends the orders of every tag of `bag`; false after a report.
bool addBagOrders(WORKAREA* area, TableArea& table, const std::shared_ptr<BagState>& bag) {
  std::vector<std::unique_ptr<DbfOrder>> loaded;
  if (bag->compound()) {
    for (const TagEntry& entry : bag->directory->tags()) {
      auto order = loadOrder(area, table, bag, entry.headerOffset, entry.name);
      if (!order) return false;
      loaded.push_back(std::move(order));
    }
  } else {
    auto order = loadOrder(area, table, bag, 0, fileNameOf(bag->path));
    if (!order) return false;
    loaded.push_back(std::move(order));
  }
  for (auto& order : loaded) driver::appendOrder(area, table, std::move(order));
  if (bag->structural) area->productionIndexOpen = 1;
  return true;
}

std::shared_ptr<BagState> bagOfPath(TableArea& table, const std::string& path) {
  for (auto& slot : table.orders)
    if (slot && sameFile(stateOf(slot.get()).bag->path, path)) return stateOf(slot.get()).bag;
  return nullptr;
}

std::string productionPath(const TableArea& table) { return driver::companionFile(table.fileName, ".CDX"); }

// Where a bag name points: the table's folder when it names none.
std::string bagPathFor(const TableArea& table, std::string name, std::string_view defaultExt) {
  name = driver::fioDefaultExt(name, defaultExt);
  if (!std::filesystem::path(name).has_parent_path())
    name = (std::filesystem::path(table.fileName).parent_path() / name).string();
  return driver::fioExtensionInAnyCase(name);
}

bool isStructuralPath(const TableArea& table, const std::string& path) {
  return sameFile(driver::fioStripExtension(path), driver::fioStripExtension(table.fileName)) &&
         sameFile(std::filesystem::path(path).extension().string(), ".CDX");
}

// What a tag's header holds for `order`, on a table of `records` records.
TagDefinition definitionOf(const DbfOrder& order, uint32_t records) {
  TagDefinition definition;
  definition.keyLength = order.keyLength;
  definition.keyText = order.keyText;
  definition.forText = order.forText;
  definition.unique = order.unique;
  definition.descending = order.descending;
  definition.maxRecord = records;
  if (order.flags & driver::kOrderCustomKeyText) {
    definition.customOptions = tag_option::kCustom | tag_option::kCustomKeyText;
  } else if (order.custom()) {
    definition.customOptions = tag_option::kCustom;
  }
  return definition;
}

}  // namespace

// ---- Keys and positions ------------------------------------------------

int16_t CdxIndexFormat::findRecordKey(WORKAREA*, DbfOrder* order, int32_t recNo) {
  try {
    CdxTag& tag = *stateOf(order).tag;
    const bool found = tag.findRecordKey(uint32_t(recNo));
    takePosition(*order, tag);
    return found ? 0 : 1;
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 1;
  }
}

int32_t CdxIndexFormat::skipKeys(DbfOrder* order, int32_t count, int) {
  try {
    CdxTag& tag = *stateOf(order).tag;
    if (!tag.positioned()) {
      order->currentRecord = 0;
      return 0;
    }
    const uint32_t r = tag.skip(count);
    takePosition(*order, tag);
    return int32_t(r);
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    order->currentRecord = 0;
    return 0;
  }
}

int32_t CdxIndexFormat::seekKey(DbfOrder* order, const uint8_t* key, uint16_t keyLength, int mode, int32_t recNo) {
  try {
    CdxTag& tag = *stateOf(order).tag;
    uint32_t r = 0;
    if (mode == driver::kSeekFirst) {
      r = tag.goTop();
    } else if (mode == driver::kSeekLast) {
      r = tag.goBottom();
    } else if (mode == driver::kSeekExact && recNo > 0) {
      r = tag.seekRecord({key, keyLength}, uint32_t(recNo)) ? uint32_t(recNo) : 0;
    } else {
      const SeekResult result = tag.seek({key, keyLength}, mode == driver::kSeekSoft);
      takePosition(*order, tag);
      if (result == SeekResult::NotFound) order->currentRecord = 0;
      return result == SeekResult::Found ? order->currentRecord : 0;
    }
    takePosition(*order, tag);
    if (r == 0) order->currentRecord = 0;
    return int32_t(r);
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    order->currentRecord = 0;
    return 0;
  }
}

int16_t CdxIndexFormat::addKey(DbfOrder* order, const uint8_t* key, int32_t recNo) {
  try {
    stateOf(order).tag->addKey({key, order->keyLength}, uint32_t(recNo));
    order->currentRecord = 0;
    return 0;
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 1;
  }
}

int16_t CdxIndexFormat::deleteKey(DbfOrder* order) {
  try {
    if (order->currentRecord == 0) return 1;
    const std::vector<uint8_t> key = order->currentKey;
    const bool done = stateOf(order).tag->deleteKey(key, uint32_t(order->currentRecord));
    order->currentRecord = 0;
    return done ? 0 : 1;
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 1;
  }
}

// ---- Index lock ----------------------------------------------------------

int16_t CdxIndexFormat::indexLock(DbfOrder* order) { return lockBag(*stateOf(order).bag); }

int16_t CdxIndexFormat::indexLockIfFree(DbfOrder* order) { return lockBag(*stateOf(order).bag, false); }

int16_t CdxIndexFormat::indexUnlock(DbfOrder* order, bool wrote) { return unlockBag(*stateOf(order).bag, wrote); }

namespace {

// The area's index files, each once, in the order of their first order.
std::vector<std::shared_ptr<BagState>> bagsOf(TableArea& table) {
  std::vector<std::shared_ptr<BagState>> bags;
  for (auto& slot : table.orders)
    if (slot && std::find(bags.begin(), bags.end(), stateOf(slot.get()).bag) == bags.end())
      bags.push_back(stateOf(slot.get()).bag);
  return bags;
}

// Writes a bag's changed pages and forgets every page and position, so that
// its tags are read again from the file.
void dropCachedPages(BagState& bag) {
  bag.flushAll(true);
  bag.pages->dropResident();
  for (OrderState* o : bag.orders) {
    o->tag->unposition();
    o->tag->reloadRoot();
    o->owner->currentRecord = 0;
    o->owner->keyNumber = 0;
  }
}

}  // namespace

int16_t CdxIndexFormat::holdIndexLocks(WORKAREA* area, bool dropPages) {
  TableArea* table = driver::tableOf(area);
  if (!table) return 0;
  std::vector<BagState*> taken;
  auto giveBack = [&] {
    for (BagState* bag : taken) {
      bag->heldByFileLock = false;
      unlockBag(*bag, false);
    }
    return int16_t(-1);
  };
  for (const std::shared_ptr<BagState>& bag : bagsOf(*table)) {
    if (bag->heldByFileLock) continue;
    if (lockBag(*bag) != 0) return giveBack();
    bag->heldByFileLock = true;
    taken.push_back(bag.get());
    if (!dropPages) continue;
    try {
      dropCachedPages(*bag);
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      return giveBack();
    }
  }
  return 0;
}

void CdxIndexFormat::releaseHeldIndexLocks(WORKAREA* area) {
  TableArea* table = driver::tableOf(area);
  if (!table) return;
  for (const std::shared_ptr<BagState>& bag : bagsOf(*table)) {
    if (!bag->heldByFileLock) continue;
    bag->heldByFileLock = false;
    unlockBag(*bag, false);
  }
}

int CdxIndexFormat::fileHandle(DbfOrder* order) { return order ? stateOf(order).bag->handle.descriptor() : 0; }

// ---- Orders --------------------------------------------------------------

int CdxIndexFormat::closeOrder(WORKAREA* area, uint16_t position) {
  TableArea* table = driver::tableOf(area);
  DbfOrder* order = table ? driver::orderInSlot(*table, position) : nullptr;
  if (!order) return 0;
  OrderState& state = stateOf(order);
  std::shared_ptr<BagState> bag = state.bag;
  int result = 1;
  try {
    if (!table->readOnly && !state.tag->flush(true)) result = 0;
    if (bag->directory && !table->readOnly) bag->directory->flush(false);
    if (!table->readOnly && !bag->pages->flush()) {
      driver::reportError(index::kFileWriteError, bag->path.c_str());
      result = 0;
    }
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    result = 0;
  }
  std::erase(bag->orders, &state);
  if (table->controllingOrder == order) table->controllingOrder = nullptr;
  table->orders[position - 1].reset();  // the slot stays, empty
  if (bag->orders.empty() && !bag->keepOpen) {
    try {
      bag->handle.close();
    } catch (const os::OsError&) {
      driver::reportError(kErrOrderClose, bag->path.c_str());
      result = 0;
    }
  }
  driver::mirrorOrders(area, *table);
  return result;
}

int32_t CdxIndexFormat::keyNumber(WORKAREA*, DbfOrder* order) {
  try {
    return int32_t(stateOf(order).tag->keyNumber());
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 0;
  }
}

double CdxIndexFormat::relativePosition(WORKAREA*, DbfOrder* order) {
  try {
    // The tag measures in its own direction; 0..1 whatever it finds.
    return std::clamp(stateOf(order).tag->relativePosition(), 0.0, 1.0);
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 0.0;
  }
}

int32_t CdxIndexFormat::goRelative(WORKAREA*, DbfOrder* order, double position) {
  try {
    CdxTag& tag = *stateOf(order).tag;
    const uint32_t r = tag.goRelative(std::clamp(position, 0.0, 1.0));
    takePosition(*order, tag);
    return int32_t(r);
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 0;
  }
}

int16_t CdxIndexFormat::orderListAdd(WORKAREA* area, DBORDERINFO* info) {
  TableArea* table = driver::tableOf(area);
  if (!table || !info) return 0;
  const char* name = info->value.type == MXE_VT_STRING ? static_cast<const char*>(info->value.data.ptr) : nullptr;
  std::string path;
  bool structural = false;
  if (!name || !*name) {
    path = productionPath(*table);
    structural = true;
  } else {
    const std::string ext = upperText(std::filesystem::path(name).extension().string());
    path = bagPathFor(*table, name, ext.rfind(".IDX", 0) == 0 ? ".IDX" : ".CDX");
    // A name without an extension names its file as it stands.
    if (const std::string asNamed = bagPathFor(*table, name, "");
        ext.empty() && driver::fioFileExists(asNamed))
      path = asNamed;
    structural = isStructuralPath(*table, path);
  }
  if (auto open = bagOfPath(*table, path)) {
    if (!open->compound() && !open->orders.empty()) {
      info->result.data.i16 = int16_t(open->orders.front()->owner->orderNumber);
      driver::setControllingSlot(area, *table, driver::slotOf(*table, open->orders.front()->owner));
    }
    return 1;
  }
  try {
    auto bag = openBag(area, *table, path, structural);
    if (!bag) {
      info->result.data.i16 = -1;
      return 0;
    }
    const size_t before = table->orders.size();
    if (!addBagOrders(area, *table, bag)) {
      info->result.data.i16 = -1;
      return 0;
    }
    if (!bag->compound() && table->orders.size() > before) {
      driver::setControllingSlot(area, *table, uint16_t(table->orders.size()));
      info->result.data.i16 = int16_t(table->orders.size());
    } else if (table->orders.size() > before) {
      info->result.data.i16 = int16_t(before + 1);
    }
    return 1;
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    info->result.data.i16 = -1;
    return 0;
  }
}

bool CdxIndexFormat::openProductionIndex(WORKAREA* area) {
  TableArea* table = driver::tableOf(area);
  if (!table) return false;
  const std::string path = productionPath(*table);
  if (!driver::fioFileExists(path)) return true;
  DBORDERINFO info{};
  info.value.type = MXE_VT_STRING;
  std::string name = path;
  info.value.data.ptr = name.data();
  return orderListAdd(area, &info) != 0;
}

int16_t CdxIndexFormat::orderCreate(WORKAREA* area, DBORDERCREATEINFO* info) {
  TableArea* table = driver::tableOf(area);
  if (!table || !info) return 0;
  const char* keyText = static_cast<const char*>(info->expression.data.ptr);
  if (!keyText || !*keyText) {
    driver::reportError(kErrExpression, "");
    return 0;
  }
  const bool singleTag = !info->tagName || !*info->tagName;
  std::string path;
  bool structural = false;
  if (singleTag) {
    if (!info->bagName || !*info->bagName) return 0;
    path = bagPathFor(*table, info->bagName, ".IDX");
  } else if (!info->bagName || !*info->bagName) {
    path = productionPath(*table);
    structural = true;
  } else {
    path = bagPathFor(*table, info->bagName, ".CDX");
    structural = isStructuralPath(*table, path);
  }
  if (structural && table->shared) {
    // Other users hold the table open under the lock layout without it.
    driver::reportCode(kErrExclusiveNeeded);
    return 0;
  }
  const std::string tagName =
      singleTag ? fileNameOf(path) : upperText(std::string(info->tagName).substr(0, 10));

  // Compile and probe before any file is touched.
  auto order = std::make_unique<DbfOrder>();
  order->keyCode = driver::expr::exprCompileInArea(area, keyText);
  if (!order->keyCode) {
    driver::reportError(kErrExpression, keyText);
    return 0;
  }
  const KeyProbe probe = probeKey(area, *table, order->keyCode);
  if (!probe.ok) return 0;
  if (probe.keyLength == 0) {
    driver::reportError(kErrKeyZeroLength, path.c_str());
    return 0;
  }
  const char* forText = info->condition ? info->condition->forText : nullptr;
  if (forText && *forText) {
    order->forCode = driver::expr::exprCompileInArea(area, forText, true);
    if (!order->forCode) {
      driver::reportError(kErrExpression, forText);
      return 0;
    }
    order->forText = forText;
  }
  order->keyType = probe.keyType;
  order->keyLength = probe.keyLength;
  order->fillByte = (probe.keyType == driver::kKeyNumeric || probe.keyType == driver::kKeyDate) ? 0 : ' ';
  order->keyText = upperText(keyText);
  order->name = tagName;
  order->unique = info->flags & 1;
  order->descending = info->condition && info->condition->descending;
  // Keys only on request; a key of ZRCHAR() blanks takes the program's stored key texts.
  if (info->flags & 2)
    order->flags = order->keyText.rfind("ZRCHAR(", 0) == 0 ? driver::kOrderCustomKeyText : driver::kOrderCustom;
  order->structural = structural;
  order->bagPath = path;

  const TagDefinition definition = definitionOf(*order, uint32_t(driver::countRecords(*table)));

  // The table's only order of a single-tag file is replaced with its file.
  if (auto open = bagOfPath(*table, path); open && !open->compound()) {
    while (!open->orders.empty()) closeOrder(area, driver::slotOf(*table, open->orders.front()->owner));
  }
  std::shared_ptr<BagState> bag = bagOfPath(*table, path);
  bool created = false;
  uint16_t slot = 0;        // where the order goes: the replaced tag's slot, or behind its bag's orders
  bool intoGap = false;     // the slot is the replaced order's, left empty by closing it
  try {
    if (!bag && !singleTag && driver::fioFileExists(path)) {
      bag = openBag(area, *table, path, structural);
      if (!bag) return 0;
      if (!addBagOrders(area, *table, bag)) return 0;
    }
    if (!bag) {
      bag = std::make_shared<BagState>();
      bag->path = path;
      bag->structural = structural;
      bag->timeout = lockTimeoutOf(area);
      bag->handle = os::File::open(path, os::Access::ReadWrite,
                                   table->shared ? os::Share::DenyNone : os::Share::Exclusive,
                                   os::Disposition::CreateOrTruncate);
      created = true;
      bag->pages = pageFileFor(bag->handle, table->shared);
      bag->file = std::make_unique<CdxIndexFile>(*bag->pages);
      if (!singleTag) {
        CdxBag::createCompound(*bag->file);
        bag->directory = std::make_unique<CdxBag>(*bag->file);
      } else {
        // The header goes in before the index lock is taken: the lock reads it.
        createSingleTagFile(*bag->file, definition);
      }
    }
    // A new or rewritten bag of a shared table is changed by others too.
    bag->lockingNeeded = table->shared;
    for (OrderState* o : bag->orders) slot = std::max(slot, driver::slotOf(*table, o->owner));
    if (slot) ++slot;
    uint32_t header = 0;
    {
      BagLockGuard lock(*bag);
      if (!lock.held()) {
        if (created && bag->orders.empty()) {
          bag->handle.close();
          driver::fioDeleteFile(path);
        }
        return 0;
      }
      // Replacing a tag of that name: it keeps its slot, its old nodes stay unreferenced.
      if (DbfOrder* old = driver::findOrderByName(*table, tagName); old && stateOf(old).bag == bag) {
        slot = driver::slotOf(*table, old);
        intoGap = true;
        bag->keepOpen = true;
        closeOrder(area, slot);
        bag->keepOpen = false;
      }
      uint32_t firstNode = 0;
      if (bag->compound()) {
        const std::vector<TagEntry> tags = bag->directory->tags();
        const bool onlyTag = tags.size() == 1 && sameFile(tags.front().name, tagName);
        if (onlyTag && !bag->lockingNeeded) {
          // Nothing else lives in the file: it starts over, the tag at the first place.
          bag->directory->restart();
          header = bag->directory->addTag(tagName, definition);
          firstNode = header + 2 * kPageSize;
        } else if (bag->directory->findTag(tagName)) {
          // Others may hold the tag open: its header stays where they look for it.
          firstNode = uint32_t(bag->file->endOfFile());
          header = bag->directory->replaceTag(tagName, definition);
        } else {
          header = bag->directory->addTag(tagName, definition);
          firstNode = header + 2 * kPageSize;
        }
        bag->directory->flush(false);
      } else {
        if (!created) createSingleTagFile(*bag->file, definition);
        firstNode = 2 * kPageSize;
      }
      fillTagFromTable(area, *table, *bag->file, header, firstNode, *order);
      // A new tag is on disk when its build returns, whole.
      writeHeldPages(*bag);
      lock.markWritten();
    }
    auto state = std::make_unique<OrderState>();
    state->bag = bag;
    state->owner = order.get();
    state->tag = std::make_unique<CdxTag>(*bag->file, header, order->fillByte);
    bag->orders.push_back(state.get());
    order->state = std::move(state);
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    if (created && bag && bag->orders.empty()) {
      bag->handle.close();
      driver::fioDeleteFile(path);
    }
    return 0;
  } catch (const os::OsError& e) {
    driver::reportOsError(e);
    return 0;
  }
  if (structural) driver::markStructuralIndex(*table);
  if (structural) area->productionIndexOpen = 1;
  slot = driver::placeOrder(area, *table, std::move(order), slot, intoGap);
  driver::setControllingSlot(area, *table, slot);
  info->result.data.i16 = int16_t(slot);
  driver::goFirst(area, *table);
  return 1;
}

int16_t CdxIndexFormat::orderListRebuild(WORKAREA* area) {
  TableArea* table = driver::tableOf(area);
  if (!table) return 0;
  if (table->shared) {
    driver::reportCode(kErrExclusiveNeeded);
    return 0;
  }
  // Bags in the order of their first order, each order in slot order.
  const std::vector<std::shared_ptr<BagState>> bags = bagsOf(*table);
  const uint32_t records = uint32_t(driver::countRecords(*table));
  try {
    for (const std::shared_ptr<BagState>& bag : bags) {
      std::vector<DbfOrder*> orders;
      for (auto& slot : table->orders)
        if (slot && stateOf(slot.get()).bag == bag) orders.push_back(slot.get());
      bag->flushAll(true);
      if (!bag->compound()) {
        // A custom tag's keys came from the program one by one: the file stays as it is.
        DbfOrder& order = *orders.front();
        if (order.custom()) continue;
        bag->pages->setLength(0);
        bag->file->setEndOfFile(0);
        bag->file->restoreFreeChain({});
        createSingleTagFile(*bag->file, definitionOf(order, records));
        fillTagFromTable(area, *table, *bag->file, 0, 2 * kPageSize, order);
        writeHeldPages(*bag);
        stateOf(&order).tag = std::make_unique<CdxTag>(*bag->file, 0, order.fillByte);
        order.currentRecord = 0;
        continue;
      }
      // The file is written anew from its first tag place in slot order. A
      // custom tag collects no key: it comes back empty, still custom, for
      // the program to fill again.
      bag->directory->restart();
      for (size_t i = 0; i < orders.size(); ++i) {
        DbfOrder& order = *orders[i];
        const uint32_t header = bag->directory->addTag(order.name, definitionOf(order, records));
        fillTagFromTable(area, *table, *bag->file, header, header + 2 * kPageSize, order);
        stateOf(&order).tag = std::make_unique<CdxTag>(*bag->file, header, order.fillByte);
        order.currentRecord = 0;
      }
      bag->directory->flush(false);
      writeHeldPages(*bag);
    }
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 0;
  }
  return 1;
}

int16_t CdxIndexFormat::orderDelete(WORKAREA* area, const char* tagName) {
  TableArea* table = driver::tableOf(area);
  if (!table) return 0;
  DbfOrder* order = tagName && *tagName ? driver::findOrderByName(*table, tagName) : table->controllingOrder;
  if (!order || order->custom()) return 0;
  std::shared_ptr<BagState> bag = stateOf(order).bag;
  if (!bag->compound()) return 0;
  bool emptyNow = false;
  try {
    driver::IndexLockGuard lock(order);
    if (!lock.held()) return 0;
    if (!bag->directory->removeTag(order->name)) return 0;
    bag->directory->flush(false);
    writeHeldPages(*bag);
    lock.markWritten();
    emptyNow = bag->directory->empty();
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 0;
  }
  const std::string path = bag->path;
  const uint16_t slot = driver::slotOf(*table, order);
  const int result = closeOrder(area, slot);
  driver::removeSlot(area, *table, slot);
  table->controllingOrder = nullptr;
  if (driver::openOrderCount(*table) == 0) driver::clearOrders(area, *table);
  driver::mirrorOrders(area, *table);
  bag.reset();
  // The file goes only when no tag is left in it: tags that are not open
  // here are still someone's.
  if (emptyNow && !bagOfPath(*table, path)) driver::fioDeleteFile(path);
  return int16_t(result);
}

}  // namespace mxe::cdx
