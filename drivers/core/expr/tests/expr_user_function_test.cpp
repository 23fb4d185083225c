// User functions named in a temporary user-function file and called from
// expressions; libraries outside the file's folder, missing libraries and
// missing functions are refused when the file is loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "expr_test_host.h"

namespace mxe::expr_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLibrary = "libexpr_test_udf.so";

class ExprUserFunctionTest : public ::testing::Test {
 protected:
  fs::path folder;
  std::unique_ptr<ExprHost> host;
  WORKAREA* area = nullptr;

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mxeudfXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    fs::copy_file(programFolder() / kLibrary, folder / kLibrary);
  }
  void TearDown() override {
    host.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // Writes the user-function file (sections UDF01 upward) and starts the host on it.
  void load(const std::vector<std::string>& sections) {
    std::ofstream out(folder / "TEST.UDF");
    for (size_t i = 0; i < sections.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "UDF%02zu", i + 1);
      out << "[" << name << "]\n" << sections[i] << "\n";
    }
    out.close();
    host = std::make_unique<ExprHost>(folder.string() + "/");
    area = host->createFixture();
    ASSERT_NE(area, nullptr);
  }

  static std::string section(const std::string& library, const std::string& function, const std::string& name,
                             const std::string& result, const std::vector<std::string>& params = {}) {
    std::string text = "DLLName=" + library + "\nDLLFuncName=" + function + "\nxBaseFuncName=" + name +
                       "\nReturnType=" + result + "\n";
    for (size_t i = 0; i < params.size(); ++i) text += "Param" + std::to_string(i + 1) + "Type=" + params[i] + "\n";
    return text;
  }
};

TEST_F(ExprUserFunctionTest, LoadedFunctionsAreCalledWithTypedArguments) {
  load({
      section(kLibrary, "udfGreet", "greet", "String", {"String"}),
      section(kLibrary, "udfAdd", "AddUp", "Numeric", {"Numeric", "Numeric"}),
      section(kLibrary, "udfIsLonger", "ISLONGERTHAN", "Logical", {"S", "N", "L"}),
      section(kLibrary, "udfNextDay", "NEXTDAY", "Julian", {"Julian"}),
      section(kLibrary, "udfHuge", "HUGE", "S"),
      section(kLibrary, "udfNothing", "NOTHING", "N"),
      section(kLibrary, "udfShadow", "UPPER", "S", {"S"}),
      section(kLibrary, "udfDateText", "DATETEXT", "Date", {"L"}),
      section(kLibrary, "udfMissing", "MISSING", "S"),
      section(kLibrary, "udfGreet", "LATER", "S", {"S"}),
  });
  TASKSTATE& task = host->task();
  EXPECT_TRUE(host->reported(5900));
  EXPECT_EQ(evaluate(task, "GREET(TRIM(NAME))").value.text, "Hello, Miller");
  EXPECT_EQ(evaluate(task, "ADDUP(QTY, 1)").value.number, 43);
  // The name is cut to 8 characters.
  EXPECT_TRUE(evaluate(task, "ISLONGER(NAME, 10, .F.)").value.logical);
  EXPECT_FALSE(evaluate(task, "ISLONGER(NAME, 10, .T.)").value.logical);
  EXPECT_EQ(evaluate(task, "DTOS(NEXTDAY(BORN))").value.text, "19900518");
  // A user function shadows the built-in function of the same name.
  EXPECT_EQ(evaluate(task, "UPPER('x')").value.text, "shadow");
  // A text longer than the free scratch space is refused, not copied.
  EXPECT_EQ(evaluate(task, "HUGE()").error, 7000);
  // A date text becomes a julian number in key form; blanks give 0.
  for (const bool blank : {false, true}) {
    uint8_t* code = expr::exprCompile(&task, blank ? "DATETEXT(.T.)" : "DATETEXT(.F.)");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(expr::exprResultType(&task), 'D');
    const uint8_t* key = expr::exprEvaluateKey(&task, code);
    ASSERT_NE(key, nullptr);
    double julian;
    std::memcpy(&julian, key, 8);
    EXPECT_EQ(julian, blank ? 0 : 2448029);
    EXPECT_EQ(expr::exprResultType(&task), 'd');
    expr::releaseCodeBlock(code);
  }
  EXPECT_EQ(evaluate(task, "NOTHING()").error, 6800);
  EXPECT_EQ(evaluate(task, "ADDUP(QTY)").error, 6600);
  EXPECT_EQ(evaluate(task, "ADDUP(NAME, 1)").error, 7700);
  // User-function rows are not variants of one another: GREET(1) must not
  // become a call of the next row, ADDUP, which takes a number first.
  EXPECT_EQ(evaluate(task, "GREET(1)").error, 7700);
  // Loading stopped at the missing function: neither it nor later rows are callable.
  EXPECT_EQ(evaluate(task, "MISSING()").error, 6400);
  EXPECT_EQ(evaluate(task, "LATER('a')").error, 6400);
}

TEST_F(ExprUserFunctionTest, LibrariesOutsideTheFilesFolderAreRefused) {
  const fs::path outside = programFolder() / kLibrary;
  load({section(outside.string(), "udfGreet", "GREET", "S", {"S"})});
  EXPECT_TRUE(host->reported(5900));
  EXPECT_EQ(evaluate(host->task(), "GREET('a')").error, 6400);
}

TEST_F(ExprUserFunctionTest, RelativeEscapesFromTheFolderAreRefused) {
  load({section("../" + folder.filename().string() + "/../x/" + kLibrary, "udfGreet", "GREET", "S", {"S"})});
  EXPECT_TRUE(host->reported(5900));
  EXPECT_EQ(evaluate(host->task(), "GREET('a')").error, 6400);
}

TEST_F(ExprUserFunctionTest, MissingLibraryIsReported) {
  load({section("libnothere.so", "udfGreet", "GREET", "S", {"S"})});
  EXPECT_TRUE(host->reported(5900));
  EXPECT_EQ(evaluate(host->task(), "GREET('a')").error, 6400);
}

}  // namespace
}  // namespace mxe::expr_test
