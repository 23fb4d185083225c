/*
 * Exercises the OSLSys file helpers inside a temporary folder: parent folders, counting and
 * finding files, single copies, moves and deletes, read-only and in-use checks, recursive folder
 * copies and moves, wildcards matched in any case, progress reported through the ui hooks, and
 * moving all files of a folder. Each test builds its files with the fixture's file helper and
 * checks results by reading them back.
 */
#include "files/osl_sys.h"

#include "os/file.h"
#include "os/ui.h"
#include "testing/temp_folder.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

using OslSysTest = TempFolderTest;

// In each case the result ends in a slash, whether or not the input has one, and the parent of /A
// is the root.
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
  // Without recursion only a.txt and B.TXT count; with recursion all five files count, d.sur
  // included.
  EXPECT_EQ(OSLSys::GetFilesCountFromDir(dir_, false), 2);
  EXPECT_EQ(OSLSys::GetFilesCountFromDir(dir_, true), 5);
  std::vector<fs::path> found;
  // *.txt matches B.TXT regardless of case and skips d.sur; the test fixes this exact order,
  // deepest files first.
  OSLSys::FindAllFiles(found, dir_, "*.txt", true);
  EXPECT_EQ(found, (std::vector<fs::path>{dir_ / "sub/deeper/e.txt", dir_ / "sub/c.txt", dir_ / "B.TXT",
                                          dir_ / "a.txt"}));
}

TEST_F(OslSysTest, CopyMoveAndDelete) {
  fs::path from = file("from.txt", "one");
  fs::path to = file("to.txt", "two");
  // With true as the third argument an existing target is refused and keeps "two"; with false it
  // is overwritten.
  EXPECT_FALSE(OSLSys::CopyFile(from, to, true));
  EXPECT_EQ(os::readWholeFile(to), "two");
  EXPECT_TRUE(OSLSys::CopyFile(from, to, false));
  EXPECT_EQ(os::readWholeFile(to), "one");
  EXPECT_FALSE(OSLSys::CopyFile(dir_ / "missing", to, false));
  // A missing file counts as read-only and as not in use.
  EXPECT_TRUE(OSLSys::IsReadOnly(dir_ / "missing"));
  EXPECT_FALSE(OSLSys::IsReadOnly(to));
  EXPECT_FALSE(OSLSys::IsFileInUse(dir_ / "missing"));
  {
    // An open handle, even one that denies nothing to others, makes IsFileInUse true until the
    // handle's scope ends.
    os::File open = os::File::open(to, os::Access::ReadOnly, os::Share::DenyNone);
    EXPECT_TRUE(OSLSys::IsFileInUse(to));
  }
  EXPECT_FALSE(OSLSys::IsFileInUse(to));
  EXPECT_TRUE(OSLSys::DelFile(to));
  EXPECT_FALSE(fs::exists(to));
}

TEST_F(OslSysTest, FoldersAreCopiedAndMovedWithTheirContent) {
  file("it's \"a\" dir/one.txt", "1");
  file("it's \"a\" dir/sub dir/two.txt", "2");
  fs::create_symlink("one.txt", dir_ / "it's \"a\" dir" / "link");
  file("copy/one.txt", "old");
  // The source ends in a doubled separator and carries quotes; copying onto an existing copy
  // folder replaces one.txt there.
  EXPECT_TRUE(OSLSys::CopyDir((dir_ / "it's \"a\" dir/").string() + "/", (dir_ / "copy/").string()));
  EXPECT_EQ(os::readWholeFile(dir_ / "copy/one.txt"), "1");
  EXPECT_EQ(os::readWholeFile(dir_ / "copy/sub dir/two.txt"), "2");
  EXPECT_EQ(fs::read_symlink(dir_ / "copy/link"), "one.txt") << "a link is copied as a link";

  // The move leaves no source folder behind.
  EXPECT_TRUE(OSLSys::MoveDir(dir_ / "copy/", dir_ / "moved", false));
  EXPECT_FALSE(fs::exists(dir_ / "copy"));
  EXPECT_EQ(os::readWholeFile(dir_ / "moved/sub dir/two.txt"), "2");
  EXPECT_FALSE(OSLSys::CopyDir(dir_ / "missing", dir_ / "x"));
  // Copying a folder into one of its own subfolders fails without creating anything.
  EXPECT_FALSE(OSLSys::CopyDir(dir_ / "moved", dir_ / "moved/sub dir/inner")) << "never into itself";
  EXPECT_FALSE(fs::exists(dir_ / "moved/sub dir/inner"));
  EXPECT_FALSE(OSLSys::MoveDir(dir_ / "missing", dir_ / "x", false));
}

