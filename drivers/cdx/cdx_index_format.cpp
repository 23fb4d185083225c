#include "cdx_index_format.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "area/table_area.h"
#include "cdx/index/cdx_index_lock.h"
#include "cdx/index/cdx_tag_build.h"
#include "cdx/index/cdx_unreferenced_pages.h"
#include "cdx_tag_fill.h"
#include "core/index/index_error.h"
#include "core/index/resident_page_file.h"
#include "file/file_names.h"
#include "format_adapters/order_making.h"
#include "orders/index_layer.h"
#include "orders/key_collection.h"
#include "orders/order_list.h"
#include "query/query_optimiser.h"
#include "records/record_position.h"

namespace mxe::cdx {

using Bag = CdxFormat::Bag;
using driver::DbfOrder;
using driver::TableArea;

// ---- What compact files make different -----------------------------------------

// Only shared tables lock (lockBag asks for nothing else), readers as well as writers.
driver::BagLockResult CdxFormat::lockFile(Bag& bag, uint32_t timeoutSeconds) {
  return driver::bagLockResultOf(lockIndex(bag.handle, *bag.file, true, timeoutSeconds));
}

void CdxFormat::unlockFile(Bag& bag, bool wrote) { unlockIndex(bag.handle, *bag.file, true, wrote); }

void CdxFormat::forgetBagCache(Bag& bag) {
  if (bag.directory) bag.directory->flush(true);
}

void CdxFormat::writeBagChanges(Bag& bag, bool release) {
  if (bag.directory) bag.directory->flush(release);
}

std::unique_ptr<index::PageFile> CdxFormat::pageFile(os::File& handle, bool shared) {
  return std::make_unique<index::ResidentPageFile>(handle, kPageSize, !shared);
}

void CdxFormat::readBagFile(Bag& bag) {
  bag.file = std::make_unique<CdxIndexFile>(*bag.pages);
  if (!bag.file->holdsBlock(0)) throw index::IndexError(index::kIndexFormatError, bag.path);
  if (isCompoundFile(*bag.file)) bag.directory = std::make_unique<CdxBag>(*bag.file);
}

namespace {

constexpr uint16_t kMaxKeyLength = 240;

// The key length of a probed key expression: a right-trim counts the blanks it removes.
uint16_t keyLengthOf(const driver::KeyProbe& probe) {
  int32_t length = probe.resultLength;
  if (probe.keyType == driver::kKeyCharacter && probe.trimmed > 0) length += probe.trimmed;
  return uint16_t(std::clamp<int32_t>(length, 0, kMaxKeyLength));
}

std::string upperText(std::string_view text) { return driver::upperName(text); }

// A single-tag file's tag is named after the file, extension included.
std::string fileNameOf(const std::string& path) {
  return upperText(std::filesystem::path(path).filename().string().substr(0, 12));
}

// Makes an order of the tag at `headerOffset`: compiles its expressions and
// learns its key type. Null after a report.
std::unique_ptr<DbfOrder> loadOrder(WORKAREA* area, TableArea& table, const std::shared_ptr<Bag>& bag,
                                    uint32_t headerOffset, const std::string& name) {
  auto order = std::make_unique<DbfOrder>();
  // The pad byte follows from the key expression the header holds: the tag
  // is read once and given it when the key type is known.
  auto tag = std::make_unique<CdxTag>(*bag->file, headerOffset, ' ');
  const TagHeader& header = tag->header();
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
  if (!driver::compileOrderExpressions(area, *order)) return nullptr;
  const driver::KeyProbe probe = driver::idxProbeKey(area, table, order->keyCode);
  if (!probe.ok) return nullptr;
  if (!driver::takeStoredKeyShape(*order, probe, header.keyLength, keyLengthOf(probe))) return nullptr;
  tag->setFillByte(order->fillByte);
  CdxIndexFormat::attachTag(*order, bag, std::move(tag));
  return order;
}

// Opens an index file as a bag. Null after a report (1800 open, 800 format).
std::shared_ptr<Bag> openBag(WORKAREA* area, TableArea& table, const std::string& path, bool structural) {
  auto bag = CdxIndexFormat::openBagFile(area, table, path, structural);
  if (!bag) return nullptr;
  CdxFormat::readBagFile(*bag);
  return bag;
}

// Appends the orders of every tag of `bag`; false after a report.
bool addBagOrders(WORKAREA* area, TableArea& table, const std::shared_ptr<Bag>& bag) {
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

std::string productionPath(const TableArea& table) { return driver::companionFile(table.fileName, ".CDX"); }

// Where a bag name points, given `defaultExt` when it has no extension.
std::string bagPathFor(const TableArea& table, const std::string& name, std::string_view defaultExt) {
  return driver::bagPathIn(table, driver::fioDefaultExt(name, defaultExt));
}

bool isStructuralPath(const TableArea& table, const std::string& path) {
  return driver::namesEqualIgnoringCase(driver::fioStripExtension(path), driver::fioStripExtension(table.fileName)) &&
         driver::namesEqualIgnoringCase(std::filesystem::path(path).extension().string(), ".CDX");
}

// True when `tagName` is the only tag of the compound file of `bag`.
bool onlyTagOf(const Bag& bag, const std::string& tagName) {
  if (!bag.compound()) return false;
  const std::vector<TagEntry> tags = bag.directory->tags();
  return tags.size() == 1 && driver::namesEqualIgnoringCase(tags.front().name, tagName);
}

// Enters the tag `name` into the compound file's directory and builds its
// tree from `keys`; returns its header offset. A tag of that name keeps its
// header where it is, so it keeps its place among the file's tags, and gets
// its new definition and a new tree there. For a copy of the file, which
// nobody reads until it is complete: the tree the tag had, and every other
// page nothing references, is free for the new tree at once (else each
// definition would leave the last tree behind, and the file would grow by
// a tree every time).
uint32_t addOrReplaceTag(CdxIndexFile& file, CdxBag& directory, const std::string& name,
                         const TagDefinition& definition, driver::SortedTableKeys& keys, DbfOrder& order) {
  uint32_t header = 0, firstNode = 0;
  if (const std::optional<uint32_t> old = directory.findTag(name)) {
    file.setUnreferenced(unreferencedPages(file, directory, old).value_or(std::vector<uint32_t>{}));
    header = *old;
    firstNode = file.takePage();
    writeNewTag(file, header, definition, true, firstNode);
  } else {
    header = directory.addTag(name, definition);
    firstNode = header + 2 * kPageSize;
  }
  fillTag(keys, file, header, firstNode, order);
  directory.flush(false);
  return header;
}

// Counts the pages of the compound file of `bag` that nothing references,
// for the builds to take, where no other user can hold a tag of the file
// open: a tag deleted under another user's order is still written by it.
void countUnreferenced(Bag& bag) {
  CdxIndexFile& file = *bag.file;
  if (file.unreferencedKnown() || !bag.compound()) return;
  if (bag.lockingNeeded && CdxIndexFormat::openElsewhere(bag.handle)) return;
  // The tags' changed nodes and headers first: the look reads the file's pages.
  CdxIndexFormat::flushAll(bag, false);
  file.setUnreferenced(unreferencedPages(file, *bag.directory).value_or(std::vector<uint32_t>{}));
}

// Writes the directory's one page that names the tags, or its header.
void writeLink(Bag& bag, const CdxBag::LinkPage& link) {
  if (!bag.pages->writePage(link.offset, link.bytes))
    throw index::pageWriteError(*bag.pages, bag.path + ": tag directory at " + std::to_string(link.offset));
}

// Writes the tag `name` of `order` where no tag of the compound file of
// `bag` stands and names it with one write, without copying the other tags
// (CdxIndexFormat::addBesideTags): a new tag, or one built anew in place of
// a tag of that name, whose pages are left for later builds. With
// `keptHeader` the tag keeps its definition and its header, which other
// users holding it open read: its new tree is named by the header's root.
// Otherwise its header and expressions go to new pages too, and the
// directory names them. Its header offset.
uint32_t changeTagBeside(Bag& bag, const std::string& name, const TagDefinition& definition,
                         driver::SortedTableKeys& keys, DbfOrder& order, std::optional<uint32_t> keptHeader) {
  CdxBag& directory = *bag.directory;
  countUnreferenced(bag);
  CdxIndexFile& file = *bag.file;
  const bool replacing = keptHeader || directory.findTag(name).has_value();
  // Offsets are 32 bits: the build itself refuses a tree that would pass them.
  const uint64_t reach = std::min<uint64_t>(
      file.endOfFile() + builtTagBytes(keys.count(), definition.keyLength, keys.records()) + 4 * kPageSize,
      0xFFFFFFFFull);
  uint32_t header = 0, root = 0;
  CdxBag::LinkPage link;
  CdxIndexFormat::addBesideTags(
      bag, reach,
      [&] {
        if (keptHeader) {
          header = *keptHeader;
          root = buildTagTree(keys, file, file.takePage(), order);
          return uint64_t(header);
        }
        header = file.takeTwoPages();
        const uint32_t firstNode = file.takePage();
        writeNewTag(file, header, definition, true, firstNode);
        fillTag(keys, file, header, firstNode, order);
        link = directory.directoryLink(directory.entriesWith(name, header));
        return uint64_t(link.offset);
      },
      [&] {
        if (keptHeader) setTagRoot(file, header, root, keys.count());
        else writeLink(bag, link);
      });
  // The directory's pages changed beneath it: it reads them anew; the tag
  // has landed, so a read the disk refuses is tried again. What the tag it
  // replaced, or a directory written anew, held is nobody's now: the next
  // build counts the pages again.
  for (int attempt = 1;; ++attempt) {
    try {
      bag.directory = std::make_unique<CdxBag>(file);
      break;
    } catch (const index::IndexError&) {
      if (attempt == 3) throw;
    }
  }
  if (replacing || link.offset == 0) file.forgetUnreferenced();
  return header;
}

// Takes the tag `name` out of the directory of the compound file of `bag`
// with one write; its pages are left for later builds.
void removeTagEntry(Bag& bag, const std::string& name) {
  CdxBag& directory = *bag.directory;
  countUnreferenced(bag);
  CdxBag::LinkPage link;
  CdxIndexFormat::addBesideTags(
      bag, bag.file->endOfFile() + 4 * kPageSize,
      [&] {
        link = directory.directoryLink(directory.entriesWith(name, std::nullopt));
        return uint64_t(link.offset);
      },
      [&] { writeLink(bag, link); });
  bag.directory = std::make_unique<CdxBag>(*bag.file);
  bag.file->forgetUnreferenced();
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

// A single-tag file has room for its one order alone, and a compound file
// holds its tags behind a directory that a file of one order has not:
// written one into the other, the file would lose its tags, or the area's
// orders of it would stand on none. Such a creation is refused before
// anything changes, naming the file. False.
bool refuseOtherKindOfFile(const std::string& path, const std::string& tagName, bool singleTag) {
  const std::string text =
      singleTag ? "an order of its own file (" + path + ") in the place of a compound index file open with its tags"
                : "tag " + tagName + " in " + path + ", a single-tag index file (it holds one order alone)";
  driver::reportError(driver::kErrUnsupported, text.c_str());
  return false;
}

}  // namespace

// ---- Orders --------------------------------------------------------------

int16_t CdxIndexFormat::addListedBag(WORKAREA* area, TableArea& table, const char* name, DBORDERINFO& info) {
  bool structural = !name || !*name;
  std::string path = structural ? productionPath(table) : std::string();
  if (!structural) {
    const std::string ext = upperText(std::filesystem::path(name).extension().string());
    path = bagPathFor(table, name, ext.rfind(".IDX", 0) == 0 ? ".IDX" : ".CDX");
    // A name without an extension names its file as it stands.
    if (const std::string asNamed = bagPathFor(table, name, "");
        ext.empty() && driver::fioFileExists(asNamed))
      path = asNamed;
    structural = isStructuralPath(table, path);
  }
  return addBagAt(area, table, path, structural, info);
}

int16_t CdxIndexFormat::addProductionBag(WORKAREA* area, TableArea& table, const std::string& path,
                                         DBORDERINFO& info) {
  return addBagAt(area, table, path, true, info);
}

int16_t CdxIndexFormat::addBagAt(WORKAREA* area, TableArea& table, const std::string& path, bool structural,
                                 DBORDERINFO& info) {
  if (auto open = bagOfPath(table, path)) return listAgain(area, table, *open, !open->compound(), info);
  try {
    auto bag = openBag(area, table, path, structural);
    if (!bag) {
      info.result.data.i16 = -1;
      return 0;
    }
    const size_t before = table.orders.size();
    if (!addBagOrders(area, table, bag)) {
      info.result.data.i16 = -1;
      return 0;
    }
    if (!bag->compound() && table.orders.size() > before) {
      driver::setControllingSlot(area, table, uint16_t(table.orders.size()));
      info.result.data.i16 = int16_t(table.orders.size());
    } else if (table.orders.size() > before) {
      info.result.data.i16 = int16_t(before + 1);
    }
    return 1;
  } catch (const index::IndexError& e) {
    driver::reportIndexError(e);
    info.result.data.i16 = -1;
    return 0;
  }
}

int16_t CdxIndexFormat::orderCreate(WORKAREA* area, DBORDERCREATEINFO* info) {
  TableArea* table = driver::creationTableOf(area, info);
  if (!table) return 0;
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
    driver::reportCode(driver::kErrExclusiveNeeded);
    return 0;
  }
  if (singleTag && table->shared) {
    // A single-tag file is made anew from its first byte, which others
    // reading it as their order would meet half-made.
    const auto open = bagOfPath(*table, path);
    if (open ? openElsewhere(open->handle) : fileInUse(path)) {
      driver::reportCode(driver::kErrExclusiveNeeded);
      return 0;
    }
  }
  const std::string tagName =
      singleTag ? fileNameOf(path) : upperText(std::string(info->tagName).substr(0, 10));
  if (auto open = bagOfPath(*table, path); open && open->compound() == singleTag)
    return refuseOtherKindOfFile(path, tagName, singleTag);

  // Compile and probe before any file is touched.
  auto order = driver::compileNewOrder(area, *table, *info, path, keyLengthOf);
  if (!order) return 0;
  order->name = tagName;
  // Keys only on request; a key of ZRCHAR() blanks takes the program's stored key texts.
  if (info->flags & 2)
    order->flags = order->keyText.rfind("ZRCHAR(", 0) == 0 ? driver::kOrderCustomKeyText : driver::kOrderCustom;
  order->structural = structural;

  const TagDefinition definition = definitionOf(*order, uint32_t(driver::countRecords(*table)));

  // The table's only order of a single-tag file is replaced with its file;
  // a table nobody else has open keeps it until the new file is in place.
  if (auto open = bagOfPath(*table, path); open && !open->compound() && table->shared) {
    while (!open->orders.empty()) closeOrder(area, driver::slotOf(*table, open->orders.front()->owner));
  }
  return createOrder(area, *table, std::move(order), path, *info, [&](Creation& made, DbfOrder& newOrder) {
    // A single-tag file's FOR condition is answered from the table's other
    // orders where they can, fully or in part: the build then reads only the
    // records the answer names, testing the condition only where the answer
    // may name more. The answer serves the build alone: the table's query
    // and filter stay as they are.
    driver::OptimiserResult forAnswer;
    if (singleTag && newOrder.forCode && !newOrder.custom())
      forAnswer = driver::queryOptimise(area, *table, newOrder.forCode, false, false);
    const driver::ForBitmap forRecords{forAnswer.bitmap.get(), forAnswer.partial};
    std::shared_ptr<Bag>& bag = made.bag;
    bag = bagOfPath(*table, path);
    const bool openedHere = !bag && !singleTag && driver::fioFileExists(path);
    if (openedHere) {
      bag = openBag(area, *table, path, structural);
      if (bag && !bag->compound()) return refuseOtherKindOfFile(path, tagName, false);
      if (!bag || !addBagOrders(area, *table, bag)) return false;
    }
    if (bag && table->shared && !othersFollowCreation(*table, *bag, newOrder)) {
      if (openedHere) closeBagOrders(area, *table, bag);
      return false;
    }
    uint32_t header = 0;
    if (!table->shared || singleTag) {
      // Nobody else has the file open. A creation killed or failed
      // half-way (a full disk) leaves the old file, its tags and the
      // definitions a rebuild needs, as they were (or no file, where there
      // was none): a new tag beside others goes in where no tag stands and
      // is named last (changeTagBeside); otherwise the file is written whole
      // beside its place and moved in once complete, made anew for a tag
      // it is to hold alone, else as a copy with the tag.
      const bool alone = singleTag || !bag || onlyTagOf(*bag, tagName);
      made.created = !driver::fioFileExists(path);
      if (!bag) bag = newBag(area, *table, path, structural);
      // The keys come first: a table whose keys cannot all be made leaves the file as it was.
      driver::SortedTableKeys keys(area, *table, newOrder, &forRecords);
      // A tag of that name is replaced: its order keeps its slot, and its
      // tag until the new file is in place.
      DbfOrder* replaced = singleTag ? (bag->orders.empty() ? nullptr : bag->orders.front()->owner)
                                     : replacedOrderOf(*table, *bag, tagName);
      made.slot = replaced ? slotOf(*table, replaced) : slotBehind(*table, *bag);
      made.intoGap = replaced != nullptr;
      // A new tag beside others costs its own pages, not a copy of theirs.
      // A replaced tag keeps its header in a copy, where its definition and
      // tree change together.
      if (!alone && !replaced && bag->compound()) {
        header = changeTagBeside(*bag, tagName, definition, keys, newOrder, std::nullopt);
        attachTag(newOrder, bag, landedTag(*bag, header, newOrder.fillByte));
        return true;
      }
      std::vector<DbfOrder*> kept = ordersOf(*table, bag);
      std::erase(kept, replaced);
      rebuildIntoNewFile(*bag, kept, [&](index::PageFile& pages) {
        std::vector<uint32_t> headers;
        if (alone) {
          if (bag->file) bag->file->copyFirstBlockInto(pages);
          CdxIndexFile file(pages);
          if (singleTag) {
            createSingleTagFile(file, definition);
            fillTag(keys, file, 0, 2 * kPageSize, newOrder);
            return headers;
          }
          CdxBag::createCompound(file);
          CdxBag directory(file);
          header = directory.addTag(tagName, definition);
          fillTag(keys, file, header, header + 2 * kPageSize, newOrder);
          directory.flush(false);
          return headers;
        }
        index::copyPages(*bag->pages, pages);
        CdxIndexFile file(pages);
        CdxBag directory(file);
        header = addOrReplaceTag(file, directory, tagName, definition, keys, newOrder);
        directory.flush(false);
        return headerOffsetsOf(kept);
      }, replaced);
      // A file made anew holds no page that nothing references: the next
      // build beside its tag need not look for any.
      if (alone && !table->packRebuild) bag->file->setUnreferenced({});
    } else {
      // A compound file others may have open: every change takes the way
      // of a tag added beside the others (changeTagBeside), its pages where
      // no tag stands, then one write that names them; a new file is made
      // with an empty directory first.
      if (!bag) {
        bag = createBagFile(area, *table, path, structural, true);
        made.created = true;
        bag->file = std::make_unique<CdxIndexFile>(*bag->pages);
        CdxBag::createCompound(*bag->file);
        bag->directory = std::make_unique<CdxBag>(*bag->file);
      }
      // A new or rewritten bag of a shared table is changed by others too.
      bag->lockingNeeded = true;
      BagLockGuard lock(*bag);
      if (!lock.held()) return false;
      // The keys come first: a table whose keys cannot all be made (a
      // record that cannot be read, a key that cannot be evaluated, a
      // scrambled record without the password) leaves the file as it was.
      driver::SortedTableKeys keys(area, *table, newOrder, &forRecords);
      // A tag of that name is replaced: its order keeps its slot, and its
      // tag until the new one is named. Built again as it was defined, it
      // keeps its header, where other users holding it open follow it.
      DbfOrder* replaced = replacedOrderOf(*table, *bag, tagName);
      made.slot = replaced ? slotOf(*table, replaced) : slotBehind(*table, *bag);
      made.intoGap = replaced != nullptr;
      const std::optional<uint32_t> keptHeader =
          replaced && sameDefinition(*replaced, newOrder) ? std::optional(stateOf(replaced).tag->headerOffset())
                                                          : std::nullopt;
      header = changeTagBeside(*bag, tagName, definition, keys, newOrder, keptHeader);
      lock.markWritten();
      if (replaced) retireReplacedOrder(*bag, *replaced);
      releaseLandedChange(lock, *bag);
    }
    attachTag(newOrder, bag, landedTag(*bag, header, newOrder.fillByte));
    return true;
  });
}

int16_t CdxIndexFormat::orderListRebuild(WORKAREA* area) {
  TableArea* table = driver::rebuildTableOf(area);
  if (!table) return 0;
  // Bags in the order of their first order, each order in slot order.
  const uint32_t records = uint32_t(driver::recordsToIndex(*table));
  try {
    for (const std::shared_ptr<Bag>& bag : bagsOf(*table)) {
      const std::vector<DbfOrder*> orders = ordersOf(*table, bag);
      const bool compound = bag->compound();
      // A custom tag's keys came from the program one by one: a single-tag
      // file of one stays as it is.
      if (!compound && orders.front()->custom()) continue;
      rebuildIntoNewFile(*bag, orders, [&](index::PageFile& pages) {
        bag->file->copyFirstBlockInto(pages);
        CdxIndexFile file(pages);
        std::vector<uint32_t> headers;
        if (!compound) {
          driver::SortedTableKeys keys(area, *table, *orders.front());
          createSingleTagFile(file, definitionOf(*orders.front(), records));
          fillTag(keys, file, 0, 2 * kPageSize, *orders.front());
          headers.push_back(0);
          return headers;
        }
        // The tags go in slot order from the first tag place on. A custom tag
        // collects no key: it comes back empty, still custom, for the program
        // to fill again.
        CdxBag::createCompound(file);
        CdxBag directory(file);
        for (DbfOrder* order : orders) {
          driver::SortedTableKeys keys(area, *table, *order);
          const uint32_t header = directory.addTag(order->name, definitionOf(*order, records));
          fillTag(keys, file, header, header + 2 * kPageSize, *order);
          headers.push_back(header);
        }
        directory.flush(false);
        return headers;
      });
      if (!table->packRebuild) bag->file->setUnreferenced({});
    }
  } catch (const index::IndexError& e) {
    driver::reportIndexError(e);
    return 0;
  } catch (const os::OsError& e) {
    driver::reportOsError(e);
    return 0;
  }
  return 1;
}

int16_t CdxIndexFormat::orderDelete(WORKAREA* area, const char* tagName) {
  TableArea* table = driver::tableOf(area);
  if (!table) return 0;
  DbfOrder* order = tagName && *tagName ? driver::findOrderByName(*table, tagName) : table->controllingOrder;
  if (!order || order->custom()) return 0;
  std::shared_ptr<Bag> bag = stateOf(order).bag;
  if (!bag->compound()) return 0;
  bool emptyNow = false;
  try {
    BagLockGuard lock(*bag);
    if (!lock.held()) return 0;
    if (!bag->directory->findTag(order->name)) return 0;
    // The directory without the tag is named by one write: a deletion
    // killed or failed at any step leaves the file as it was.
    removeTagEntry(*bag, order->name);
    lock.markWritten();
    emptyNow = bag->directory->empty();
    releaseLandedChange(lock, *bag);
  } catch (const index::IndexError& e) {
    driver::reportIndexError(e);
    return 0;
  } catch (const os::OsError& e) {
    driver::reportOsError(e);
    return 0;
  }
  const std::string path = bag->path;
  const uint16_t slot = driver::slotOf(*table, order);
  const int result = closeOrder(area, slot) ? 1 : 0;
  driver::removeSlot(area, *table, slot);
  table->controllingOrder = nullptr;
  if (driver::openOrderCount(*table) == 0) driver::clearOrders(area, *table);
  driver::mirrorOrders(area, *table);
  bag.reset();
  // The file goes only when no tag is left in it: tags that are not open
  // here are still someone's.
  if (emptyNow && !bagOfPath(*table, path)) {
    driver::fioDeleteFile(path);
    // Other programs look for the structural index by the table header's flag.
    if (isStructuralPath(*table, path) && !driver::fioFileExists(path)) {
      driver::markStructuralIndex(*table, false);
      area->productionIndexOpen = 0;
    }
  }
  return int16_t(result);
}

}  // namespace mxe::cdx
