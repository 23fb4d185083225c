#include "files/osl_sys.h"

#include "os/file.h"
#include "testing/temp_folder.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

using OslSysTest = TempFolderTest;

TEST(OslSys, ParentFolder) {
  EXPECT_EQ(OSLSys::GetParentFolder("/A/B/"), "/A/");
  EXPECT_EQ(OSLSys::GetParentFolder("/A/B"), "/A/");
  EXPECT_EQ(OSLSys::GetParentFolder("/A"), "/");
}

TEST_F(OslSysTest, CountsAndFindsFiles) {
  file("a.txt");
  file("B.TXT");
  file("sub/c.txt");
  file("sub/d.sur");
  file("sub/deeper/e.txt");
  EXPECT_EQ(OSLSys::GetFilesCountFromDir(dir_, false), 2);
  EXPECT_EQ(OSLSys::GetFilesCountFromDir(dir_, true), 5);
  std::vector<fs::path> found;
  OSLSys::FindAllFiles(found, dir_, "*.txt", true);
  EXPECT_EQ(found, (std::vector<fs::path>{dir_ / "sub/deeper/e.txt", dir_ / "sub/c.txt", dir_ / "B.TXT",
                                          dir_ / "a.txt"}));
}

TEST_F(OslSysTest, CopyMoveAndDelete) {
  fs::path from = file("from.txt", "one");
  fs::path to = file("to.txt", "two");
  EXPECT_FALSE(OSLSys::CopyFile(from, to, true));
  EXPECT_EQ(os::readWholeFile(to), "two");
  EXPECT_TRUE(OSLSys::CopyFile(from, to, false));
  EXPECT_EQ(os::readWholeFile(to), "one");
  EXPECT_FALSE(OSLSys::CopyFile(dir_ / "missing", to, false));
  EXPECT_TRUE(OSLSys::IsReadOnly(dir_ / "missing"));
  EXPECT_FALSE(OSLSys::IsReadOnly(to));
  EXPECT_FALSE(OSLSys::IsFileInUse(dir_ / "missing"));
  {
    os::File open = os::File::open(to, os::Access::ReadOnly, os::Share::DenyNone);
    EXPECT_TRUE(OSLSys::IsFileInUse(to));
  }
  EXPECT_FALSE(OSLSys::IsFileInUse(to));
  EXPECT_TRUE(OSLSys::DelFile(to));
  EXPECT_FALSE(fs::exists(to));
}

TEST_F(OslSysTest, MoveAllFilesKeepsTheSourceWhenANameIsTaken) {
  file("from/a.txt", "a");
  file("from/b.txt", "b");
  file("to/b.txt", "present");
  std::string errorText;
  EXPECT_FALSE(OSLSys::MoveAllFiles(dir_ / "from", dir_ / "to", errorText, true));
  EXPECT_EQ(errorText, (dir_ / "from" / "b.txt").string() + " konnte nicht verschoben werden.\r\n");
  EXPECT_TRUE(fs::exists(dir_ / "from" / "b.txt"));
  EXPECT_EQ(os::readWholeFile(dir_ / "to" / "a.txt"), "a");

  EXPECT_TRUE(OSLSys::MoveAllFiles(dir_ / "from", dir_ / "to", errorText, false));
  EXPECT_EQ(errorText, "");
  EXPECT_FALSE(fs::exists(dir_ / "from"));
  EXPECT_EQ(os::readWholeFile(dir_ / "to" / "b.txt"), "b");
}

}  // namespace
}  // namespace surva
