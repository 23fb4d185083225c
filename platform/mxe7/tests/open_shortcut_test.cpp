// The open's short ways past the look into the tags (an index file that
// names the table's last record as keyed, a clean check remembered for
// files unchanged since) see what that look sees: a tag keyed on a memo
// whose last record's memo another program rewrote in place, the record's
// bytes kept, and a header whose two fields of one length another program
// swapped. Each open after such a change reports the tags (800), on every
// table format, as the full look did before the short ways came.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kRows = 60;

std::string noteOf(int id) { return "note of " + std::to_string(10000 + id) + " " + std::string(40, char('a' + id % 26)); }

class EngineOpenShortcut : public EngineTest {
 protected:
  // A table of ID, NAME and CITY (both C(12)) and NOTE, with tags on ID and
  // NAME and, `memoTag`, on the start of NOTE.
  void create(const std::string& file, const Format& format, bool memoTag) {
    ASSERT_GT(zr_CreateNew(file.c_str(), "SC", format.type, 4), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 12, 0);
    zr_CreateField("CITY", "C", 12, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int id = 1; id <= kRows; ++id) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", id);
      zr_PutString("NAME", ("N" + std::to_string(id * 7919 % 1000)).c_str());
      zr_PutString("CITY", ("C" + std::to_string(id * 613 % 1000)).c_str());
      zr_PutMemo("NOTE", noteOf(id).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    if (memoTag) {
      ASSERT_GT(zr_IndexTag(nullptr, "NOTEKEY", "LEFT(NOTE,16)", 0, 0, nullptr), 0);
    }
    ASSERT_NE(zr_Close(), 0);
  }
};

// Another program's change that leaves every byte of the table's records as
// they were.
void rewriteLastNote(const std::filesystem::path& memoFile) {
  std::vector<uint8_t> bytes = readFile(memoFile);
  const std::string was = "note of " + std::to_string(10000 + kRows), now = "NOTE OF 99999";
  const auto at = std::search(bytes.begin(), bytes.end(), was.begin(), was.end());
  ASSERT_NE(at, bytes.end()) << "the last note is not in the memo file as written";
  std::copy(now.begin(), now.end(), at);
  writeFile(memoFile, bytes);
}

void swapNameAndCity(const std::filesystem::path& table) {
  std::vector<uint8_t> bytes = readFile(table);
  const auto name = std::search(bytes.begin() + 32, bytes.end(), std::begin("NAME"), std::end("NAME") - 1);
  const auto city = std::search(bytes.begin() + 32, bytes.end(), std::begin("CITY"), std::end("CITY") - 1);
  ASSERT_NE(name, bytes.end());
  ASSERT_NE(city, bytes.end());
  std::swap_ranges(name, name + 4, city);
  writeFile(table, bytes);
}

TEST_F(EngineOpenShortcut, AnOpenSeesAMemoKeyRewrittenInPlaceAndFieldsSwappedInTheHeader) {
  struct Change {
    const char* what;
    bool memoTag;
    std::function<void(const std::filesystem::path& table, const std::filesystem::path& memo)> make;
  } changes[] = {
      {"the last record's memo rewritten in place", true,
       [](const auto&, const auto& memo) { rewriteLastNote(memo); }},
      {"two fields of one length swapped in the header", false,
       [](const auto& table, const auto&) { swapNameAndCity(table); }},
  };
  auto table = [&](const Format& format, size_t c) { return path(std::string(format.name) + std::to_string(c) + ".dbf"); };
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    for (size_t c = 0; c < std::size(changes); ++c) create(table(format, c).string(), format, changes[c].memoTag);
  }
  // Files whose last change lies past the coarsest clock grain, as a
  // user's tables do: an open may remember a clean check of them.
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  for (const Format& format : kFormats) {
    for (size_t c = 0; c < std::size(changes); ++c) {
      SCOPED_TRACE(std::string(format.name) + ": " + changes[c].what);
      const std::string file = table(format, c).string();
      // A shared writer names its last record as keyed; the opens after it
      // find the files clean, and remember it.
      ASSERT_GT(zr_UseEx(file.c_str(), "SC", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL), 0);
      ASSERT_NE(zr_Go(kRows), 0);
      ASSERT_NE(zr_Rlock(kRows), 0);
      zr_PutLong("ID", kRows);
      ASSERT_NE(zr_Commit(), 0);
      ASSERT_NE(zr_Close(), 0);
      for (int open = 0; open < 2; ++open) {
        clearReports();
        ASSERT_GT(zr_UseEx(file.c_str(), "SC", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL), 0);
        EXPECT_TRUE(codes().empty());
        ASSERT_NE(zr_Close(), 0);
      }
      changes[c].make(file, std::filesystem::path(file).replace_extension(format.memoExt));
      for (int open = 0; open < 3; ++open) {
        clearReports();
        ASSERT_GT(zr_UseEx(file.c_str(), "SC", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL), 0);
        EXPECT_TRUE(reported(800)) << "open " << open + 1 << " took the tags as they were";
        ASSERT_NE(zr_Close(), 0);
      }
    }
  }
}

}  // namespace
}  // namespace mxe7_test
