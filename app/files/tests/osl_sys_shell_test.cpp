// The desktop side of the file utilities: links as desktop entries started
// by GLib's launcher, programs started and waited on, the desktop folder of
// the XDG user folders, file types, version resources and network names.
// Paths and arguments carry blanks, quotes, dollars and semicolons: they
// must arrive as they are, never read by a shell.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "files/network_path.h"
#include "files/osl_sys.h"
#include "os/file.h"
#include "testing/temp_folder.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

using OslSysShellTest = TempFolderTest;

// Each argument holds something a shell would change: a blank that splits words, quotes, a command
// substitution and backticks that would create the file pwned, a percent sign, a backslash, and an
// empty string that a command line built for a shell would drop.
const std::vector<std::string> kHostileArgs = {"two words", "it's \"quoted\"", "$(touch pwned); `id`", "100%", "a\\b",
                                               ""};

// A program that writes its working folder and its arguments, one a line.
fs::path argumentRecorder(const fs::path& folder, const fs::path& output) {
  // The script sleeps first, so a caller that did not wait would find no output yet. It writes to
  // a .tmp file and renames it, so the output only ever appears complete. The output path sits
  // inside single quotes in the script, so the paths used here carry no single quote.
  fs::create_directories(folder);
  fs::path script = folder / "record args.sh";
  os::writeFileReplacing(script, "#!/bin/sh\nsleep 0.2\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                                     output.string() + ".tmp' && mv '" + output.string() + ".tmp' '" +
                                     output.string() + "'\n");
  // Mode 0755 makes the script executable, so ExecAndWait runs it directly instead of handing it
  // to xdg-open.
  fs::permissions(script, fs::perms(0755));
  return script;
}

// The folder printed by pwd comes first, then each argument on its own line; the empty argument
// gives an empty line.
std::string expectedRecord(const fs::path& folder) {
  std::string text = folder.string() + "\n";
  for (const std::string& arg : kHostileArgs) text += arg + "\n";
  return text;
}

TEST_F(OslSysShellTest, ExecAndWaitStartsWithoutAShellAndWaits) {
  // The working folder's name also carries quotes and $HOME, so the folder itself must arrive
  // without expansion.
  fs::path folder = dir_ / "it's a \"folder\" $HOME";
  fs::path output = dir_ / "out.txt";
  fs::path script = argumentRecorder(folder, output);
  ASSERT_TRUE(OSLSys::ExecAndWait(script, kHostileArgs, 0));
  // Because the script sleeps before it writes, output that exists as soon as the call returns
  // shows that the call waited.
  ASSERT_TRUE(fs::exists(output)) << "returns only when the program has ended";
  EXPECT_EQ(os::readWholeFile(output), expectedRecord(folder));
  EXPECT_FALSE(fs::exists(folder / "pwned"));
  // An empty name and a missing file both fail before anything is started.
  EXPECT_FALSE(OSLSys::ExecAndWait("", {}, 0));
  EXPECT_FALSE(OSLSys::ExecAndWait(dir_ / "missing", {}, 0));
}

