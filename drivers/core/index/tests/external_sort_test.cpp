/*
 * Tests an external sort that takes fixed-length keys, each followed by a four-byte little-endian
 * number, and gives them back in key order. It sorts in memory when the planned count fits the run
 * buffer, and through runs in a temporary file otherwise. The helpers number items 1..n in the
 * order added, so a stable sort of the same items shows whether equal keys kept that order. Other
 * tests check the cap on memory, the file's permissions and removal, and the errors for an
 * uncreatable file and for more items than planned.
 */
#include "core/index/external_sort.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/index/index_error.h"
#include "os/endian.h"

namespace mxe::index {
namespace {

struct Item {
  std::string key;
  uint32_t number;
};

// Each item next() returns is keyLength key bytes followed by the number; a null pointer ends the
// loop.
std::vector<Item> drain(ExternalSort& sort, size_t keyLength) {
  std::vector<Item> out;
  while (const uint8_t* item = sort.next())
    out.push_back({std::string(reinterpret_cast<const char*>(item), keyLength), os::load_le32(item + keyLength)});
  return out;
}

void addAll(ExternalSort& sort, const std::vector<Item>& items) {
  for (const auto& it : items) {
    uint8_t number[4];
    os::store_le32(number, it.number);
    // The key's string must hold keyLength bytes, as randomItems makes it, since add is given only
    // a pointer.
    sort.add(reinterpret_cast<const uint8_t*>(it.key.data()), number);
  }
}

// Keys of few letters (many equal keys, many equal first bytes) after a
// leading part `shared` that every key has; or, with `anyByte`, of bytes of
// every value.
std::vector<Item> randomItems(size_t n, size_t keyLength, uint32_t seed, const std::string& shared = "",
                              bool anyByte = false) {
  std::mt19937 rng(seed);
  std::vector<Item> items;
  for (size_t i = 0; i < n; ++i) {
    std::string key(keyLength, ' ');
    // Few letters make equal keys common: with keyLength 3 there are only 4^3 = 64 keys; past
    // eight bytes only 'a' and 'b' are used.
    for (auto& c : key) c = anyByte ? char(rng()) : char('a' + rng() % (keyLength > 8 ? 2 : 4));
    // The key keeps keyLength bytes as long as `shared` is no longer than the key.
    key.replace(0, shared.size(), shared);
    // Numbers start at 1 in the order made, so equal keys can be told apart in the result.
    items.push_back({key, uint32_t(i + 1)});
  }
  return items;
}

// Expected order: stable by key (ascending or descending).
std::vector<Item> expected(std::vector<Item> items, bool descending) {
  // stable_sort keeps equal keys in the order added, the order the sort under test must keep.
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    return descending ? a.key > b.key : a.key < b.key;
  });
  return items;
}

void expectSame(const std::vector<Item>& got, const std::vector<Item>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].key, want[i].key) << i;
    ASSERT_EQ(got[i].number, want[i].number) << i;
  }
}

