#include "nzr_index_format.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "area/table_area.h"
#include "base/driver_profile.h"
#include "core/index/index_error.h"
#include "core/index/resident_page_file.h"
#include "file/file_names.h"
#include "format_adapters/order_making.h"
#include "locks/lock_scheme.h"
#include "locks/table_locks.h"
#include "nzr/index/nzr_index_lock.h"
#include "nzr/index/nzr_layout.h"
#include "nzr_tag_fill.h"
#include "orders/key_collection.h"
#include "orders/order_list.h"
#include "records/record_position.h"

namespace mxe::nzr {

using driver::DbfOrder;
using driver::TableArea;
using driver::kErrExclusiveNeeded;
using driver::reportIndexError;
using Bag = NzrFormat::Bag;

// ---- The format's part of the shared adapter --------------------------------

// Readers take the lock byte too (a read lock through their read-only handle).
driver::BagLockResult NzrFormat::lockFile(Bag& bag, uint32_t timeoutSeconds) {
  return driver::bagLockResultOf(lockIndex(bag.handle, *bag.file, timeoutSeconds));
}

void NzrFormat::unlockFile(Bag& bag, bool wrote) { unlockIndex(bag.handle, *bag.file, wrote); }

void NzrFormat::closingOrder(Bag& bag, bool lastOrder) {
  if (lastOrder && !bag.lockingNeeded) bag.file->writeHeaderIfChanged();
}

bool NzrFormat::addKey(Bag& bag, NzrTag& tag, std::span<const uint8_t> key, uint32_t record) {
  const uint32_t records = uint32_t(std::max(driver::countRecords(*bag.table), int32_t(record)));
  return tag.addKey(key, record, records);
}

bool NzrFormat::deleteKey(Bag& bag, NzrTag& tag, std::span<const uint8_t> key, uint32_t record) {
  return tag.deleteKey(key, record, uint32_t(std::max(driver::countRecords(*bag.table), 0)));
}

std::unique_ptr<index::PageFile> NzrFormat::pageFile(os::File& handle, bool shared) {
  if (shared) return std::make_unique<index::OsPageFile>(handle);
  return std::make_unique<index::ResidentPageFile>(handle, kPageSize);
}

namespace {

constexpr int32_t kErrTooManyTags = 5200;  // "Order keys in block exceeded": page 0 holds 63 tags
constexpr int32_t kErrTagNameRequired = 8100;  // "Tag name required"
constexpr std::string_view kExtension = ".NZR";

// The key length of a probed key expression: a trim that removed more
// blanks than the result holds counts them into the length.
uint16_t keyLengthOf(const driver::KeyProbe& probe) {
  int32_t length = probe.resultLength;
  if (probe.keyType == driver::kKeyCharacter && probe.trimmed > probe.resultLength) length += probe.trimmed;
  return uint16_t(std::clamp<int32_t>(length, 0, int32_t(kMaxKeyLength)));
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

bool isStructuralPath(const TableArea& table, const std::string& path) {
  return sameFile(driver::fioStripExtension(path), driver::fioStripExtension(table.fileName)) &&
         isNzrExtension(extensionOf(path));
}

// ---- opening -----------------------------------------------------------------

// Makes the order of the tag in directory entry `entry`: compiles its
// expressions and learns its key type from the key's value. Null when the
// tag cannot be used (a damaged header or an expression that does not
// compile reports; a page without the tag signature fails quietly).
std::unique_ptr<DbfOrder> openTag(WORKAREA* area, TableArea& table, const std::shared_ptr<Bag>& bag,
                                  const DirectoryEntry& entry) {
  std::array<uint8_t, kPageSize> page{};
  if (entry.headerOffset < kPageSize || entry.headerOffset % kPageSize != 0 ||
      !bag->pages->readPage(entry.headerOffset, page) || (page[0] & kSignature) != kSignature)
    return nullptr;
  auto order = std::make_unique<DbfOrder>();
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
  if (!driver::compileOrderExpressions(area, *order)) return nullptr;
  const driver::KeyProbe probe = driver::idxProbeKey(area, table, order->keyCode);
  if (!probe.ok) return nullptr;
  if (!driver::takeStoredKeyShape(*order, probe, header.keyLength, keyLengthOf(probe))) return nullptr;
  tag->setFillByte(order->fillByte);
  NzrIndexFormat::attachTag(*order, bag, std::move(tag));
  return order;
}

// Opens an index file as a bag and appends the orders of its tags. Null
// after a report (1800 open, 800 format, 6800 expression); nothing of the bag
// stays then.
std::shared_ptr<Bag> openBag(WORKAREA* area, TableArea& table, const std::string& path, bool structural,
                             bool nzrNamed) {
  auto bag = NzrIndexFormat::openBagFile(area, table, path, structural);
  if (!bag) return nullptr;
  bag->nzrNamed = nzrNamed;
  std::vector<std::unique_ptr<DbfOrder>> loaded;
  try {
    bag->file = std::make_unique<NzrIndexFile>(*bag->pages);
    if (bag->file->pages().length() == 0) throw index::IndexError(index::kIndexFormatError, path);
    NzrIndexFormat::BagLockGuard lock(*bag);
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

// Where the new tag's pages go in its bag, and which slot it takes.
struct Placement {
  size_t slot = 0;
  uint32_t header = 0;
  bool replacing = false;  // a tag of that name was there
};

// Where a tag goes into a file that others may hold open, or that holds
// other tags too.
Placement placeTag(NzrIndexFile& file, const std::string& name) {
  const int found = file.findTag(name);
  if (found >= 0) {
    // Others may hold the tag open: its header stays where they look for it,
    // and its new tree goes after everything (the old pages are not reused).
    return {size_t(found), file.tags()[size_t(found)].headerOffset, true};
  }
  if (file.tags().size() >= file_header::kMaxTags)
    throw index::IndexError(kErrTooManyTags, file.name() + ": page 0 holds no more than 63 tags");
  return {file.tags().size(), file.endOffset(), false};
}

// Runs `change`; when it throws, the directory and end offset are what page
// 0 holds again, not what the change had set before it failed.
template <class Change>
void keepingPageZero(NzrIndexFile& file, Change&& change) {
  try {
    change();
  } catch (...) {
    try {
      file.reloadDirectory();
    } catch (const index::IndexError&) {
    }
    throw;
  }
}

// Enters the new tag of `order` as `name` beside the other tags of the file
// of `bag` without copying them (NzrIndexFormat::addBesideTags): its header
// and tree go behind the file's pages, and page 0, which names the tags and
// holds the end offset, is written once they are on disk. Its header offset.
uint32_t addTagBeside(Bag& bag, const std::string& name, driver::SortedTableKeys& keys, DbfOrder& order) {
  NzrIndexFile& file = *bag.file;
  const uint32_t header = file.endOffset();
  // Room for leaves half full of keys of their whole length: more than the
  // build writes.
  const uint64_t perPage = std::max<uint64_t>(2, kPageSize / 2 / (order.keyLength + 8u));
  const uint64_t reach = header + (2 + 2 * keys.count() / perPage) * kPageSize;
  uint32_t root = 0;
  keepingPageZero(file, [&] {
    NzrIndexFormat::addBesideTags(
        bag, reach,
        [&] {
          root = buildTagFromTable(keys, file, header + kPageSize, order);
          writeTagHeader(file, header, order, root);
          return uint64_t(0);
        },
        [&] {
          file.setTag(file.tags().size(), name, header);
          file.setEndOffset(root + kPageSize);
          file.writeDirectory();
        });
  });
  return header;
}

// True when `name` is the only tag of `file`.
bool onlyTagOf(const NzrIndexFile& file, const std::string& name) {
  return file.tags().size() == 1 && file.findTag(name) == 0;
}

// Builds the tag at `header` anew in the file of `bag`, which others may
// hold open: its header page stays where they read it. The new tree goes
// behind the file's pages, page 0 then counts them (pages that nothing
// names are harmless there), and the one write of the header page, which
// holds the tag's definition and root together, names it. A change killed
// or failed at any step leaves the tag as it was, at worst with pages
// behind it that nothing names; a failure before page 0 counted them
// leaves the file as it was.
void rebuildTagInPlace(Bag& bag, uint32_t header, driver::SortedTableKeys& keys, DbfOrder& order) {
  NzrIndexFile& file = *bag.file;
  NzrIndexFormat::flushAll(bag, false);
  std::array<uint8_t, kPageSize> before{};
  if (!bag.pages->readPage(header, before))
    throw index::IndexError(index::kFileReadError, bag.path + ": tag header at offset " + std::to_string(header));
  uint32_t root = 0;
  keepingPageZero(file, [&] {
    root = buildTagFromTable(keys, file, file.endOffset(), order);
    NzrIndexFormat::writeHeldPages(bag);
    if (bag.table->fullCommits) bag.handle.flush();
    file.setEndOffset(root + kPageSize);
    file.writeDirectory();
  });
  try {
    writeTagHeader(file, header, order, root);
    NzrIndexFormat::writeHeldPages(bag);
    if (bag.table->fullCommits) bag.handle.flush();
  } catch (...) {
    // The header as it was goes back: the tag keeps its old tree.
    if (bag.pages->writePage(header, before)) bag.pages->flush();
    throw;
  }
}

}  // namespace

// ---- Orders --------------------------------------------------------------

int16_t NzrIndexFormat::addListedBag(WORKAREA* area, TableArea& table, const char* name, DBORDERINFO& info) {
  bool structural = !name || !*name, nzrNamed = true;
  std::string path = structural ? productionPath(table) : std::string();
  const std::string extension = structural ? std::string() : extensionOf(name);
  if (!structural && !isNzrExtension(extension) && !extension.empty()) {
    path = driver::bagPathIn(table, name);
    nzrNamed = false;
  } else if (!structural) {
    // A name without an extension is the file as named when there is one.
    const std::string asNamed = driver::bagPathIn(table, name);
    if (extension.empty() && driver::fioFileExists(asNamed)) {
      path = asNamed;
      nzrNamed = false;
    } else {
      path = driver::bagPathIn(table, driver::fioDefaultExt(name, kExtension));
      structural = isStructuralPath(table, path);
    }
  }
  return addBagAt(area, table, path, structural, nzrNamed, info);
}

int16_t NzrIndexFormat::addProductionBag(WORKAREA* area, TableArea& table, const std::string& path,
                                         DBORDERINFO& info) {
  return addBagAt(area, table, path, true, true, info);
}

int16_t NzrIndexFormat::addBagAt(WORKAREA* area, TableArea& table, const std::string& path, bool structural,
                                 bool nzrNamed, DBORDERINFO& info) {
  if (auto open = bagOfPath(table, path)) return listAgain(area, table, *open, !open->nzrNamed, info);
  const size_t before = table.orders.size();
  if (!openBag(area, table, path, structural, nzrNamed)) {
    info.result.data.i16 = -1;
    return 0;
  }
  if (table.orders.size() > before) info.result.data.i16 = int16_t(before + 1);
  return 1;
}

int16_t NzrIndexFormat::orderCreate(WORKAREA* area, DBORDERCREATEINFO* info) {
  TableArea* table = driver::creationTableOf(area, info);
  if (!table) return 0;
  if (table->controllingOrder) driver::setControllingSlot(area, *table, 0);
  std::string path;
  bool structural = false;
  if (!info->bagName || !*info->bagName) {
    path = productionPath(*table);
    structural = true;
  } else {
    path = driver::bagPathIn(*table, driver::fioDefaultExt(info->bagName, kExtension));
    structural = isStructuralPath(*table, path);
  }
  const bool nzrNamed = isNzrExtension(extensionOf(path));
  if (structural && table->shared) {
    // Other users hold the table open under the lock layout without it.
    driver::reportCode(kErrExclusiveNeeded);
    return 0;
  }
  const std::string givenName = upperText(std::string(info->tagName && *info->tagName ? info->tagName : "")
                                              .substr(0, kMaxTagName));
  // The name as the directory will give it back: one it would not (a
  // control byte) is refused before the file is touched.
  const std::string tagName = cleanTagName(givenName);
  if (tagName.empty() && givenName.find_first_not_of(' ') != std::string::npos) {
    driver::reportCode(kErrTagNameRequired);
    return 0;
  }
  if (tagName.empty()) {
    // An order without a tag name is a file of one order (an IDX file):
    // this driver keeps every order as a named tag of an NZR file.
    driver::reportError(driver::kErrUnsupported, "single-tag index files (an NZR index file holds named tags)");
    return 0;
  }

  // Compile and probe before any file is touched.
  auto order = driver::compileNewOrder(area, *table, *info, path, keyLengthOf);
  if (!order) return 0;
  order->name = tagName;
  if (info->flags & 2) order->flags |= driver::kOrderCustom;
  if (order->keyText.rfind("ZRCHAR(", 0) == 0) order->flags |= driver::kOrderCustomKeyText;
  order->structural = structural;

  // Others must not change the table while its keys are collected.
  if (nzrNamed && driver::dbfFileLock(area, *table, true) != 0) {
    driver::reportCode(driver::kErrLock);
    return 0;
  }
  struct UnlockAll {
    WORKAREA* area;
    bool held;
    // Lets every lock go: the release of the index locks the file lock
    // holds writes what the creation owes the file (its change counter).
    // One that could not is tried once more at once; where it still cannot,
    // the index file keeps its lock byte and the area's next write or its
    // close writes what is owed, reporting it where that still cannot be
    // done. A creation that landed is done all the same.
    void release() {
      if (!held) return;
      held = false;
      const driver::ReportsWithheld owedNotFailed;
      if (driver::driverProfile().lockScheme->unlock(area, -1) != 0)
        driver::driverProfile().indexFormat->writeOwedReleases(area, false);
    }
    ~UnlockAll() { release(); }
  } unlockAll{area, nzrNamed && table->shared};

  const int16_t created = createOrder(area, *table, std::move(order), path, *info, [&](Creation& made, DbfOrder& newOrder) {
    std::shared_ptr<Bag>& bag = made.bag;
    bag = bagOfPath(*table, path);
    const bool openedHere = !bag && driver::fioFileExists(path);
    if (openedHere) {
      const size_t before = table->orders.size();
      if (!openBag(area, *table, path, structural, nzrNamed)) return false;
      if (table->orders.size() > before) bag = bagOfPath(*table, path);
      if (!bag) {
        // A file without tags: it is taken over as it is.
        bag = createBagFile(area, *table, path, structural, false);
        bag->nzrNamed = nzrNamed;
        bag->file = std::make_unique<NzrIndexFile>(*bag->pages);
        if (bag->file->pages().length() == 0) bag->file->create();
      }
    }
    if (bag && table->shared && !othersFollowCreation(*table, *bag, newOrder)) {
      if (openedHere) closeBagOrders(area, *table, bag);
      return false;
    }
    if (!table->shared) {
      // Nobody else has the file open. A creation killed or failed
      // half-way (a full disk) leaves the old file, its tags and the
      // definitions a rebuild needs, as they were (or no file, where there
      // was none): a new tag beside others goes in behind them and is
      // named last (addTagBeside); otherwise the file is written whole
      // beside its place and moved in once complete, made anew for a tag
      // it is to hold alone, else as a copy with the tag.
      const bool alone = !bag || onlyTagOf(*bag->file, tagName);
      made.created = !driver::fioFileExists(path);
      if (!bag) {
        bag = newBag(area, *table, path, structural);
        bag->nzrNamed = nzrNamed;
      }
      // The keys come first: a table whose keys cannot all be made leaves the file as it was.
      driver::SortedTableKeys keys(area, *table, newOrder);
      // A tag of that name is replaced: its order keeps its slot, and its
      // tag until the new file is in place.
      DbfOrder* replaced = replacedOrderOf(*table, *bag, tagName);
      made.slot = replaced ? slotOf(*table, replaced) : slotBehind(*table, *bag);
      made.intoGap = replaced != nullptr;
      // A new tag beside others costs its own pages, not a copy of theirs.
      // A replaced tag's header is rewritten where it lies, which only a
      // copy makes a single step.
      if (!alone && !replaced && bag->file->findTag(tagName) < 0 &&
          bag->file->tags().size() < file_header::kMaxTags) {
        const uint32_t beside = addTagBeside(*bag, tagName, keys, newOrder);
        attachTag(newOrder, bag, landedTag(*bag, beside, newOrder.fillByte));
        return true;
      }
      std::vector<DbfOrder*> kept = ordersOf(*table, bag);
      std::erase(kept, replaced);
      uint32_t header = 0;
      rebuildIntoNewFile(*bag, kept, [&](index::PageFile& pages) {
        if (!alone) index::copyPages(*bag->pages, pages);
        NzrIndexFile file(pages);
        if (alone) file.create();
        const Placement placement = alone ? Placement{0, kPageSize, false} : placeTag(file, tagName);
        header = placement.header;
        const uint32_t firstPage =
            placement.header == file.endOffset() ? placement.header + kPageSize : file.endOffset();
        const uint32_t root = buildTagFromTable(keys, file, firstPage, newOrder);
        writeTagHeader(file, placement.header, newOrder, root);
        file.setTag(placement.slot, tagName, placement.header);
        file.setEndOffset(root + kPageSize);
        file.setFreeHead(kNoPage);
        file.writeDirectory();
        return headerOffsetsOf(kept);
      }, replaced);
      attachTag(newOrder, bag, landedTag(*bag, header, newOrder.fillByte));
      return true;
    }
    if (!bag) {
      bag = createBagFile(area, *table, path, structural, true);
      bag->nzrNamed = nzrNamed;
      made.created = true;
      bag->file = std::make_unique<NzrIndexFile>(*bag->pages);
      bag->file->create();
    }
    uint32_t header = 0;
    {
      BagLockGuard lock(*bag);
      if (!lock.held()) return false;
      if (bag->lockingNeeded) bag->file->reloadDirectory();
      // The keys come first: a table whose keys cannot all be made (a
      // record that cannot be read, a key that cannot be evaluated, a
      // scrambled record without the password) leaves the file as it was.
      driver::SortedTableKeys keys(area, *table, newOrder);
      const Placement placement = placeTag(*bag->file, tagName);
      // A tag of that name is replaced: its order keeps its slot, and its
      // tag until the new one is named; it keeps its header page, where
      // others holding it open read it. A new tag goes in beside the others.
      DbfOrder* replaced = replacedOrderOf(*table, *bag, tagName);
      made.slot = replaced ? slotOf(*table, replaced) : slotBehind(*table, *bag);
      made.intoGap = replaced != nullptr;
      if (placement.replacing) {
        header = placement.header;
        rebuildTagInPlace(*bag, header, keys, newOrder);
      } else {
        header = addTagBeside(*bag, tagName, keys, newOrder);
      }
      lock.markWritten();
      if (replaced) retireReplacedOrder(*bag, *replaced);
      releaseLandedChange(lock, *bag);
    }
    attachTag(newOrder, bag, landedTag(*bag, header, newOrder.fillByte));
    return true;
  });
  unlockAll.release();
  return created;
}

int16_t NzrIndexFormat::orderListRebuild(WORKAREA* area) {
  TableArea* table = driver::rebuildTableOf(area);
  if (!table) return 0;
  int16_t result = 1;
  for (const std::shared_ptr<Bag>& bag : bagsOf(*table)) {
    const std::vector<DbfOrder*> orders = ordersOf(*table, bag);
    // Keys the program gave cannot be collected again: a foreign bag of such
    // tags is left as it is.
    const bool customTags = std::any_of(orders.begin(), orders.end(), [](DbfOrder* o) { return o->custom(); });
    if (!bag->nzrNamed && customTags) continue;
    try {
      rebuildIntoNewFile(*bag, orders, [&](index::PageFile& pages) {
        NzrIndexFile file(pages);
        file.create();
        std::vector<uint32_t> headers;
        uint32_t header = kPageSize;
        for (DbfOrder* order : orders) {
          if (order->hasScope()) {
            order->topScope.reset();
            order->bottomScope.reset();
          }
          // A custom tag collects no key: it comes back empty, still custom.
          driver::SortedTableKeys keys(area, *table, *order);
          const uint32_t root = buildTagFromTable(keys, file, header + kPageSize, *order);
          writeTagHeader(file, header, *order, root);
          file.setTag(headers.size(), order->name, header);
          file.setEndOffset(root + kPageSize);
          headers.push_back(header);
          header = root + kPageSize;
        }
        file.writeDirectory();
        return headers;
      });
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      result = 0;
    } catch (const os::OsError& e) {
      driver::reportOsError(e);
      result = 0;
    }
  }
  return result;
}

}  // namespace mxe::nzr