// GLib's launcher reads the entry as any desktop would.
TEST_F(OslSysShellTest, CreateLinkWritesADesktopEntryThatStartsTheTarget) {
  // The shell is used only to launch gio; the test is skipped where the launcher is not installed.
  if (std::system("command -v gio >/dev/null 2>&1") != 0) GTEST_SKIP() << "gio is not installed";
  fs::path work = dir_ / "work dir 'x'";
  fs::path output = dir_ / "out.txt";
  fs::path script = argumentRecorder(dir_ / "bin $x", output);
  fs::create_directories(work);
  // The name ends in .lnk, and CreateLink replaces that extension with .desktop; the entry's Name
  // is the stem, with its quotes kept.
  OSLSys::CreateLink(script, kHostileArgs, work, dir_ / "Surva \"USB\".lnk", dir_ / "surva.png", 0);
  fs::path entry = dir_ / "Surva \"USB\".desktop";
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_NE(fs::status(entry).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(os::readWholeFile(entry).find("\nName=Surva \"USB\"\n"), std::string::npos);
  EXPECT_NE(os::readWholeFile(entry).find("\nIcon=" + (dir_ / "surva.png").string() + "\n"), std::string::npos);

  // The launch starts from /, so pwd printing the work folder shows that the entry itself sets the
  // working folder.
  std::string command = "cd / && gio launch '" + entry.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << os::readWholeFile(entry);
  // The launcher does not wait for the program, so the test polls up to 100 times 50 ms, five
  // seconds in all.
  for (int i = 0; i < 100 && !fs::exists(output); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(output));
  EXPECT_EQ(os::readWholeFile(output), expectedRecord(work));
  EXPECT_FALSE(fs::exists(work / "pwned"));
}

// HOME and XDG_CONFIG_HOME are pointed at the temporary folder and restored before any expectation
// runs, so later tests see the old values.
TEST_F(OslSysShellTest, DesktopFolderComesFromTheXdgUserFolders) {
  const char* oldHome = std::getenv("HOME");
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  std::string savedHome = oldHome ? oldHome : "", savedConfig = oldConfig ? oldConfig : "";
  ::setenv("HOME", dir_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  // The desktop is named relative to $HOME and contains a blank; the test expects it expanded,
  // created when missing and returned with a trailing slash.
  file("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Mein Schreibtisch\"\n");
  std::string desktop = OSLSys::GetDesktopPath();
  oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
  oldConfig ? ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(desktop, (dir_ / "Mein Schreibtisch").string() + "/");
  EXPECT_TRUE(fs::is_directory(dir_ / "Mein Schreibtisch")) << "created when missing";
}

TEST_F(OslSysShellTest, TypeDescriptionOfAFile) {
  // A text file has a MIME type with a description; bytes of no known format fall to the default
  // type, for which the result is empty.
  EXPECT_NE(OSLSys::GetAssociatedProgramName(file("notes.txt", "Hallo")), "");
  EXPECT_EQ(OSLSys::GetAssociatedProgramName(file("noise", std::string("\x01\x02\xFF\xFE\x00\x9C", 6))), "");
}

// A PE file's VS_FIXEDFILEINFO: signature, structure version, file version
// (MS, LS), product version, flags mask and flags, then the rest.
std::string peWithVersion(size_t at, uint32_t ms, uint32_t ls, uint32_t mask, uint32_t flags) {
  // Builds the two-letter start, zeros up to offset at, thirteen 32-bit words written lowest byte
  // first, then 100 zero bytes; the product version repeats the file version.
  std::string bytes = "MZ" + std::string(at - 2, '\0');
  for (uint32_t v : {0xFEEF04BDu, 0x00010000u, ms, ls, ms, ls, mask, flags, 4u, 1u, 0u, 0u, 0u}) {
    for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 0xFF);
  }
  return bytes + std::string(100, '\0');
}

TEST_F(OslSysShellTest, FileVersionOfAVersionResource) {
  struct Case {
    size_t at;
    uint32_t mask, flags;
    const char* text;
  };
  const Case cases[] = {
      {0x400, 0x3F, 0x00, "1.2.3.4"},
      {0x400, 0x3F, 0x2B, "1.2.3.4 debug beta private special"},
      {0x400, 0x01, 0x2B, "1.2.3.4 debug"},
      {(size_t(1) << 20) - 24, 0x3F, 0x08, "1.2.3.4 private"},  // across a piece of the reading
  };
  for (const Case& c : cases) {
    fs::path exe = file("program.exe", peWithVersion(c.at, 0x00010002, 0x00030004, c.mask, c.flags));
    EXPECT_EQ(OSLSys::GetFileVersion(exe), c.text) << c.at;
  }
  // program.exe holds the last case written, whose four parts are 1, 2, 3 and 4.
  uint16_t v[4] = {};
  EXPECT_TRUE(OSLSys::GetFileVersion(dir_ / "program.exe", v[0], v[1], v[2], v[3]));
  EXPECT_EQ((std::vector<uint16_t>{v[0], v[1], v[2], v[3]}), (std::vector<uint16_t>{1, 2, 3, 4}));

  // The running test program, a file with only the two-letter start and a missing file all give
  // NoVersionInfo, and false from the overload with four parts.
  for (const fs::path& none : {fs::path("/proc/self/exe"), file("text.txt", "MZ but nothing more"), dir_ / "missing"}) {
    EXPECT_EQ(OSLSys::GetFileVersion(none), "NoVersionInfo") << none;
    EXPECT_FALSE(OSLSys::GetFileVersion(none, v[0], v[1], v[2], v[3])) << none;
  }
}

TEST(NetworkPath, ServerNameOfAPathOnANetworkMount) {
  // Each line follows the mountinfo layout: the mount point is the fifth field, a blank in it is
  // written as \040, and the filesystem type and source follow the dash.
  const std::string mountinfo =
      "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
      "40 22 0:50 / /mnt/praxis\\040daten rw - cifs //server/daten rw,vers=3.0\n"
      "41 22 0:51 / /mnt/nfs rw - nfs4 fileserver:/export/surva rw\n"
      "42 41 8:2 / /mnt/nfs/local rw - ext4 /dev/sdb1 rw\n";
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  // cifs keeps its //server source; nfs4 host:/path becomes //host/path; the ext4 mount nested at
  // /mnt/nfs/local wins over its nfs parent; /mnt/praxis only shares a string prefix with
  // /mnt/praxis daten; a relative path has no mount.
  const Case cases[] = {
      {"/mnt/praxis daten/Surva/x.sur", "//server/daten/Surva/x.sur"},
      {"/mnt/nfs/a", "//fileserver/export/surva/a"},
      {"/mnt/nfs/local/a", std::nullopt},
      {"/mnt/praxis", std::nullopt},
      {"/home/a", std::nullopt},
      {"relative/a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(networkNameOf(c.path, mountinfo), c.name) << c.path;
}

// A file on a local disk and a relative name both come back from ConvertPathToUNC unchanged.
TEST_F(OslSysShellTest, LocalPathsStayAsTheyAre) {
  std::string path = file("a b/x.sur").string();
  EXPECT_EQ(OSLSys::ConvertPathToUNC(path, true), path);
  EXPECT_EQ(OSLSys::ConvertPathToUNC("relative", false), "relative");
}

}  // namespace
}  // namespace surva