TEST(IndexExternalSort, SortsInMemoryOrThroughRunsKeepingEqualKeysInOrder) {
  struct Case {
    size_t items;
    bool descending;
    bool usesFile;
    size_t keyLength = 3;
    std::string shared;
    bool anyByte = false;
  } cases[] = {{0, false, false, 3, ""},
               {50, false, false, 3, ""},
               {50, true, false, 3, ""},
               {5000, false, true, 3, ""},
               {5000, true, true, 3, ""},
               // Longer keys sharing a leading part: ordered past their first differing eight bytes.
               {3000, false, false, 21, "KEY-"},
               {3000, true, false, 21, "KEY-"},
               {3000, false, true, 21, ""},
               // Runs of keys longer than 255 bytes count what neighbours share in two bytes.
               {400, true, true, 300, "LONG"},
               // Bytes of every value, most keys apart in their first bytes; more
               // keys than one pass of counting takes.
               {40000, false, false, 10, "", true},
               {40000, true, false, 10, "", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.items) + (c.descending ? " descending" : "") + " length " +
                 std::to_string(c.keyLength));
    SortOptions options;
    options.keyLength = c.keyLength;
    options.descending = c.descending;
    // An item is the key plus four bytes. With key length 3, 700 bytes hold 100 items, so 50 items
    // stay in memory and 5000 make 50 runs. With 30000 bytes, a 21-byte key gives 1200 items a run
    // (3 runs for 3000), and a 300-byte key gives 98 (5 runs for 400). 1000000 bytes holds every
    // in-memory case.
    options.runBufferBytes = c.keyLength == 3 ? 700 : (c.usesFile ? 30000 : 1000000);
    // The seed is the count, so the ascending and descending cases of one count sort the same
    // items.
    auto items = randomItems(c.items, c.keyLength, uint32_t(c.items), c.shared, c.anyByte);
    ExternalSort sort(options, c.items);
    // plannedRuns follows from the count given to the constructor, before any item is added.
    EXPECT_EQ(sort.plannedRuns() > 0, c.usesFile);
    addAll(sort, items);
    // The path is read after the first next() and kept, so the file's removal can be checked once
    // the last item is out.
    const uint8_t* first = sort.next();
    auto temp = sort.temporaryPath();
    EXPECT_EQ(temp.has_value(), c.usesFile);
    std::vector<Item> got;
    if (first) {
      got.push_back({std::string(reinterpret_cast<const char*>(first), c.keyLength), os::load_le32(first + c.keyLength)});
      auto rest = drain(sort, c.keyLength);
      got.insert(got.end(), rest.begin(), rest.end());
    }
    expectSame(got, expected(items, c.descending));
    // Asking again after the end must give null again.
    EXPECT_EQ(sort.next(), nullptr) << "the end stays the end";
    if (temp) {
      EXPECT_FALSE(std::filesystem::exists(*temp)) << "temporary file removed";
    }
  }
}

TEST(IndexExternalSort, MemoryStaysBoundedWhateverRunBufferIsAskedFor) {
  SortOptions options;
  options.keyLength = 60;
  options.runBufferBytes = size_t(256) << 20;
  // Asked for 256 MB, the sort still plans runs for a million 64-byte items (64 MB), so the buffer
  // it uses is smaller than asked. 100000 items (6.4 MB) still fit without runs.
  EXPECT_GT(ExternalSort(options, 1'000'000).plannedRuns(), 1) << "64 MB of items";
  EXPECT_EQ(ExternalSort(options, 100'000).plannedRuns(), 0);
}

TEST(IndexExternalSort, TemporaryFileIsPrivateAndRemovedOnClose) {
  SortOptions options;
  options.keyLength = 4;
  // 80 bytes hold ten 8-byte items, so 30 items need runs and the file exists once they are added,
  // before any next().
  options.runBufferBytes = 80;
  ExternalSort sort(options, 100);
  addAll(sort, randomItems(30, 4, 7));
  auto temp = sort.temporaryPath();
  ASSERT_TRUE(temp.has_value());
  auto perms = std::filesystem::status(*temp).permissions();
  // Neither group nor others may have any permission on the file.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  sort.close();
  // A second close must do no harm; the file stays gone.
  sort.close();
  EXPECT_FALSE(std::filesystem::exists(*temp));
}

TEST(IndexExternalSort, AnUncreatableTemporaryFileIsReported) {
  SortOptions options;
  options.keyLength = 4;
  options.runBufferBytes = 80;
  options.temporaryFolder = "/nonexistent/folder/for/runs";
  ExternalSort sort(options, 100);
  try {
    // The run file cannot be created in a missing folder, so an add throws IndexError 1600.
    addAll(sort, randomItems(30, 4, 9));
    FAIL();
  } catch (const IndexError& e) {
    EXPECT_EQ(e.number(), 1600);
  }
  // After that failure next() gives no items.
  EXPECT_EQ(sort.next(), nullptr);
}

TEST(IndexExternalSort, MoreItemsThanPlannedIsRefused) {
  SortOptions options;
  options.keyLength = 4;
  options.runBufferBytes = 80;  // 10 items a run
  ExternalSort sort(options, 20);
  // Twenty planned items at ten a run make two runs.
  ASSERT_EQ(sort.plannedRuns(), 2);
  // 31 items exceed the 20 planned, so an add throws IndexError 5800 before all are added.
  auto items = randomItems(31, 4, 3);
  try {
    addAll(sort, items);
    FAIL();
  } catch (const IndexError& e) {
    EXPECT_EQ(e.number(), 5800);
  }
  // After the refusal there is nothing to read.
  EXPECT_EQ(sort.next(), nullptr);
}

}  // namespace
}  // namespace mxe::index
