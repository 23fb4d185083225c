// A relative user-function folder is the program's folder's subfolder, never
// the working folder's. The drivers read their user-function file once, when
// they are loaded: this program loads them for this test alone.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

namespace fs = std::filesystem;

// A folder of its own in the program's folder, removed again.
class ProgramSubfolder {
 public:
  ProgramSubfolder() {
    std::string pattern = (binFolder() / "udftestXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~ProgramSubfolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class EngineUdfPath : public EngineTest {};

TEST_F(EngineUdfPath, ARelativeFolderIsTakenFromTheProgramsFolder) {
  requireDriver(ZR_TABLE_FOX);
  ProgramSubfolder udf;
  fs::copy_file(binFolder() / "libexpr_test_udf.so", udf.path() / "libexpr_test_udf.so");
  std::ofstream(udf.path() / "MXECDX.UDF") << "[UDF01]\nDLLName=libexpr_test_udf.so\nDLLFuncName=udfAdd\n"
                                              "xBaseFuncName=ADDUP\nReturnType=N\nParam1Type=N\nParam2Type=N\n";
  // The working folder holds a file of the same name that must not be read.
  const fs::path working = fs::current_path();
  fs::current_path(folder());
  const std::string relative = udf.path().filename().string();
  fs::create_directory(folder() / relative);
  std::ofstream(folder() / relative / "MXECDX.UDF") << "[UDF01]\nDLLName=libnothere.so\nDLLFuncName=udfAdd\n";

  zr_SetUDFPath(relative.c_str());
  EXPECT_EQ(fs::path(zr_GetUDFPath()), udf.path() / "");
  const std::string table = path("t.dbf").string();
  ASSERT_GT(zr_CreateNew(table.c_str(), "T", ZR_TABLE_FOX, 1), 0);
  zr_CreateField("AMOUNT", "N", 8, 2);
  ASSERT_NE(zr_CreateExec(), 0);
  ASSERT_GT(zr_AppendBlank(), 0);
  clearReports();
  EXPECT_DOUBLE_EQ(zr_EvalNumeric("ADDUP(2, 3)"), 5.0);
  EXPECT_TRUE(codes().empty());
  zr_Close();
  fs::current_path(working);
}

}  // namespace
}  // namespace mxe7_test
