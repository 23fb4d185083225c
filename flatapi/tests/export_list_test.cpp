// The library's dynamic symbol table holds exactly the exports of the list in
// mxex7.h: nothing is missing and nothing else is visible.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "mxex7.h"
#include "run_command.h"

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
  std::istringstream lines(flat_test::runCommand("nm -D --defined-only '" + library + "' 2>&1"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    names.insert(name.empty() ? line : name.substr(0, name.find('@')));
  }
  return names;
}

TEST(ExportList, TheLibraryExportsExactlyTheListedFunctions) {
  const std::set<std::string> listed = listedExports();
  EXPECT_EQ(listed.size(), size_t{MXEX7_EXPORT_COUNT});
  EXPECT_EQ(definedSymbols(MXEX7_LIBRARY), listed);
}

}  // namespace
