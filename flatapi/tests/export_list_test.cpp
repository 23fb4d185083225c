// The library's dynamic symbol table holds exactly the exports of the list in
// mxex7.h: nothing is missing and nothing else is visible.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "mxex7.h"

namespace {

std::set<std::string> listedExports() {
  std::set<std::string> names;
#define FLAT_TEST_NAME(result, name, params) names.insert(#name);
  MXEX7_EXPORTS(FLAT_TEST_NAME)
#undef FLAT_TEST_NAME
  return names;
}

// The defined dynamic symbols of the library, as nm lists them.
std::set<std::string> definedSymbols(const std::string& library) {
  std::set<std::string> names;
  FILE* pipe = popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (!name.empty()) names.insert(name.substr(0, name.find('@')));
  }
  EXPECT_EQ(pclose(pipe), 0);
  return names;
}

TEST(ExportList, TheLibraryExportsExactlyTheListedFunctions) {
  const std::set<std::string> listed = listedExports();
  EXPECT_EQ(listed.size(), size_t{MXEX7_EXPORT_COUNT});
  EXPECT_EQ(definedSymbols(MXEX7_LIBRARY), listed);
}

}  // namespace
