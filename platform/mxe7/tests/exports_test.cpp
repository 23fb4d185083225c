// The dynamic symbol tables: the engine exports exactly the 184 zr_ entry
// points, each driver exactly its 81 dbf entry points and six plain exports,
// so that nothing of one library can bind to another's code.
#include <cstdio>
#include <set>
#include <string>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

// Each nm line ends in the symbol name after its last space. A version suffix from '@' on is cut,
// so "name@@VER" counts as name. When popen fails, the set stays empty and the comparison fails.
std::set<std::string> definedDynamicSymbols(const std::filesystem::path& library) {
  // The path is single-quoted so that a space in the bin folder's path stays within one argument.
  std::string command = "nm -D --defined-only '" + library.string() + "'";
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    auto space = text.rfind(' ');
    std::string name = space == std::string::npos ? text : text.substr(space + 1);
    auto version = name.find('@');
    if (version != std::string::npos) name.resize(version);
    if (!name.empty()) names.insert(name);
  }
  pclose(pipe);
  return names;
}

// MXE_ZR_ENTRY_POINTS applies the given macro to each entry point's result, name and params; this
// one turns each name into a string literal and a comma.
#define MXE7_TEST_NAME(result, name, params) #name,
const std::set<std::string> kEngineNames = {MXE_ZR_ENTRY_POINTS(MXE7_TEST_NAME)};
#undef MXE7_TEST_NAME

// Six plain exports, then the 81 dbf entry points. A name listed twice would shrink the set below
// 87 and fail the size check.
const std::set<std::string> kDriverNames = {
    "GetFuncTable", "LoadFuncTable", "FreeFuncTable", "IsServerLoaded", "BuildFilterDialog",
    "StatusBarWndProc", "dbfBof", "dbfEof", "dbfFound", "dbfGoBottom", "dbfGo", "dbfGoTop",
    "dbfSeek", "dbfSkip", "dbfSkipFilter", "dbfAddField", "dbfAppend", "dbfDelete", "dbfDeleted",
    "dbfFieldCount", "dbfFieldName", "dbfFlush", "dbfGetValue", "dbfGoCold", "dbfGoHot",
    "dbfPutRec", "dbfPutValue", "dbfRecall", "dbfRecCount", "dbfRecno", "dbfSetFieldExtent",
    "dbfAlias", "dbfClose", "dbfCreate", "dbfInfo", "dbfNew", "dbfOpen", "dbfRelease",
    "dbfSysName", "dbfPack", "dbfTrans", "dbfTransRec", "dbfXmlRec", "dbfTagCount", "dbfTagInfo",
    "dbfZap", "dbfChildEnd", "dbfChildStart", "dbfChildSync", "dbfSyncChildren", "dbfClearRel",
    "dbfForceRel", "dbfRelEval", "dbfUnsupported", "dbfSetRel", "dbfOrderListAdd",
    "dbfOrderListClear", "dbfOrderListDelete", "dbfOrderListFocus", "dbfOrderListRebuild",
    "dbfOrderCreate", "dbfOrderInfo", "dbfClearFilter", "dbfClearLocate", "dbfClearScope",
    "dbfFilterText", "dbfSetFilter", "dbfSetLocate", "dbfSetScope", "dbfClearQuery",
    "dbfSetQuery", "dbfTestQuery", "dbfQueryCount", "dbfFilterAlias", "dbfFilterDlg",
    "dbfSetQueryBit", "dbfGetQueryBit", "dbfCompile", "dbfEvalBlock", "dbfLock", "dbfUnlock",
    "dbfSetPassword", "dbfEncryptDbf", "dbfDecryptDbf", "dbfUpdateCustomHeader",
    "dbfHandleCount", "dbfHandles"};

TEST(EngineExports, EngineExportsExactlyTheEntryPointList) {
  // A set drops duplicates, so matching the entry count shows the macro names each entry point
  // once.
  ASSERT_EQ(kEngineNames.size(), size_t{MXE_ZR_ENTRY_COUNT});
  // Exact equality fails on a missing export as well as on any extra defined symbol.
  EXPECT_EQ(definedDynamicSymbols(binFolder() / "libmxe7.so"), kEngineNames);
}

TEST(EngineExports, EachDriverExportsExactlyItsEntryPoints) {
  ASSERT_EQ(kDriverNames.size(), size_t{87});
  int checked = 0;
  for (const char* library : {"libmxecdx7.so", "libmxenzr7.so"}) {
    std::filesystem::path file = binFolder() / library;
    // A driver that is not built is passed over; the test is skipped only when neither driver is
    // there.
    if (!std::filesystem::exists(file)) continue;
    EXPECT_EQ(definedDynamicSymbols(file), kDriverNames) << library;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no driver library is built yet";
}

}  // namespace
}  // namespace mxe7_test
