#include "nzr_index_format.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "area/dbf_header.h"
#include "area/table_area.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "core/index/index_error.h"
#include "core/index/page_file.h"
#include "core/index/resident_page_file.h"
#include "expr/expr.h"
#include "file/dbf_file.h"
#include "file/file_names.h"
#include "locks/lock_scheme.h"
#include "locks/table_locks.h"
#include "navigation/navigation.h"
#include "nzr/index/nzr_index_file.h"
#include "nzr/index/nzr_index_lock.h"
#include "nzr/index/nzr_layout.h"
#include "nzr/index/nzr_tag.h"
#include "nzr_tag_fill.h"
#include "orders/index_layer.h"
#include "orders/key_collection.h"
#include "orders/order_list.h"
#include "os/file.h"
#include "records/record_position.h"

namespace mxe::nzr {

using driver::DbfOrder;
using driver::TableArea;

namespace {

constexpr int32_t kErrIndexFormat = 800;
constexpr int32_t kErrExclusiveNeeded = 750;
constexpr int32_t kErrOrderClose = 4300;
constexpr int32_t kErrKeyZeroLength = 5050;
constexpr int32_t kErrTooManyTags = 5200;  // "Order keys in block exceeded": page 0 holds 63 tags
constexpr int32_t kErrExpression = 6800;
constexpr int32_t kErrNotLogical = 7800;
constexpr std::string_view kExtension = ".NZR";

struct BagState;

struct OrderState final : driver::OrderFormatState {
  std::shared_ptr<BagState> bag;
  std::unique_ptr<NzrTag> tag;
  DbfOrder* owner = nullptr;
};

// One open index file and the orders of its tags.
struct BagState {
  std::string path;
  os::File handle;
  std::unique_ptr<index::PageFile> pages;
  std::unique_ptr<NzrIndexFile> file;
  TableArea* table = nullptr;
  bool structural = false;
  bool nzrNamed = false;
  bool lockingNeeded = false;  // the table is shared: others change the file too
  bool readOnly = false;       // a reader: it takes the lock byte as a read lock
  uint32_t timeout = 1;
  int lockDepth = 0;
  bool wroteUnderLock = false;
  bool keepOpen = false;  // a tag is being replaced: the file outlives its last order
  std::vector<OrderState*> orders;

