// Damaged NZR index files through the engine's entry points: an engine-written
// structural index with its file header, tag directory, tag headers, interior
// pages and leaf entries damaged one at a time. Every order walks and seeks
// right or its read is reported, before and after writes through the damage,
// and no write through a damaged index changes another record's data or grows
// the index file past what it writes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "os/endian.h"

namespace mxe7_test {
namespace {

constexpr int kRecords = 400;
constexpr size_t kPage = 1024;
constexpr int kChanged = 10, kDeleted = 20, kSought = 17;

using Bytes = std::vector<uint8_t>;

std::string nameOf(int i) { return "Name " + std::to_string(100 + i * 919 % 1000) + " of the table"; }
int32_t amountOf(int i) { return i * 4481 % 100000; }

// The engine-written index, read as its layout has it.
struct Index {
  Bytes bytes;

  uint32_t at32(size_t at) const { return os::load_le32(&bytes[at]); }
  void put16(size_t at, uint16_t value) { os::store_le16(&bytes[at], value); }
  void put32(size_t at, uint32_t value) { os::store_le32(&bytes[at], value); }

  // Tag `tag` (0 NAME, 1 AMOUNT): its header page, root and key length.
  uint32_t header(int tag) const { return at32(14 + size_t(tag) * 16 + 12); }
  uint32_t root(int tag) const { return at32(header(tag) + 2); }
  size_t keyLength(int tag) const { return os::load_le16(&bytes[header(tag) + 8]); }
  bool leaf(uint32_t page) const { return (bytes[page] & 0x02) != 0; }
  uint16_t count(uint32_t page) const { return os::load_le16(&bytes[page + 2]); }
  // Child `i` of an interior page (0 the leftmost).
  size_t childAt(uint32_t page, int tag, size_t i) const {
    return i == 0 ? page + 4 : page + 8 + (i - 1) * (keyLength(tag) + 8);
  }
  // The leaf reached by taking the first (or last) child all the way down.
  uint32_t edgeLeaf(int tag, bool last) const {
    uint32_t page = root(tag);
    while (!leaf(page)) page = at32(childAt(page, tag, last ? count(page) : 0));
    return page;
  }
  // Entry `i` (from 0) of a leaf: its offset in the file.
  size_t entry(uint32_t page, size_t i) const {
    size_t at = page + 6;
    for (size_t n = 0; n < i; ++n) at += bytes[at + bytes[page + 1]];
    return at;
  }
  unsigned width(uint32_t page) const { return bytes[page + 1]; }
};

struct Damage {
  const char* name;
  std::function<void(Index&)> apply;
  // The damage leaves pages that hold together but say other things (a key
  // of another record, another order): what the order shows cannot be told
  // from a sound one.
  bool readsMayDiffer = false;
};

std::vector<Damage> damages() {
  auto text = [](Index& x, size_t at, const std::string& value) {
    std::fill(x.bytes.begin() + long(at), x.bytes.begin() + long(at) + 256, 0);
    std::copy(value.begin(), value.end(), x.bytes.begin() + long(at));
  };
  return {
      // The file header and the tag directory.
      {"tag count 0", [](Index& x) { x.put16(2, 0); }},
      {"tag count 64", [](Index& x) { x.put16(2, 64); }},
      {"tag count 65535", [](Index& x) { x.put16(2, 0xFFFF); }},
      {"free page head at page 0", [](Index& x) { x.put32(6, 0); }},
      {"free page head on a live leaf", [](Index& x) { x.put32(6, x.edgeLeaf(0, false)); }},
      {"free page head on a tag header", [](Index& x) { x.put32(6, x.header(1)); }},
      {"free page head past the file", [](Index& x) { x.put32(6, 0x7FFFFC00); }},
      {"free page head off a page", [](Index& x) { x.put32(6, 1000); }},
      {"end offset 0", [](Index& x) { x.put32(10, 0); }},
      {"end offset inside the pages", [](Index& x) { x.put32(10, 2 * kPage); }},
      {"end offset far past the file", [](Index& x) { x.put32(10, 0xFFFFF000); }},
      {"end offset off a page", [](Index& x) { x.put32(10, uint32_t(x.bytes.size() + 100)); }},
      // A directory entry that leads to no tag header leaves the whole bag
      // out without a report, as does a header without its signature: the
      // table opens without the index, whose orders are then simply absent.
      {"tag header at 0", [](Index& x) { x.put32(14 + 12, 0); }},
      {"tag header off a page", [](Index& x) { x.put32(14 + 12, x.header(0) + 7); }},
      {"tag header past the file", [](Index& x) { x.put32(14 + 12, 0x40000000); }},
      {"tag header on a leaf", [](Index& x) { x.put32(14 + 12, x.edgeLeaf(0, false)); }},
      {"tag name without its end", [](Index& x) { std::fill(x.bytes.begin() + 14, x.bytes.begin() + 26, 'A'); }},
      // A tag header.
      {"tag signature gone", [](Index& x) { x.bytes[x.header(0)] = 0; }},
      {"root 0", [](Index& x) { x.put32(x.header(0) + 2, 0); }},
      {"root past the file", [](Index& x) { x.put32(x.header(0) + 2, 0x40000000); }},
      {"root off a page", [](Index& x) { x.put32(x.header(0) + 2, x.root(0) + 12); }},
      {"root on its own tag header", [](Index& x) { x.put32(x.header(0) + 2, x.header(0)); }},
      {"root on the file header", [](Index& x) { x.put32(x.header(0) + 2, kPage); }},
      {"root on the other tag's root", [](Index& x) { x.put32(x.header(0) + 2, x.root(1)); }, true},
      {"root on a leaf below it", [](Index& x) { x.put32(x.header(0) + 2, x.edgeLeaf(0, true)); }, true},
      {"key length 0", [](Index& x) { x.put16(x.header(0) + 8, 0); }},
      {"key length 1 on a text", [](Index& x) { x.put16(x.header(0) + 8, 1); }, true},
      {"key length 251", [](Index& x) { x.put16(x.header(0) + 8, 251); }},
      {"key length 65535", [](Index& x) { x.put16(x.header(0) + 8, 0xFFFF); }},
      {"key length 4 on a number", [](Index& x) { x.put16(x.header(1) + 8, 4); }},
      {"key length 1 on a number", [](Index& x) { x.put16(x.header(1) + 8, 1); }},
      {"key type 65535", [](Index& x) { x.put16(x.header(1) + 6, 0xFFFF); }},
      {"key type of a text on a number", [](Index& x) { x.put16(x.header(1) + 6, os::load_le16(&x.bytes[x.header(0) + 6])); }},
      {"descending", [](Index& x) { x.put16(x.header(0) + 12, 1); }, true},
      {"unique", [](Index& x) { x.put16(x.header(0) + 10, 1); }},
      {"custom flag", [](Index& x) { x.bytes[x.header(0) + 1] |= 0x04; }, true},
      {"stored-text flag", [](Index& x) { x.bytes[x.header(0) + 1] |= 0x02; }, true},
      {"key expression garbage", [=](Index& x) { text(x, x.header(0) + 14, ")(NAME+"); }},
      {"key expression of another type", [=](Index& x) { text(x, x.header(0) + 14, "AMOUNT"); }, true},
      {"key expression without its end", [](Index& x) {
         std::fill(x.bytes.begin() + long(x.header(0) + 14), x.bytes.begin() + long(x.header(0) + 14 + 256), 'N');
       }},
      {"FOR expression garbage", [=](Index& x) { text(x, x.header(0) + 270, "AMOUNT >"); }},
      {"FOR expression that holds for none", [=](Index& x) { text(x, x.header(0) + 270, ".F."); }, true},
      // Interior pages.
      // An interior page cut to its first child is a smaller tree that holds
      // together, as deletions leave one: nothing in the file tells the keys
      // cut off from keys deleted, and the open no longer counts every key.
      {"interior key count 0", [](Index& x) { x.put16(x.root(0) + 2, 0); }, true},
      {"interior key count 65535", [](Index& x) { x.put16(x.root(0) + 2, 0xFFFF); }},
      {"child at page 0", [](Index& x) { x.put32(x.root(0) + 4, 0); }},
      {"child past the file", [](Index& x) { x.put32(x.root(0) + 4, 0x40000000); }},
      {"child off a page", [](Index& x) { x.put32(x.root(0) + 4, x.edgeLeaf(0, false) + 3); }},
      {"child is the page itself", [](Index& x) { x.put32(x.root(0) + 4, x.root(0)); }},
      {"child on a tag header", [](Index& x) { x.put32(x.root(0) + 4, x.header(0)); }},
      {"last child on the first", [](Index& x) {
         x.put32(x.childAt(x.root(0), 0, x.count(x.root(0))), x.edgeLeaf(0, false));
       }, true},
      {"child on the other tag's leaf", [](Index& x) { x.put32(x.root(0) + 4, x.edgeLeaf(1, false)); }, true},
      {"interior record 0", [](Index& x) { x.put32(x.root(0) + 8 + 4, 0); }, true},
      {"interior flags of a leaf", [](Index& x) { x.bytes[x.root(0)] |= 0x02; }},
      // Leaves and their entries.
      {"leaf flags of an interior page", [](Index& x) { x.bytes[x.edgeLeaf(0, false)] &= uint8_t(~0x02); }},
      {"leaf width 0", [](Index& x) { x.bytes[x.edgeLeaf(0, false) + 1] = 0; }},
      {"leaf width 4", [](Index& x) { x.bytes[x.edgeLeaf(0, false) + 1] = 4; }},
      {"leaf key count 0", [](Index& x) { x.put16(x.edgeLeaf(0, false) + 2, 0); }, true},
      {"leaf key count one more", [](Index& x) {
         const uint32_t leaf = x.edgeLeaf(0, false);
         x.put16(leaf + 2, uint16_t(x.count(leaf) + 1));
       }},
      {"leaf key count 65535", [](Index& x) { x.put16(x.edgeLeaf(1, true) + 2, 0xFFFF); }},
      {"leaf used length 1100", [](Index& x) { x.put16(x.edgeLeaf(0, false) + 4, 1100); }},
      {"leaf used length 5", [](Index& x) { x.put16(x.edgeLeaf(0, false) + 4, 5); }},
      {"leaf used length one short", [](Index& x) {
         const uint32_t leaf = x.edgeLeaf(0, true);
         x.put16(leaf + 4, uint16_t(os::load_le16(&x.bytes[leaf + 4]) - 1));
       }},
      {"entry record 0", [](Index& x) { x.put16(x.entry(x.edgeLeaf(0, false), 0), 0); }},
      // A key of a record past the count is what an append that never
      // finished leaves: it is passed over, and the key it replaced is gone.
      {"entry record past the table", [](Index& x) { x.put16(x.entry(x.edgeLeaf(1, false), 2), 60000); }, true},
      {"entry record of another record", [](Index& x) {
         const uint32_t leaf = x.edgeLeaf(0, false);
         x.put16(x.entry(leaf, 1), os::load_le16(&x.bytes[x.entry(leaf, 0)]));
       }, true},
      {"entry length 0", [](Index& x) {
         const uint32_t leaf = x.edgeLeaf(0, false);
         x.bytes[x.entry(leaf, 3) + x.width(leaf)] = 0;
       }},
      {"entry length 255", [](Index& x) {
         const uint32_t leaf = x.edgeLeaf(0, false);
         x.bytes[x.entry(leaf, 3) + x.width(leaf)] = 255;
       }},
      {"entry length one more", [](Index& x) {
         const uint32_t leaf = x.edgeLeaf(1, false);
         x.bytes[x.entry(leaf, 0) + x.width(leaf)] += 1;
       }},
      {"entry duplicate count past the key", [](Index& x) {
         const uint32_t leaf = x.edgeLeaf(0, false);
         x.bytes[x.entry(leaf, 2) + x.width(leaf) + 1] = 250;
       }},
      {"entry duplicate count on the first entry", [](Index& x) {
         const uint32_t leaf = x.edgeLeaf(0, true);
         x.bytes[x.entry(leaf, 0) + x.width(leaf) + 1] = 5;
       }, true},
      {"entry tail garbage", [](Index& x) {
         const uint32_t leaf = x.edgeLeaf(0, false);
         const size_t at = x.entry(leaf, 4) + x.width(leaf) + 2;
         std::fill(x.bytes.begin() + long(at), x.bytes.begin() + long(at) + 3, 0xFF);
       }, true},
      {"two entries' records swapped", [](Index& x) {
         const uint32_t leaf = x.edgeLeaf(1, false);
         std::swap(x.bytes[x.entry(leaf, 5)], x.bytes[x.entry(leaf, 9)]);
         std::swap(x.bytes[x.entry(leaf, 5) + 1], x.bytes[x.entry(leaf, 9) + 1]);
       }, true},
      {"interior keys out of order", [](Index& x) {
         const uint32_t root = x.root(0);
         const size_t entry = x.keyLength(0) + 8;
         std::swap_ranges(x.bytes.begin() + long(root + 8), x.bytes.begin() + long(root + 8 + entry),
                          x.bytes.begin() + long(root + 8 + entry));
       }, true},
      // The file itself.
      {"file cut in half", [](Index& x) { x.bytes.resize(x.bytes.size() / 2); }},
      {"file cut to its first page", [](Index& x) { x.bytes.resize(kPage); }},
  };
}

class DamagedIndexFiles : public NzrEngineTest {
 protected:

