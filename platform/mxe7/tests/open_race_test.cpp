// Opens of a shared table while other users append to it: the index file
// grows under the open, which reads its header before it takes the index
// lock. A length of the file read then must never pass for the file's
// length once the lock is held: its tags would stop at nodes the others
// have appended since and take them for damage.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kAppenders = 3;
constexpr int kOpens = 20000;

// Appends records with scattered names until `stop` exists; 0 when all went through.
int appendUntil(const std::string& file, const std::filesystem::path& stop, unsigned seed) {
  if (zr_UseEx(file.c_str(), "AP", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL) <= 0) return 2;
  zr_SetLockTimeout(30);
  for (uint32_t i = 0; !std::filesystem::exists(stop); ++i) {
    if (zr_AppendBlank() <= 0) return 3;
    zr_PutLong("ID", int32_t(100000 * seed + i));
    zr_PutString("NAME", ("A" + std::to_string((i * 2654435761u + seed) % 100000000u)).c_str());
    if (!zr_Commit()) return 4;
  }
  return zr_Close() != 0 ? 0 : 5;
}

class EngineOpenRace : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }
};

TEST_F(EngineOpenRace, SharedOpensBesideAppendersAreNeverReported) {
  const std::string file = path("race.dbf").string();
  createIdNameTable(file, ZR_TABLE_FOX, 200);
  const std::filesystem::path stop = path("stop");
  const std::vector<int> appenders =
      forkEach(kAppenders, [&](int a) { return appendUntil(file, stop, unsigned(a + 1)); });
  std::string first;
  const int reported = reportedOpens(kOpens, [&] {
    return zr_UseEx(file.c_str(), "RACE", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL);
  }, first);
  stopChildren(stop, appenders);
  EXPECT_EQ(reported, 0) << "of " << kOpens << " opens; the first: " << first;
  ASSERT_GT(zr_UseEx(file.c_str(), "RACE", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  EXPECT_GT(zr_RecCount(), 200 + kAppenders) << "the appenders appended nothing meanwhile";
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_Close(), 0);
}

}  // namespace
}  // namespace mxe7_test