  void flushAll(bool release) {
    for (OrderState* o : orders)
      if (!o->tag->flush(release))
        throw index::IndexError(index::kFileWriteError, path + ": changed pages cannot be written");
    file->writeHeaderIfChanged();
  }
};

OrderState& stateOf(DbfOrder* order) { return static_cast<OrderState&>(*order->state); }

std::unique_ptr<index::PageFile> pageFileFor(os::File& handle, bool shared) {
  if (shared) return std::make_unique<index::OsPageFile>(handle);
  return std::make_unique<index::ResidentPageFile>(handle, kPageSize);
}

void reportIndexError(const index::IndexError& e) {
  driver::reportError(e.number(), e.detail().empty() ? nullptr : e.detail().c_str());
}

uint32_t lockTimeoutOf(WORKAREA* area) {
  const TASKSTATE* task = driver::taskOf(area);
  return task && task->lockTimeout ? task->lockTimeout : 1;
}

void takePosition(DbfOrder& order, NzrTag& tag) {
  order.currentRecord = int32_t(tag.positioned() ? tag.currentRecord() : 0);
  if (tag.positioned()) order.currentKey.assign(tag.currentKey().begin(), tag.currentKey().end());
}

std::string upperText(std::string_view text) { return driver::upperName(text); }

bool sameFile(const std::string& a, const std::string& b) { return driver::namesEqualIgnoringCase(a, b); }

// The extension of a bag name: the text after a "." among its last five characters.
std::string extensionOf(const std::string& name) {
  const size_t from = name.size() > 5 ? name.size() - 5 : 0;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < from || name.find('/', dot) != std::string::npos) return {};
  return upperText(name.substr(dot));
}

bool isNzrExtension(const std::string& extension) { return extension.size() >= 4 && extension.compare(0, 4, ".NZR") == 0; }

std::string productionPath(const TableArea& table) { return driver::companionFile(table.fileName, kExtension); }

// Where a bag name points: the table's folder when it names none.
std::string inTableFolder(const TableArea& table, const std::string& name) {
  if (std::filesystem::path(name).has_parent_path()) return name;
  return (std::filesystem::path(table.fileName).parent_path() / name).string();
}

bool isStructuralPath(const TableArea& table, const std::string& path) {
  return sameFile(driver::fioStripExtension(path), driver::fioStripExtension(table.fileName)) &&
         isNzrExtension(extensionOf(path));
}

std::shared_ptr<BagState> bagOfPath(TableArea& table, const std::string& path) {
  for (auto& slot : table.orders)
    if (slot && sameFile(stateOf(slot.get()).bag->path, path)) return stateOf(slot.get()).bag;
  return nullptr;
}

// ---- the index lock ------------------------------------------------------

// The bag's index lock byte, taken once however deep the calls nest. When
// another process wrote the file meanwhile, every tag of the bag forgets
// what it cached and reads its header again.
int16_t lockBag(BagState& bag) {
  if (!bag.lockingNeeded) return 0;
  if (bag.lockDepth++ > 0) return 0;
  try {
    // Readers take the lock byte too (a read lock through their read-only
    // handle): a writer's half-written pages are never read.
    const IndexLockResult result = lockIndex(bag.handle, *bag.file, bag.timeout);
    if (result == IndexLockResult::TimedOut) {
      --bag.lockDepth;
      driver::reportCode(driver::kErrLock);
      return -1;
    }
    if (result == IndexLockResult::Changed) {
      for (OrderState* o : bag.orders) {
        o->tag->flush(true);
        o->tag->reloadHeader();
        o->owner->currentRecord = 0;
        o->owner->keyNumber = 0;
      }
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
    unlockIndex(bag.handle, *bag.file, bag.wroteUnderLock);
    bag.wroteUnderLock = false;
    return 0;
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return -1;
  }
}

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

// ---- opening -----------------------------------------------------------------

uint8_t fillFor(uint16_t keyType) {
  return keyType == driver::kKeyNumeric || keyType == driver::kKeyDate ? 0 : ' ';
}

// Makes the order of the tag in directory entry `entry`: compiles its
// expressions and learns its key type from the key's value. Null when the
// tag cannot be used (a damaged header or an expression that does not
// compile reports; a page without the tag signature fails quietly).
std::unique_ptr<DbfOrder> openTag(WORKAREA* area, TableArea& table, const std::shared_ptr<BagState>& bag,
                                  const DirectoryEntry& entry) {
  std::array<uint8_t, kPageSize> page{};
  if (entry.headerOffset < kPageSize || entry.headerOffset % kPageSize != 0 ||
      !bag->pages->readPage(entry.headerOffset, page) || (page[0] & kSignature) != kSignature)
    return nullptr;
  auto state = std::make_unique<OrderState>();
  auto order = std::make_unique<DbfOrder>();
  state->bag = bag;
  state->owner = order.get();
  auto tag = std::make_unique<NzrTag>(*bag->file, entry.headerOffset, ' ');
  const TagHeader& header = tag->header();
  order->name = upperText(entry.name);
  order->keyText = header.keyText;
  order->forText = header.forText;
  order->unique = header.unique != 0;
  order->descending = header.descending != 0;
  order->structural = bag->structural;
  order->bagPath = bag->path;
  order->flags = uint16_t((header.flags & (tag_flag::kCustom | tag_flag::kKeyText)) << 8);
  order->keyCode = driver::expr::exprCompileInArea(area, header.keyText);
  if (!order->keyCode) {
    driver::reportError(kErrExpression, order->name.c_str());
    return nullptr;
  }
  const driver::KeyProbe probe = driver::idxProbeKey(area, table, order->keyCode);
  if (!probe.ok) return nullptr;
  order->keyType = probe.keyType;
  order->keyLength = header.keyLength;
  order->fillByte = fillFor(probe.keyType);
  if (!header.forText.empty()) {
    order->forCode = driver::expr::exprCompileInArea(area, header.forText, true);
    if (!order->forCode) {
      driver::reportError(kErrExpression, order->name.c_str());
      return nullptr;
    }
  }
  state->tag = order->fillByte == ' ' ? std::move(tag) : std::make_unique<NzrTag>(*bag->file, entry.headerOffset, 0);
  bag->orders.push_back(state.get());
  order->state = std::move(state);
  return order;
}

std::shared_ptr<BagState> newBag(WORKAREA* area, TableArea& table, const std::string& path, bool structural,
                                 bool nzrNamed) {
  auto bag = std::make_shared<BagState>();
  bag->path = path;
  bag->table = &table;
  bag->structural = structural;
  bag->nzrNamed = nzrNamed;
  bag->lockingNeeded = table.shared;
  bag->readOnly = table.readOnly;
  bag->timeout = lockTimeoutOf(area);
  return bag;
}

// Opens an index file as a bag and appends the orders of its tags. Null
// after a report (1800 open, 800 format, 6800 expression); nothing of the bag
// stays then.
std::shared_ptr<BagState> openBag(WORKAREA* area, TableArea& table, const std::string& path, bool structural,
                                  bool nzrNamed) {
  auto bag = newBag(area, table, path, structural, nzrNamed);
  try {
    bag->handle = os::File::open(path, table.readOnly ? os::Access::ReadOnly : os::Access::ReadWrite,
                                 table.shared ? os::Share::DenyNone : os::Share::Exclusive);
  } catch (const os::OsError&) {
    driver::reportError(driver::kErrFileOpen, path.c_str());
    return nullptr;
  }
  bag->pages = pageFileFor(bag->handle, table.shared);
  std::vector<std::unique_ptr<DbfOrder>> loaded;
  try {
    bag->file = std::make_unique<NzrIndexFile>(*bag->pages);
    if (bag->file->pages().length() == 0) throw index::IndexError(kErrIndexFormat, path);
    BagLockGuard lock(*bag);
    if (!lock.held()) return nullptr;
    for (const DirectoryEntry& entry : bag->file->tags()) {
      auto order = openTag(area, table, bag, entry);
      if (!order) {
        bag->orders.clear();
        return nullptr;
      }
      loaded.push_back(std::move(order));
    }
  } catch (const index::IndexError& e) {
    bag->orders.clear();
    reportIndexError(e);
    return nullptr;
  }
  for (auto& order : loaded) driver::appendOrder(area, table, std::move(order));
  if (bag->structural) area->productionIndexOpen = 1;
  return bag;
}

// ---- creating ----------------------------------------------------------------

struct KeyShape {
  uint16_t type = driver::kKeyCharacter;
  uint16_t length = 0;
};

// The key's type and length from a probe of the expression; a trim that
// removed more blanks than the result holds counts them into the length.
std::optional<KeyShape> shapeOf(WORKAREA* area, TableArea& table, const uint8_t* code) {
  const driver::KeyProbe probe = driver::idxProbeKey(area, table, code);
  if (!probe.ok) return std::nullopt;
  int32_t length = probe.resultLength;
  if (probe.keyType == driver::kKeyCharacter && probe.trimmed > probe.resultLength) length += probe.trimmed;
  return KeyShape{probe.keyType, uint16_t(std::clamp<int32_t>(length, 0, int32_t(kMaxKeyLength)))};
}

// Where the new tag's pages go in its bag, and which slot it takes.
struct Placement {
  size_t slot = 0;
  uint32_t header = 0;
  bool replacing = false;  // a tag of that name was there
  bool restart = false;    // the file starts over: it held that tag alone
};

Placement placeTag(NzrIndexFile& file, const std::string& name, bool lockingNeeded) {
  Placement placement;
  const int found = file.findTag(name);
  if (found >= 0 && file.tags().size() == 1 && !lockingNeeded) {
    // Nothing else lives in the file: it starts over, the tag at the first place.
    placement = {0, kPageSize, true, true};
  } else if (found >= 0) {
    // Others may hold the tag open: its header stays where they look for it,
    // and its new tree goes after everything (the old pages are not reused).
    placement = {size_t(found), file.tags()[size_t(found)].headerOffset, true, false};
  } else {
    if (file.tags().size() >= file_header::kMaxTags)
      throw index::IndexError(kErrTooManyTags, file.name() + ": page 0 holds no more than 63 tags");
    placement = {file.tags().size(), file.endOffset(), false, false};
  }
  return placement;
}

// An empty tag of `order`: its header page at `header` and an empty root at
// `rootAt`. What a tag whose build failed is left as.
uint32_t writeEmptyTag(NzrIndexFile& file, uint32_t header, uint32_t rootAt, const DbfOrder& order,
                       uint32_t tableRecords) {
  const uint32_t root = buildTagFromKeys(file, rootAt, order, SavedKeys{order.keyLength, {}}, tableRecords);
  writeTagHeader(file, header, order, root);
  return root;
}

void markStructural(WORKAREA* area, TableArea& table) {
  area->productionIndexOpen = 1;
  driver::markStructuralIndex(table);
}

}  // namespace

// ---- Keys and positions ------------------------------------------------

int16_t NzrIndexFormat::findRecordKey(WORKAREA*, DbfOrder* order, int32_t recNo) {
  try {
    NzrTag& tag = *stateOf(order).tag;
    const bool found = recNo > 0 && tag.findRecordKey(uint32_t(recNo));
    takePosition(*order, tag);
    return found ? 0 : 1;
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 1;
  }
}

int32_t NzrIndexFormat::skipKeys(DbfOrder* order, int32_t count, int) {
  try {
    NzrTag& tag = *stateOf(order).tag;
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

int32_t NzrIndexFormat::seekKey(DbfOrder* order, const uint8_t* key, uint16_t keyLength, int mode, int32_t recNo) {
  try {
    NzrTag& tag = *stateOf(order).tag;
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

int16_t NzrIndexFormat::addKey(DbfOrder* order, const uint8_t* key, int32_t recNo) {
  try {
    OrderState& state = stateOf(order);
    const uint32_t records = uint32_t(std::max(driver::countRecords(*state.bag->table), recNo));
    state.tag->addKey({key, order->keyLength}, uint32_t(recNo), records);
    order->currentRecord = 0;
    return 0;
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 1;
  }
}

int16_t NzrIndexFormat::deleteKey(DbfOrder* order) {
  try {
    if (order->currentRecord == 0) return 1;
    OrderState& state = stateOf(order);
    const std::vector<uint8_t> key = order->currentKey;
    const bool done = state.tag->deleteKey(key, uint32_t(order->currentRecord),
                                           uint32_t(std::max(driver::countRecords(*state.bag->table), 0)));
    order->currentRecord = 0;
    return done ? 0 : 1;
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 1;
  }
}

int16_t NzrIndexFormat::indexLock(DbfOrder* order) { return lockBag(*stateOf(order).bag); }

int16_t NzrIndexFormat::indexUnlock(DbfOrder* order, bool wrote) { return unlockBag(*stateOf(order).bag, wrote); }

int32_t NzrIndexFormat::keyNumber(WORKAREA*, DbfOrder* order) {
  try {
    NzrTag& tag = *stateOf(order).tag;
    const uint32_t n = tag.keyNumber();
    // A descending order reads the tree backwards: it counts from the other end.
    if (n == 0 || !order->descending) return int32_t(n);
    return int32_t(tag.keyCount() - n + 1);
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 0;
  }
}

double NzrIndexFormat::relativePosition(WORKAREA*, DbfOrder* order) {
  try {
    return std::clamp(stateOf(order).tag->relativePosition(), 0.0, 1.0);
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 0.0;
  }
}

int32_t NzrIndexFormat::goRelative(WORKAREA*, DbfOrder* order, double position) {
  try {
    NzrTag& tag = *stateOf(order).tag;
    const uint32_t r = tag.goRelative(std::clamp(position, 0.0, 1.0));
    takePosition(*order, tag);
    return int32_t(r);
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    return 0;
  }
}

// ---- Orders --------------------------------------------------------------

int NzrIndexFormat::closeOrder(WORKAREA* area, uint16_t position) {
  TableArea* table = driver::tableOf(area);
  DbfOrder* order = table ? driver::orderInSlot(*table, position) : nullptr;
  if (!order) return 0;
  OrderState& state = stateOf(order);
  std::shared_ptr<BagState> bag = state.bag;
  int result = 1;
  try {
    if (!table->readOnly && !state.tag->flush(true)) result = 0;
  } catch (const index::IndexError& e) {
    reportIndexError(e);
    result = 0;
  }
  std::erase(bag->orders, &state);
  if (table->controllingOrder == order) table->controllingOrder = nullptr;
  table->orders[position - 1].reset();  // the slot stays, empty
  if (bag->orders.empty() && !bag->keepOpen) {
    try {
      // A bag nobody else changes keeps its header block in memory until now.
      if (!table->readOnly && !bag->lockingNeeded) bag->file->writeHeaderIfChanged();
      bag->handle.close();
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      result = 0;
    } catch (const os::OsError&) {
      driver::reportError(kErrOrderClose, bag->path.c_str());
      result = 0;
    }
  }
  driver::mirrorOrders(area, *table);
  return result;
}

int16_t NzrIndexFormat::orderListAdd(WORKAREA* area, DBORDERINFO* info) {
  TableArea* table = driver::tableOf(area);
  if (!table || !info) return 0;
  const char* name = info->value.type == MXE_VT_STRING ? static_cast<const char*>(info->value.data.ptr) : nullptr;
  std::string path;
  bool structural = false, nzrNamed = true;
  if (!name || !*name) {
    path = productionPath(*table);
    structural = true;
  } else if (isNzrExtension(extensionOf(name)) || extensionOf(name).empty()) {
    // A name without an extension is the file as named when there is one.
    const std::string asNamed = inTableFolder(*table, name);
    if (extensionOf(name).empty() && driver::fioFileExists(asNamed)) {
      path = asNamed;
      nzrNamed = false;
    } else {
      path = driver::fioExtensionInAnyCase(inTableFolder(*table, driver::fioDefaultExt(name, kExtension)));
      structural = isStructuralPath(*table, path);
    }
  } else {
    path = inTableFolder(*table, name);
    nzrNamed = false;
  }
  if (auto open = bagOfPath(*table, path)) {
    if (!open->nzrNamed && !open->orders.empty()) {
      info->result.data.i16 = int16_t(open->orders.front()->owner->orderNumber);
      driver::setControllingSlot(area, *table, driver::slotOf(*table, open->orders.front()->owner));
    }
    return 1;
  }
  const size_t before = table->orders.size();
  if (!openBag(area, *table, path, structural, nzrNamed)) {
    info->result.data.i16 = -1;
    return 0;
  }
  if (table->orders.size() > before) info->result.data.i16 = int16_t(before + 1);
  return 1;
}

bool NzrIndexFormat::openProductionIndex(WORKAREA* area) {
  TableArea* table = driver::tableOf(area);
  if (!table) return false;
  if (!driver::fioFileExists(productionPath(*table))) return true;
  DBORDERINFO info{};
  return orderListAdd(area, &info) != 0;
}

int16_t NzrIndexFormat::orderCreate(WORKAREA* area, DBORDERCREATEINFO* info) {
  TableArea* table = driver::tableOf(area);
  if (!table || !info) return 0;
  const char* keyText = static_cast<const char*>(info->expression.data.ptr);
  if (!keyText || !*keyText) {
    driver::reportError(kErrExpression, "");
    return 0;
  }
  if (table->controllingOrder) driver::setControllingSlot(area, *table, 0);
  std::string path;
  bool structural = false;
  if (!info->bagName || !*info->bagName) {
    path = productionPath(*table);
    structural = true;
  } else {
    path = driver::fioExtensionInAnyCase(inTableFolder(*table, driver::fioDefaultExt(info->bagName, kExtension)));
    structural = isStructuralPath(*table, path);
  }
  const bool nzrNamed = isNzrExtension(extensionOf(path));
  if (structural && table->shared) {
    // Other users hold the table open under the lock layout without it.
    driver::reportCode(kErrExclusiveNeeded);
    return 0;
  }
  const std::string tagName = upperText(std::string(info->tagName && *info->tagName ? info->tagName : "")
                                            .substr(0, kMaxTagName));
  if (tagName.empty()) {
    driver::reportError(kErrExpression, keyText);
    return 0;
  }

  // Compile and probe before any file is touched.
  auto order = std::make_unique<DbfOrder>();
  order->keyCode = driver::expr::exprCompileInArea(area, keyText);
  if (!order->keyCode) {
    driver::reportError(kErrExpression, keyText);
    return 0;
  }
  const auto shape = shapeOf(area, *table, order->keyCode);
  if (!shape) return 0;
  if (shape->length == 0) {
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
  order->keyType = shape->type;
  order->keyLength = shape->length;
  order->fillByte = fillFor(shape->type);
  order->keyText = upperText(keyText);
  order->name = tagName;
  order->unique = info->flags & 1;
  order->descending = info->condition && info->condition->descending;
  if (info->flags & 2) order->flags |= driver::kOrderCustom;
  if (order->keyText.rfind("ZRCHAR(", 0) == 0) order->flags |= driver::kOrderCustomKeyText;
  order->structural = structural;
  order->bagPath = path;

  // Others must not change the table while its keys are collected.
  if (nzrNamed && driver::dbfFileLock(area, *table, true) != 0) return 0;
  struct UnlockAll {
    WORKAREA* area;
    bool held;
    ~UnlockAll() {
      if (held) driver::driverProfile().lockScheme->unlock(area, -1);
    }
  } unlockAll{area, nzrNamed && table->shared};

  std::shared_ptr<BagState> bag = bagOfPath(*table, path);
  bool created = false;
  uint16_t slot = 0;
  bool intoGap = false;
  const uint32_t records = uint32_t(std::max(driver::countRecords(*table), 0));
  try {
    if (!bag && driver::fioFileExists(path)) {
      const size_t before = table->orders.size();
      if (!openBag(area, *table, path, structural, nzrNamed)) return 0;
      if (table->orders.size() > before) bag = bagOfPath(*table, path);
      if (!bag) {
        // A file without tags: it is taken over as it is.
        bag = newBag(area, *table, path, structural, nzrNamed);
        bag->handle = os::File::open(path, os::Access::ReadWrite,
                                     table->shared ? os::Share::DenyNone : os::Share::Exclusive);
        bag->pages = pageFileFor(bag->handle, table->shared);
        bag->file = std::make_unique<NzrIndexFile>(*bag->pages);
        if (bag->file->pages().length() == 0) bag->file->create();
      }
    }
    if (!bag) {
      bag = newBag(area, *table, path, structural, nzrNamed);
      bag->handle = os::File::open(path, os::Access::ReadWrite,
                                   table->shared ? os::Share::DenyNone : os::Share::Exclusive,
                                   os::Disposition::CreateOrTruncate);
      created = true;
      bag->pages = pageFileFor(bag->handle, table->shared);
      bag->file = std::make_unique<NzrIndexFile>(*bag->pages);
      bag->file->create();
    }
    for (OrderState* o : bag->orders) slot = std::max(slot, driver::slotOf(*table, o->owner));
    if (slot) ++slot;
    {
      BagLockGuard lock(*bag);
      if (!lock.held()) return 0;
      if (bag->lockingNeeded) bag->file->reloadDirectory();
      const Placement placement = placeTag(*bag->file, tagName, bag->lockingNeeded);
      // A tag of that name is replaced: its order keeps its slot.
      if (DbfOrder* old = driver::findOrderByName(*table, tagName); old && stateOf(old).bag == bag) {
        slot = driver::slotOf(*table, old);
        intoGap = true;
        bag->keepOpen = true;
        closeOrder(area, slot);
        bag->keepOpen = false;
      }
      NzrIndexFile& file = *bag->file;
      if (placement.restart) {
        file.setFreeHead(kNoPage);
        file.setEndOffset(kPageSize);
      }
      const uint32_t firstPage = placement.header == file.endOffset() || placement.restart
                                     ? placement.header + kPageSize
                                     : file.endOffset();
      lock.markWritten();
      uint32_t root = 0;
      try {
        root = buildTagFromTable(area, *table, file, firstPage, *order);
      } catch (const index::IndexError&) {
        // A tag that was there stays a valid tag, empty; a new one is not entered.
        if (placement.replacing) {
          const uint32_t emptyRoot = writeEmptyTag(file, placement.header, firstPage, *order, records);
          file.setEndOffset(std::max(file.endOffset(), emptyRoot + uint32_t(kPageSize)));
          file.setFreeHead(kNoPage);
          file.writeDirectory();
        }
        throw;
      }
      writeTagHeader(file, placement.header, *order, root);
      file.setTag(placement.slot, tagName, placement.header);
      file.setEndOffset(root + kPageSize);
      file.setFreeHead(kNoPage);
      file.writeDirectory();
      if (placement.restart) file.pages().setLength(root + kPageSize);
    }
    auto state = std::make_unique<OrderState>();
    state->bag = bag;
    state->owner = order.get();
    state->tag = std::make_unique<NzrTag>(*bag->file, bag->file->tags()[size_t(bag->file->findTag(tagName))].headerOffset,
                                          order->fillByte);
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
    if (created && bag && bag->orders.empty()) {
      bag->handle.close();
      driver::fioDeleteFile(path);
    }
    return 0;
  }
  if (structural) markStructural(area, *table);
  slot = driver::placeOrder(area, *table, std::move(order), slot, intoGap);
  driver::setControllingSlot(area, *table, slot);
  info->result.data.i16 = int16_t(slot);
  driver::goFirst(area, *table);
  return 1;
}

int16_t NzrIndexFormat::orderListRebuild(WORKAREA* area) {
  TableArea* table = driver::tableOf(area);
  if (!table) return 0;
  if (table->shared) {
    driver::reportCode(kErrExclusiveNeeded);
    return 0;
  }
  std::vector<std::shared_ptr<BagState>> bags;
  for (auto& slot : table->orders)
    if (slot && std::find(bags.begin(), bags.end(), stateOf(slot.get()).bag) == bags.end())
      bags.push_back(stateOf(slot.get()).bag);
  const uint32_t records = uint32_t(std::max(driver::countRecords(*table), 0));
  int16_t result = 1;
  for (const std::shared_ptr<BagState>& bag : bags) {
    std::vector<DbfOrder*> orders;
    for (auto& slot : table->orders)
      if (slot && stateOf(slot.get()).bag == bag) orders.push_back(slot.get());
    // Keys the program gave cannot be collected again: a foreign bag of such
    // tags is left as it is.
    const bool customTags = std::any_of(orders.begin(), orders.end(), [](DbfOrder* o) { return o->custom(); });
    if (!bag->nzrNamed && customTags) continue;
    try {
      bag->flushAll(true);
      NzrIndexFile& file = *bag->file;
      file.setFreeHead(kNoPage);
      uint32_t header = kPageSize;
      bool failed = false;
      for (size_t i = 0; i < orders.size(); ++i) {
        DbfOrder& order = *orders[i];
        if (order.hasScope()) {
          order.topScope.reset();
          order.bottomScope.reset();
        }
        uint32_t root = 0;
        if (!failed) {
          try {
            // A custom tag collects no key: it comes back empty, still custom.
            root = buildTagFromTable(area, *table, file, header + kPageSize, order);
            writeTagHeader(file, header, order, root);
          } catch (const index::IndexError& e) {
            reportIndexError(e);
            failed = true;
            result = 0;
          }
        }
        // After a failure every tag left is written empty: none may point at
        // pages that now belong to another.
        if (failed) root = writeEmptyTag(file, header, header + kPageSize, order, records);
        const int at = file.findTag(order.name);
        file.setTag(at >= 0 ? size_t(at) : i, order.name, header);
        file.setEndOffset(root + kPageSize);
        stateOf(&order).tag = std::make_unique<NzrTag>(file, header, order.fillByte);
        order.currentRecord = 0;
        header = root + kPageSize;
      }
      file.writeDirectory();
      file.pages().setLength(file.endOffset());
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      result = 0;
    }
  }
  return result;
}

}  // namespace mxe::nzr
