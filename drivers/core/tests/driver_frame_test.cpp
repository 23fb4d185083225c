// The load protocol and the export list of both driver libraries.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "test_host.h"

namespace mxe::test {
namespace {

// Lists the dynamic symbols a library defines, taking the last space-separated word of each nm
// line; a failed popen gives an empty set.
std::set<std::string> definedExports(const std::string& library) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only " + (programFolder() / library).string();
  FILE* pipe = popen(command.c_str(), "r");
  char line[512];
  while (pipe && fgets(line, sizeof line, pipe)) {
    std::string text(line);
    const size_t space = text.find_last_of(' ');
    std::string name = text.substr(space + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    names.insert(name);
  }
  if (pipe) pclose(pipe);
  return names;
}

TEST(DriverFrame, EachLibraryExportsExactlyTheDriverNames) {
  std::set<std::string> expected;
  std::ifstream list(MXE_EXPORT_NAMES_FILE);
  for (std::string name; std::getline(list, name);)
    if (!name.empty()) expected.insert(name);
  // The list file must hold 87 names, and both libraries must export exactly those, nothing more
  // and nothing less.
  ASSERT_EQ(expected.size(), 87u);
  EXPECT_EQ(definedExports("libmxecdx7.so"), expected);
  EXPECT_EQ(definedExports("libmxenzr7.so"), expected);
}

TEST(DriverFrame, LoadProtocolCountsAndTheTableIsComplete) {
  DriverHost host("libmxenzr7.so");
  auto load = reinterpret_cast<LoadFuncTableFn>(host.symbol("LoadFuncTable"));
  auto freeTable = reinterpret_cast<FreeFuncTableFn>(host.symbol("FreeFuncTable"));
  auto serverLoaded = reinterpret_cast<IsServerLoadedFn>(host.symbol("IsServerLoaded"));
  // The first free returns the count after dropping one load; two loads and one more free must
  // leave the count one above it.
  const int32_t base = freeTable();  // one load by the host, minus this one
  load(nullptr, "");
  load(nullptr, "");
  EXPECT_EQ(freeTable(), base + 1);
  EXPECT_EQ(serverLoaded(12345), 0);
  // The function table is read as an array of pointers, and all 83 must be set.
  const auto* slots = reinterpret_cast<void* const*>(&host.dbf());
  for (size_t i = 0; i < sizeof(DRIVERFUNCTABLE) / sizeof(void*); ++i) EXPECT_NE(slots[i], nullptr) << i;
  EXPECT_EQ(sizeof(DRIVERFUNCTABLE) / sizeof(void*), 83u);
}

TEST(DriverFrame, UnsupportedAndNotYetSupportedWorkIsReported) {
  DriverHost host("libmxecdx7.so");
  TempFolder folder;
  WORKAREA* area = host.create(folder.file("u.dbf"), "U", {{"A", MXE_VT_STRING, 0, 3, 0}});
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(host.dbf().dbfUnsupported(nullptr), 0);
  EXPECT_EQ(host.dbf().dbfFilterDlg(area, nullptr, nullptr), 0) << "no host form: nothing shown";
  VALUE key{};
  EXPECT_EQ(host.dbf().dbfSeek(area, 0, &key), 0);
  EXPECT_EQ(host.dbf().dbfTagCount(area), 0);
  // Across the calls above, only two errors are recorded, 8150 and then 5700.
  EXPECT_EQ(host.errorNumbers(), (std::vector<int32_t>{8150, 5700}));
  EXPECT_EQ(host.dbf().customKey(area, nullptr, 1), 0);
}

TEST(DriverFrame, EntryPointsRefuseAWorkAreaWithoutTable) {
  DriverHost host("libmxecdx7.so");
  // An area numbered 3 with no table opened behind it.
  WORKAREA* area = host.newArea(3);
  int flag = 0;
  EXPECT_EQ(host.dbf().dbfBof(area, &flag), 0);
  // dbfAppend reports failure as nonzero, here 3, because its success is 0; each of the three
  // calls records 3200.
  EXPECT_EQ(host.dbf().dbfAppend(area, 0), 3);
  EXPECT_EQ(host.dbf().dbfGoTop(area), 0);
  EXPECT_EQ(host.errorNumbers(), (std::vector<int32_t>{3200, 3200, 3200}));
}

}  // namespace
}  // namespace mxe::test