TEST_F(OslSysTest, WildcardsMatchInAnyCase) {
  file("prg/libmxe7.so", "engine");
  file("prg/LIBMXECDX7.SO", "driver");
  file("prg/libother.so", "other");
  fs::create_directories(dir_ / "prg/libmxe.folder.so");
  // libmxe*.so matches both spellings and leaves libother.so and the folder whose name fits the
  // pattern.
  EXPECT_TRUE(OSLSys::CopyWildcard(dir_ / "prg/libmxe*.so", dir_ / "to dir", false));
  EXPECT_EQ(os::readWholeFile(dir_ / "to dir/libmxe7.so"), "engine");
  EXPECT_EQ(os::readWholeFile(dir_ / "to dir/LIBMXECDX7.SO"), "driver");
  EXPECT_FALSE(fs::exists(dir_ / "to dir/libother.so"));

  EXPECT_TRUE(OSLSys::MoveWildcard(dir_ / "to dir/*cdx*", dir_ / "moved", false));
  EXPECT_TRUE(fs::exists(dir_ / "moved/LIBMXECDX7.SO"));
  EXPECT_FALSE(fs::exists(dir_ / "to dir/LIBMXECDX7.SO"));

  // LIBMXE?*.so deletes libmxe7.so in any case, while libother.so and the matching folder stay.
  EXPECT_TRUE(OSLSys::DelWilcard(dir_ / "prg/LIBMXE?*.so"));
  EXPECT_FALSE(fs::exists(dir_ / "prg/libmxe7.so"));
  EXPECT_TRUE(fs::exists(dir_ / "prg/libother.so"));
  EXPECT_TRUE(fs::is_directory(dir_ / "prg/libmxe.folder.so")) << "folders are no files";
  EXPECT_TRUE(OSLSys::CopyWildcard(dir_ / "prg/*.none", dir_ / "empty", false)) << "nothing to do";
}

// Only an operation asked to show its progress reports it; a single copy names its file.
TEST_F(OslSysTest, ProgressIsShownOnlyWhenAsked) {
  std::vector<std::pair<std::string, int>> shown;
  os::ui::Hooks hooks;
  hooks.progress = [&](std::string_view what, int percent) { shown.emplace_back(what, percent); };
  // installHooks returns the hooks it replaces, which are put back before the last assertions.
  os::ui::Hooks before = os::ui::installHooks(hooks);
  fs::path from = file("Fragebogen.sur", "x");
  OSLSys::CopyFile(from, dir_ / "a.sur", false);
  OSLSys::CopyWildcard(dir_ / "*.sur", dir_ / "b", false);
  EXPECT_TRUE(shown.empty());
  // The fourth argument turns progress on; the first report names the file being copied.
  OSLSys::CopyFile(from, dir_ / "c.sur", false, true);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().first, "Fragebogen.sur");
  shown.clear();
  OSLSys::CopyWildcard(dir_ / "*.sur", dir_ / "d", true);
  os::ui::installHooks(before);
  ASSERT_FALSE(shown.empty());
  // The wildcard copy's last report is an empty name at 100 percent.
  EXPECT_EQ(shown.back(), (std::pair<std::string, int>{"", 100}));
}

TEST_F(OslSysTest, MoveAllFilesKeepsTheSourceWhenANameIsTaken) {
  file("from/a.txt", "a");
  file("from/b.txt", "b");
  file("to/b.txt", "present");
  std::string errorText;
  // With true, b.txt cannot move because to/b.txt exists; a.txt still moves, the error text names
  // the source with a CRLF ending, and the source file stays.
  EXPECT_FALSE(OSLSys::MoveAllFiles(dir_ / "from", dir_ / "to", errorText, true));
  EXPECT_EQ(errorText, (dir_ / "from" / "b.txt").string() + " konnte nicht verschoben werden.\r\n");
  EXPECT_TRUE(fs::exists(dir_ / "from" / "b.txt"));
  EXPECT_EQ(os::readWholeFile(dir_ / "to" / "a.txt"), "a");

  // With false, b.txt replaces the existing file, the error text is cleared, and the emptied
  // source folder is removed.
  EXPECT_TRUE(OSLSys::MoveAllFiles(dir_ / "from", dir_ / "to", errorText, false));
  EXPECT_EQ(errorText, "");
  EXPECT_FALSE(fs::exists(dir_ / "from"));
  EXPECT_EQ(os::readWholeFile(dir_ / "to" / "b.txt"), "b");
}

}  // namespace
}  // namespace surva
