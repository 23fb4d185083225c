/*
 * Tests loading user functions from a UDF text file whose sections each name a library and a
 * function. Rows are added in order until the first section that fails, and libraries are looked
 * up only in the UDF file's own folder. The file path joins folder and name with one slash.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frame/user_functions.h"
#include "test_host.h"

namespace mxe::driver {
namespace {

namespace fs = std::filesystem;

class DriverUserFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample library sits next to the UDF file as libsample.so, and as libevil.so in a folder
    // outside it, so a refusal cannot come from a missing file.
    fs::copy_file(test::programFolder() / "libdriver_udf_sample.so", folder.path() / "libsample.so");
    fs::create_directory(outside.path() / "lib");
    fs::copy_file(test::programFolder() / "libdriver_udf_sample.so", outside.path() / "lib" / "libevil.so");
  }
  std::string writeUdf(const std::string& text) {
    const std::string path = folder.file("MXECDX.UDF");
    std::ofstream(path) << text;
    return path;
  }
  test::TempFolder folder, outside;
};

TEST_F(DriverUserFunctions, LoadsRowsUntilTheFirstFailureAndKeepsTheReason) {
  UserFunctionTable table;
  // UDF03 names a function the library lacks, so loading stops there with one error naming it, and
  // UDF04 is never loaded even though it would succeed.
  loadUserFunctions(table, writeUdf("[UDF01]\nDLLName=libsample.so\nDLLFuncName=sample_one\n"
                                    "xBaseFuncName=MyLongFunction\nReturnType=Julian\nParam1Type=String\n"
                                    "Param2Type=Char\n"
                                    "[UDF02]\nDLLName=x\nDLLName32=" + folder.file("libsample.so") +
                                    "\nDLLFuncName=sample_two\nxBaseFuncName=two\nReturnType=numeric\n"
                                    "Param1Type=N\nParam2Type=L\nParam3Type=D\n"
                                    "[UDF03]\nDLLName=libsample.so\nDLLFuncName=no_such_function\n"
                                    "[UDF04]\nDLLName=libsample.so\nDLLFuncName=sample_one\n"));
  ASSERT_EQ(table.rows.size(), 2u);
  const UserFunction& one = table.rows[0];
  // Names are cut to 8 characters and upper-cased, Julian gives result type d, and Param2Type=Char
  // ends the argument list at one.
  EXPECT_EQ(one.name, "MYLONGFU");
  EXPECT_EQ(one.resultType, 'd');
  EXPECT_EQ(one.argCount, 1);
  EXPECT_EQ(one.argTypes[0], 'C');
  EXPECT_EQ(one.argTypes[1], 0);  // only S means character for arguments
  // functionByArgCount is indexed by argument count, so only slot 1 is filled for a one-argument
  // function.
  EXPECT_NE(one.functionByArgCount[1], nullptr);
  EXPECT_EQ(one.functionByArgCount[0], nullptr);
  const UserFunction& two = table.rows[1];
  // DLLName32, a path inside the UDF folder, is used in place of DLLName=x.
  EXPECT_EQ(two.name, "TWO");
  EXPECT_EQ(two.resultType, 'N');
  EXPECT_EQ(two.argCount, 3);
  EXPECT_EQ((std::array<char, 3>{'N', 'L', 'D'}), two.argTypes);
  auto add = reinterpret_cast<int (*)(int, int)>(two.functionByArgCount[3]);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  ASSERT_EQ(table.loadErrors.size(), 1u);
  EXPECT_NE(table.loadErrors[0].find("no_such_function"), std::string::npos);
}

TEST_F(DriverUserFunctions, LoadsNoLibraryFromOutsideTheFilesFolder) {
  const std::string cases[] = {
      (outside.path() / "lib" / "libevil.so").string(),
      "../" + outside.path().filename().string() + "/lib/libevil.so",
      "libc.so.6",  // the search path is never asked
  };
  // An absolute path, a path climbing out through .., and a bare system library name are each
  // refused with exactly one error.
  for (const std::string& library : cases) {
    UserFunctionTable table;
    loadUserFunctions(table, writeUdf("[UDF01]\nDLLName=" + library + "\nDLLFuncName=sample_one\n"));
    EXPECT_TRUE(table.rows.empty()) << library;
    EXPECT_EQ(table.loadErrors.size(), 1u) << library;
  }
}

TEST_F(DriverUserFunctions, ASectionWithoutLibraryEndsLoading) {
  UserFunctionTable table;
  loadUserFunctions(table, writeUdf("[UDF01]\nDLLFuncName=sample_one\n[UDF02]\nDLLName=libsample.so\n"));
  // A section without DLLName ends loading quietly, with no row and no error, even though later
  // sections follow.
  EXPECT_TRUE(table.rows.empty());
  EXPECT_TRUE(table.loadErrors.empty());
  UserFunctionTable missing;
  // A missing UDF file leaves the table empty.
  loadUserFunctions(missing, folder.file("NONE.UDF"));
  EXPECT_TRUE(missing.rows.empty());
  EXPECT_EQ(userFunctionFilePath("/opt/udf", "MXECDX.UDF"), "/opt/udf/MXECDX.UDF");
  // A trailing slash on the folder is not doubled.
  EXPECT_EQ(userFunctionFilePath("/opt/udf/", "MXECDX.UDF"), "/opt/udf/MXECDX.UDF");
}

}  // namespace
}  // namespace mxe::driver