  std::filesystem::path table() const { return path("t.dbf"); }
  std::filesystem::path index() const { return path("t.nzr"); }

  void create() {
    ASSERT_GT(zr_CreateNew(table().c_str(), "T", ZR_TABLE_NZR, 2), 0);
    zr_CreateField("NAME", "C", 24, 0);
    zr_CreateField("AMOUNT", "N", 8, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= kRecords; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", nameOf(i).c_str());
      zr_PutLong("AMOUNT", amountOf(i));
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr), 0);
    zr_CloseAll();
  }

  bool open(int16_t mode) { return zr_UseEx(table().c_str(), "T", mode, ZR_TABLE_NZR, ZR_COMMIT_NORMAL) > 0; }

  // Walks the order named `tag` from the top and seeks record kSought's
  // key: what it shows must be every record once, in key order, unless a
  // report came. A missing order shows nothing and is let be.
  void checkOrder(const char* tag, int records, bool readsMayDiffer) {
    SCOPED_TRACE(tag);
    const bool byName = std::string(tag) == "NAME";
    clearReports();
    const int16_t order = zr_TagArea(tag);
    if (order <= 0 || zr_SetOrder(order) == 0) return;
    std::vector<int32_t> seen;
    std::vector<std::string> keys;
    for (zr_GoTop(); zr_Eof() == 0 && seen.size() <= size_t(records) + 1; zr_Skip(1)) {
      seen.push_back(zr_RecNo());
      // Numbers are compared as fixed-width texts of their sign-free values.
      const char* name = byName ? zr_GetString("NAME") : nullptr;
      keys.push_back(byName ? std::string(name ? name : "") : std::to_string(1000000 + zr_GetLong("AMOUNT")));
    }
    std::vector<int32_t> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> every(static_cast<size_t>(records));
    for (int i = 0; i < records; ++i) every[size_t(i)] = i + 1;
    const bool walkedRight = sorted == every && std::is_sorted(keys.begin(), keys.end());
    const bool walkReported = !codes().empty();
    const size_t reportsBefore = codes().size();
    if (!readsMayDiffer && !walkReported) {
      EXPECT_TRUE(walkedRight) << "the order showed " << seen.size() << " records";
      if (!walkedRight && getenv("SHOW_WALK")) {
        std::string shown;
        for (size_t i = 0; i < seen.size() && i < 30; ++i) shown += std::to_string(seen[i]) + ":" + keys[i] + " ";
        ADD_FAILURE() << shown;
      }
    }
    const std::string key = byName ? nameOf(kSought) : std::to_string(amountOf(kSought));
    const bool found = zr_Seek(key.c_str()) != 0 && zr_RecNo() == kSought;
    if (!readsMayDiffer && codes().size() == reportsBefore) {
      EXPECT_TRUE(found) << "the seek missed its key unreported";
    }
  }
};

TEST_F(DamagedIndexFiles, EveryOrderReadsRightOrIsReportedAndWritesKeepTheOtherRecords) {
  create();
  const Bytes soundTable = readFile(table());
  Index sound{readFile(index())};
  ASSERT_FALSE(sound.leaf(sound.root(0))) << "the NAME tag must have an interior root";
  ASSERT_FALSE(sound.leaf(sound.root(1))) << "the AMOUNT tag must have an interior root";
  const size_t headerLength = os::load_le16(&soundTable[8]), recordLength = os::load_le16(&soundTable[10]);
  auto recordOf = [&](const Bytes& dbf, int n) {
    const size_t at = headerLength + size_t(n - 1) * recordLength;
    return at + recordLength <= dbf.size() ? Bytes(dbf.begin() + long(at), dbf.begin() + long(at + recordLength)) : Bytes();
  };
  for (const int16_t mode : {ZR_OPEN_EXCLUSIVE, ZR_OPEN_SHARED}) {
    for (const Damage& damage : damages()) {
      SCOPED_TRACE(std::string(damage.name) + (mode == ZR_OPEN_SHARED ? ", shared" : ", exclusive"));
      Index damaged = sound;
      damage.apply(damaged);
      writeFile(table(), soundTable);
      writeFile(index(), damaged.bytes);
      clearReports();
      if (!open(mode)) {
        EXPECT_FALSE(codes().empty()) << "an open refused without a report";
        continue;
      }
      {
        SCOPED_TRACE("before the writes");
        // The open reports a tag whose keys it counts short or over.
        const bool mayDiffer = damage.readsMayDiffer || !codes().empty();
        checkOrder("NAME", kRecords, mayDiffer);
        checkOrder("AMOUNT", kRecords, mayDiffer);
      }
      // Writes through the damage, each with the NAME order current so that
      // keys move in the damaged tree: a changed key, a deletion, an
      // append. Each may be refused; none may touch another record.
      zr_SetOrder(zr_TagArea("NAME"));
      if (zr_Go(kChanged) != 0 && zr_Rlock(kChanged) != 0) {
        zr_PutString("NAME", "Aaron");
        zr_PutLong("AMOUNT", 99999);
        zr_Commit();
        zr_Unlock(kChanged);
      }
      if (zr_Go(kDeleted) != 0 && zr_Rlock(kDeleted) != 0) {
        zr_Delete();
        zr_Commit();
        zr_Unlock(kDeleted);
      }
      if (zr_AppendBlank() > 0) {
        zr_PutString("NAME", "Zacharias");
        zr_PutLong("AMOUNT", 1);
        zr_Commit();
      }
      zr_CloseAll();
      EXPECT_LE(std::filesystem::file_size(index()), sound.bytes.size() + 256 * 1024) << "the index file grew";
      const Bytes after = readFile(table());
      for (int i = 1; i <= kRecords; ++i) {
        if (i == kChanged || i == kDeleted) continue;
        EXPECT_EQ(recordOf(after, i), recordOf(soundTable, i)) << "record " << i << " changed by a write to another";
      }
      // The orders after the writes: what the writes left reads right or is reported.
      clearReports();
      if (!open(ZR_OPEN_SHARED)) {
        EXPECT_FALSE(codes().empty()) << "an open refused without a report";
        continue;
      }
      SCOPED_TRACE("after the writes");
      const int records = zr_RecCount();
      const bool mayDiffer = damage.readsMayDiffer || !codes().empty();
      checkOrder("NAME", records, mayDiffer);
      checkOrder("AMOUNT", records, mayDiffer);
      zr_CloseAll();
    }
  }
}

}  // namespace
}  // namespace mxe7_test
