// The CDX driver's index operations: the core's shared bag adapter on
// compound (.CDX) and single-tag (.IDX) compact index files. Each open index
// file is a bag shared by the orders of its tags; the bag closes with its
// last order. Shared tables take the bag's index lock around every key
// change and every walk, so each process sees the others' changes.
#pragma once

#include <memory>
#include <span>

#include "cdx/index/cdx_bag.h"
#include "cdx/index/cdx_index_file.h"
#include "cdx/index/cdx_tag.h"
#include "format_adapters/bag_index_format.h"

namespace mxe::cdx {

// What compact index files make different for the shared adapter.
struct CdxFormat {
  using Tag = CdxTag;
  struct BagFile {
    std::unique_ptr<CdxIndexFile> file;
    std::unique_ptr<CdxBag> directory;  // compound files only
    bool compound() const { return directory != nullptr; }
  };
  using Bag = driver::FormatBag<CdxFormat>;

  // The lock byte of a shared table's file (a reader's only reads the change counter).
  static driver::BagLockResult lockFile(Bag& bag, uint32_t timeoutSeconds);
  static void unlockFile(Bag& bag, bool wrote);
  static void reloadTag(CdxTag& tag) { tag.reloadRoot(); }
  static void forgetBagCache(Bag& bag);
  static void writeBagChanges(Bag& bag, bool release);
  static void closingOrder(Bag& bag, bool) { writeBagChanges(bag, false); }
  static bool addKey(Bag&, CdxTag& tag, std::span<const uint8_t> key, uint32_t record) {
    return tag.addKey(key, record);
  }
  static bool deleteKey(Bag&, CdxTag& tag, std::span<const uint8_t> key, uint32_t record) {
    return tag.deleteKey(key, record);
  }
  // Pages stay in memory; those of a shared table only while the file's
  // change counter shows no other writer. Nobody else reads the file of an
  // exclusive table: its written pages wait in memory and go to disk
  // together when its orders close or its changes are written back.
  static std::unique_ptr<index::PageFile> pageFile(os::File& handle, bool shared);
  // The index file and, in a compound file, its tag directory. Throws IndexError(800, 2200).
  static void readBagFile(Bag& bag);
  static void dropBagFile(Bag& bag) {
    bag.directory.reset();
    bag.file.reset();
  }
  static index::WriteMarks& marksOf(Bag& bag) { return bag.file->marks(); }
  static uint64_t pagesEnd(Bag& bag) { return bag.file->endOfFile(); }
  // The pages a failed change took from those nothing referenced are
  // counted again by the next build.
  static void cutPagesEnd(Bag& bag, uint64_t end) {
    bag.file->setEndOfFile(end);
    bag.file->forgetUnreferenced();
  }
  static constexpr uint64_t kPageBytes = kPageSize;
  static void writeMarks(Bag& bag) { bag.file->writeMarks(); }
};

class CdxIndexFormat final : public driver::BagIndexFormat<CdxFormat> {
 public:
  int16_t orderCreate(WORKAREA* area, DBORDERCREATEINFO* info) override;
  int16_t orderListRebuild(WORKAREA* area) override;
  int16_t orderDelete(WORKAREA* area, const char* tagName) override;

 protected:
  // A name with ".IDX" opens a single-tag file, whose order becomes the
  // controlling one; any other name a compound file (".CDX" by default).
  int16_t addListedBag(WORKAREA* area, driver::TableArea& table, const char* name, DBORDERINFO& info) override;
  int16_t addProductionBag(WORKAREA* area, driver::TableArea& table, const std::string& path,
                           DBORDERINFO& info) override;

 private:
  // Opens the index file at `path` (or answers for it when it is open
  // already) and appends the orders of its tags.
  int16_t addBagAt(WORKAREA* area, driver::TableArea& table, const std::string& path, bool structural,
                   DBORDERINFO& info);
};

}  // namespace mxe::cdx
