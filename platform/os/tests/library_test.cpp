/*
 * Exercises os::Library, a loader for shared objects, together with its raw counterparts
 * loadLibrary, findSymbol and freeLibrary, against a plugin built next to the test program. Checks
 * that exported symbols resolve, that modulePath and moduleFolder map a code address back to its
 * file, and that relative or bad paths fail with an OsError carrying an errno, the file name and
 * the system text.
 */
#include "os/library.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "child_process.h"

namespace os {
namespace {

// The tests run in the program's folder, where the plugin is built too.
std::filesystem::path programFolder() {
  // /proc/self/exe is the Linux link to the running executable, so its parent is the program's
  // folder, whatever the working folder.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::filesystem::path pluginPath() { return programFolder() / "libos_test_plugin.so"; }

TEST(OsLibrary, LoadsByAbsolutePathAndFindsExports) {
  Library plugin = Library::open(pluginPath());
  auto answer = plugin.function<int (*)()>("os_test_plugin_answer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // The test expects a symbol without default visibility and an unknown name to give nullptr, not
  // an exception.
  EXPECT_EQ(plugin.symbol("os_test_plugin_hidden"), nullptr);
  EXPECT_EQ(plugin.symbol("no_such_symbol"), nullptr);

  // The module that holds the function is the plugin; its folder the program's.
  EXPECT_EQ(modulePath(reinterpret_cast<const void*>(answer)), pluginPath());
  EXPECT_EQ(moduleFolder(reinterpret_cast<const void*>(answer)), programFolder());

  std::string error;
  void* raw = loadLibrary(pluginPath(), &error);
  ASSERT_NE(raw, nullptr) << error;
  // The raw handle must resolve to the same address as the Library, so both opens share one loaded
  // module.
  EXPECT_EQ(findSymbol(raw, "os_test_plugin_answer"), reinterpret_cast<void*>(answer));
  freeLibrary(raw);
}

TEST(OsLibrary, ModuleOfTheProgramIsAbsolute) {
  auto folder = moduleFolder(reinterpret_cast<const void*>(&programFolder));
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, programFolder());
  // A null address belongs to no module and gives an empty result.
  EXPECT_FALSE(modulePath(nullptr));
}

TEST(OsLibrary, RefusesRelativeNamesAndReportsFailures) {
  testing::TempFolder folder;
  // A file with text content exists but is no shared object, so only the loader can report why it
  // fails.
  std::ofstream(folder / "libnot.so") << "not a library";
  struct Case {
    std::filesystem::path path;
    int code;
  } cases[] = {
      {"libos_test_plugin.so", EINVAL},    // present in the working folder, still refused
      {"./libos_test_plugin.so", EINVAL},
      {folder / "libmissing.so", ENOENT},
      {folder / "libnot.so", 0},           // the loader's own text
  };
  for (const Case& c : cases) {
    try {
      Library::open(c.path);
      ADD_FAILURE() << "loaded " << c.path;
    } catch (const OsError& e) {
      EXPECT_EQ(e.code(), c.code) << c.path;
      EXPECT_NE(std::string(e.what()).find(c.path.filename().string()), std::string::npos) << e.what();
      EXPECT_FALSE(e.systemText().empty()) << c.path;
    }
    std::string error;
    // The raw call reports the same failures through its error string instead of throwing.
    EXPECT_EQ(loadLibrary(c.path, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace os
