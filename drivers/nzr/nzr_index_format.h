// The NZR driver's index operations: the core's shared bag adapter on NZR
// index files. Each open file is a bag shared by the orders of its tags and
// closes with its last order; the table's structural bag (its base name with
// ".NZR") opens with the table. Shared tables take the bag's index lock
// around every walk and every key change, so each process sees the others'
// changes.
#pragma once

#include <memory>
#include <span>

#include "format_adapters/bag_index_format.h"
#include "nzr/index/nzr_index_file.h"
#include "nzr/index/nzr_tag.h"

namespace mxe::nzr {

// What NZR index files make different for the shared adapter.
struct NzrFormat {
  using Tag = NzrTag;
  struct BagFile {
    std::unique_ptr<NzrIndexFile> file;
    bool nzrNamed = false;  // opened by the NZR rules (any other name opens the file as named)
  };
  using Bag = driver::FormatBag<NzrFormat>;

  // The lock byte of a shared table's file; a reader takes none but reads the header block again.
  static driver::BagLockResult lockFile(Bag& bag, uint32_t timeoutSeconds);
  static void unlockFile(Bag& bag, bool wrote);
  static void reloadTag(NzrTag& tag) { tag.reloadHeader(); }
  static void forgetBagCache(Bag&) {}
  static void writeBagChanges(Bag& bag, bool) { bag.file->writeHeaderIfChanged(); }
  // A bag nobody else changes keeps its header block in memory until its last order closes.
  static void closingOrder(Bag& bag, bool lastOrder);
  // The leaves' record-number width follows the table's record count.
  static bool addKey(Bag& bag, NzrTag& tag, std::span<const uint8_t> key, uint32_t record);
  static bool deleteKey(Bag& bag, NzrTag& tag, std::span<const uint8_t> key, uint32_t record);
  static std::unique_ptr<index::PageFile> pageFile(os::File& handle, bool shared);
  static void readBagFile(Bag& bag) { bag.file = std::make_unique<NzrIndexFile>(*bag.pages); }
  // The file's name rules stay the bag's.
  static void dropBagFile(Bag& bag) { bag.file.reset(); }
  static index::WriteMarks& marksOf(Bag& bag) { return bag.file->marks(); }
  static uint64_t pagesEnd(Bag& bag) { return bag.file->endOffset(); }
  static void cutPagesEnd(Bag& bag, uint64_t end) { bag.file->setEndOffset(uint32_t(end)); }
  static constexpr uint64_t kPageBytes = kPageSize;
  static void writeMarks(Bag& bag) { bag.file->writeMarks(); }
};

class NzrIndexFormat final : public driver::BagIndexFormat<NzrFormat> {
 public:
  // Refuses a structural bag on a shared table (750), a key of length 0
  // (5050) and a 64th tag, which page 0 has no room for (5200).
  int16_t orderCreate(WORKAREA* area, DBORDERCREATEINFO* info) override;
  // Needs exclusive use (750). Every bag is written anew from its first tag
  // place; a bag that is not NZR-named and holds custom tags is left alone,
  // and a custom tag of an NZR bag keeps the keys the program gave it. A tag
  // whose build fails is left empty, never pointing at pages of another.
  int16_t orderListRebuild(WORKAREA* area) override;
  // Tags are not deleted by name in this driver.
  int16_t orderDelete(WORKAREA*, const char*) override { return 0; }

 protected:
  // A name with the NZR extension (or none: the structural bag) opens as an
  // NZR bag; any other name opens the file exactly as named.
  int16_t addListedBag(WORKAREA* area, driver::TableArea& table, const char* name, DBORDERINFO& info) override;
  int16_t addProductionBag(WORKAREA* area, driver::TableArea& table, const std::string& path,
                           DBORDERINFO& info) override;

 private:
  // Opens the bag at `path` (or answers for it when it is open already);
  // `nzrNamed`: it is read as an NZR bag.
  int16_t addBagAt(WORKAREA* area, driver::TableArea& table, const std::string& path, bool structural,
                   bool nzrNamed, DBORDERINFO& info);
};

}  // namespace mxe::nzr
