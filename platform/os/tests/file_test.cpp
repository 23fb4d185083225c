/*
 * Tests os::File and the functions around it against real files in a fresh temporary folder,
 * covering share modes, other openers, positioned I/O, error codes, identity, permissions,
 * replacement and case-insensitive lookup. Tests that need a second owner fork a ChildProcess and
 * drive it with one-byte messages, so each check runs while the child holds the file in a known
 * state.
 */
#include "os/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "child_process.h"
#include "os/byte_range_lock.h"
#include "os/folder_listings.h"

namespace os {
namespace {

using testing::ChildChannel;
using testing::ChildProcess;
using testing::TempFolder;

// The file is written in binary mode, so no newline translation occurs, and the temporary stream
// closes at the end of the statement, so the file is complete before the next line runs.
void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class OsFile : public ::testing::Test {
 protected:
  TempFolder folder;
  std::filesystem::path table = folder / "TABLE.DBF";
  // Each test starts from the ten-byte table "0123456789", which later checks compare against.
  void SetUp() override { writeText(table, "0123456789"); }
};

TEST_F(OsFile, ShareModesBetweenHandlesOfOneProcess) {
  struct Case {
    Share first, second;
    bool secondOpens;
  } cases[] = {
      {Share::DenyNone, Share::DenyNone, true},
      {Share::DenyNone, Share::Exclusive, false},
      {Share::Exclusive, Share::DenyNone, false},
      {Share::Exclusive, Share::Exclusive, false},
  };
  // Each case is tried with a read-only and with a read-write second open; the first handle closes
  // at the end of each inner pass.
  for (const Case& c : cases) {
    for (Access secondAccess : {Access::ReadOnly, Access::ReadWrite}) {
      File first = File::open(table, Access::ReadWrite, c.first);
      if (c.secondOpens) {
        EXPECT_NO_THROW(File::open(table, secondAccess, c.second));
      } else {
        EXPECT_THROW(File::open(table, secondAccess, c.second), SharingViolation);
      }
    }
    // Closing the first handle frees the file for anyone.
    EXPECT_NO_THROW(File::open(table, Access::ReadWrite, Share::Exclusive));
  }
}

TEST_F(OsFile, ShareModesAcrossProcesses) {
  for (Share held : {Share::DenyNone, Share::Exclusive}) {
    // The child holds the table open read-only with the share mode under test until the parent's
    // wait closes the pipe and ends its receive.
    ChildProcess child([&](const ChildChannel& channel) {
      File file = File::open(table, Access::ReadOnly, held);
      channel.send('o');
      channel.receive();
      return 0;
    });
    ASSERT_EQ(child.channel().receive(), 'o');
    EXPECT_THROW(File::open(table, Access::ReadWrite, Share::Exclusive), SharingViolation);
    if (held == Share::Exclusive) {
      EXPECT_THROW(File::open(table, Access::ReadOnly, Share::DenyNone), SharingViolation);
    } else {
      EXPECT_NO_THROW(File::open(table, Access::ReadOnly, Share::DenyNone));
    }
    // The child's handle closes as the child exits, so an exclusive open succeeds again
    // afterwards.
    EXPECT_EQ(child.wait(), 0);
    EXPECT_NO_THROW(File::open(table, Access::ReadWrite, Share::Exclusive));
  }
}

TEST_F(OsFile, AHandleTellsWhetherAnotherHasTheFileOpen) {
  File first = File::open(table, Access::ReadWrite, Share::DenyNone);
  EXPECT_FALSE(first.openElsewhere());
  {
    File second = File::open(table, Access::ReadOnly, Share::DenyNone);
    EXPECT_TRUE(first.openElsewhere());
    EXPECT_TRUE(second.openElsewhere());
  }
  EXPECT_FALSE(first.openElsewhere());
  ChildProcess child([&](const ChildChannel& channel) {
    File file = File::open(table, Access::ReadOnly, Share::DenyNone);
    channel.send('o');
    channel.receive();
    return 0;
  });
  ASSERT_EQ(child.channel().receive(), 'o');
  // A handle in another process counts too, and it stops counting once that process has exited.
  EXPECT_TRUE(first.openElsewhere());
  child.channel().send('x');
  EXPECT_EQ(child.wait(), 0);
  EXPECT_FALSE(first.openElsewhere());
}

TEST_F(OsFile, TruncatingCreateOfAFileInUseFailsAndKeepsItsData) {
  File user = File::open(table, Access::ReadOnly, Share::DenyNone);
  // The refused truncating open leaves the data untouched, as the next line checks.
  EXPECT_THROW(File::open(table, Access::ReadWrite, Share::Exclusive, Disposition::CreateOrTruncate),
               SharingViolation);
  EXPECT_EQ(readWholeFile(table), "0123456789");
  user.close();
  File created = File::open(table, Access::ReadWrite, Share::Exclusive, Disposition::CreateOrTruncate);
  EXPECT_EQ(created.size(), 0u);
}

TEST_F(OsFile, OpenFailuresCarryErrnoNameAndSystemText) {
  try {
    // The error keeps the errno, the system text for that errno, and the file name inside its
    // message.
    File::open(folder / "MISSING.DBF", Access::ReadOnly, Share::DenyNone);
    FAIL() << "opened a missing file";
  } catch (const OsError& e) {
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_EQ(e.systemText(), systemMessage(ENOENT));
    EXPECT_NE(std::string(e.what()).find("MISSING.DBF"), std::string::npos);
  }
  try {
    File::open(table, Access::ReadWrite, Share::Exclusive, Disposition::CreateNew);
    FAIL() << "created over an existing file";
  } catch (const OsError& e) {
    EXPECT_EQ(e.code(), EEXIST);
  }
  EXPECT_THROW(File::open(folder.path(), Access::ReadOnly, Share::DenyNone), OsError);
  // A pipe in a table's place is refused at once instead of blocking.
  ASSERT_EQ(::mkfifo((folder / "PIPE.DBF").c_str(), 0444), 0);
  EXPECT_THROW(File::open(folder / "PIPE.DBF", Access::ReadOnly, Share::DenyNone), OsError);
}

TEST_F(OsFile, PositionedReadWriteSizeTruncate) {
  File file = File::open(table, Access::ReadWrite, Share::Exclusive);
  file.writeAt(12, "AB", 2);  // beyond the end: the gap reads as zero bytes
  EXPECT_EQ(file.size(), 14u);
  char buffer[20] = {};
  // Reading 20 bytes from offset 8 of the 14-byte file gives 6 bytes: "89", the two zero bytes of
  // the gap at offsets 10 and 11, and "AB".
  EXPECT_EQ(file.readAt(8, buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), std::string("89\0\0AB", 6));
  file.truncate(4);
  EXPECT_EQ(file.size(), 4u);
  // After truncating to 4 bytes, offset 4 is the end of the file, so the read returns 0 bytes.
  EXPECT_EQ(file.readAt(4, buffer, 1), 0u);
  file.flush();

  file.close();
  File readOnly = File::open(table, Access::ReadOnly, Share::DenyNone);
  try {
    readOnly.writeAt(0, "x", 1);
    FAIL() << "wrote through a read-only handle";
  } catch (const OsError& e) {
    // A write through a read-only handle fails with EBADF, the errno a descriptor opened only for
    // reading gives.
    EXPECT_EQ(e.code(), EBADF);
  }
  EXPECT_THROW(readOnly.truncate(0), OsError);
}

TEST_F(OsFile, IdentityFollowsTheFileNotTheName) {
  File a = File::open(table, Access::ReadOnly, Share::DenyNone);
  ASSERT_EQ(::link(table.c_str(), (folder / "ALIAS.DBF").c_str()), 0);
  File b = File::open(folder / "ALIAS.DBF", Access::ReadOnly, Share::DenyNone);
  writeText(folder / "OTHER.DBF", "x");
  File c = File::open(folder / "OTHER.DBF", Access::ReadOnly, Share::DenyNone);
  EXPECT_EQ(a.identity(), b.identity());
  EXPECT_NE(a.identity(), c.identity());
  // Identity belongs to the file, while handleId tells apart two handles of the same file.
  EXPECT_NE(a.handleId(), b.handleId());
  // The share mode belongs to the file, whatever name opened it.
  EXPECT_THROW(File::open(folder / "ALIAS.DBF", Access::ReadOnly, Share::Exclusive), SharingViolation);
}

TEST_F(OsFile, FileWithoutWritePermissionOpensForReadingAndStillLocks) {
  // The table is made read-only and the folder reachable by others, so an unprivileged child can
  // still open the table.
  ASSERT_EQ(::chmod(table.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  // The child gives up root's right to write anything, so the file is really read-only for it.
  ChildProcess child([&](const ChildChannel& channel) {
    // When running as root, the child switches to user and group 65534; setgid must come first
    // because, once the user id is dropped, the group can no longer be changed, and exit code 10
    // reports that the switch failed.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    File file = File::open(table, Access::ReadOnly, Share::DenyNone);
    // Each failed check returns its own exit code, from 1 to 5, which the parent prints when the
    // child does not send 'r'.
    if (file.descriptorWritable()) return 1;
    if (readWholeFile(table) != "0123456789") return 2;
    try {
      File::open(table, Access::ReadWrite, Share::DenyNone);
      return 3;
    } catch (const OsError& e) {
      // Asking for write access to a 0444 file must fail with EACCES, not with a sharing error.
      if (e.code() != EACCES) return 4;
    }
    // A byte-range lock needs no write access: the child locks byte 10 through its read-only
    // handle.
    if (!tryLockRange(file, 10, 1)) return 5;
    channel.send('r');
    channel.receive();
    return 0;
  });
  if (child.channel().receive() != 'r') FAIL() << "child failed with " << child.wait();
  File writer = File::open(table, Access::ReadWrite, Share::DenyNone);
  // The writer in this process sees the child's lock and cannot take that byte itself.
  EXPECT_TRUE(isRangeLockedByOther(writer, 10, 1));
  EXPECT_FALSE(tryLockRange(writer, 10, 1));
  EXPECT_THROW(File::open(table, Access::ReadWrite, Share::Exclusive), SharingViolation);
  child.channel().send('q');
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(OsFile, DeleteRenameAndReplaceWaitForOtherUsers) {
  auto other = folder / "OTHER.DBF";
  writeText(other, "other");
  {
    File user = File::open(table, Access::ReadOnly, Share::DenyNone);
    // While any handle has the file open, removing it, renaming it, or replacing onto it or from
    // it all throw and change nothing.
    EXPECT_THROW(removeFile(table), SharingViolation);
    EXPECT_THROW(renameFile(table, folder / "NEW.DBF"), SharingViolation);
    EXPECT_THROW(replaceFile(other, table), SharingViolation);
    EXPECT_THROW(replaceFile(table, other), SharingViolation);
  }
  EXPECT_TRUE(fileExists(table));
  EXPECT_EQ(readWholeFile(other), "other");

  try {
    // renameFile never overwrites an existing target; it fails with EEXIST instead.
    renameFile(table, other);
    FAIL() << "rename replaced an existing file";
  } catch (const OsError& e) {
    EXPECT_EQ(e.code(), EEXIST);
  }
  renameFile(table, folder / "NEW.DBF");
  EXPECT_FALSE(fileExists(table));
  replaceFile(folder / "NEW.DBF", other);
  EXPECT_EQ(readWholeFile(other), "0123456789");
  removeFile(other);
  EXPECT_FALSE(fileExists(other));
  EXPECT_THROW(removeFile(other), OsError);
}

TEST_F(OsFile, ReplacementFileReplacesOnlyOnCommit) {
  // The distinctive mode 0640 lets the test check later that replacing the file keeps its
  // permissions.
  ASSERT_EQ(::chmod(table.c_str(), 0640), 0);
  std::filesystem::path temp;
  {
    // Destroyed without a commit, the replacement removes its temporary file and leaves the table
    // as it was.
    ReplacementFile abandoned(table);
    abandoned.file().writeAt(0, "lost", 4);
    temp = abandoned.temporaryPath();
    EXPECT_EQ(temp.parent_path(), folder.path());
    EXPECT_TRUE(fileExists(temp));
  }
  EXPECT_FALSE(fileExists(temp));
  EXPECT_EQ(readWholeFile(table), "0123456789");

  {
    File user = File::open(table, Access::ReadOnly, Share::DenyNone);
    ReplacementFile refused(table);
    refused.file().writeAt(0, "new", 3);
    // A commit is refused while another handle has the table open, and the table keeps its data.
    EXPECT_THROW(refused.commit(), SharingViolation);
  }
  EXPECT_EQ(readWholeFile(table), "0123456789");

  writeFileReplacing(table, "new content");
  EXPECT_EQ(readWholeFile(table), "new content");
  struct stat st = {};
  ASSERT_EQ(::stat(table.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  auto fresh = folder / "FRESH.INI";
  writeFileReplacing(fresh, "x");
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  // The umask can only be read by setting it, so it is set to 0 and restored at once; a newly
  // created file should get 0666 without the masked bits.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
  // Nothing but the two files is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

TEST_F(OsFile, TemporaryFilesArePrivateAndUnique) {
  // Two temporary files made with the same prefix in one folder get different names, and both
  // names start with that prefix.
  File a = createTemporaryFile(folder.path(), "mx");
  File b = createTemporaryFile(folder.path(), "mx");
  EXPECT_NE(a.path(), b.path());
  EXPECT_EQ(a.path().parent_path(), folder.path());
  EXPECT_EQ(a.path().filename().string().rfind("mx", 0), 0u);
  struct stat st = {};
  ASSERT_EQ(::stat(a.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(a.share(), Share::Exclusive);
  a.writeAt(0, "tmp", 3);
  EXPECT_EQ(a.size(), 3u);
  EXPECT_THROW(File::open(a.path(), Access::ReadOnly, Share::DenyNone), SharingViolation);
  EXPECT_THROW(createTemporaryFile(folder / "missing", "mx"), OsError);

  const std::filesystem::path one = createTemporaryFolder(folder.path(), ".mx~");
  const std::filesystem::path two = createTemporaryFolder(folder.path(), ".mx~");
  EXPECT_NE(one, two);
  EXPECT_EQ(one.parent_path(), folder.path());
  ASSERT_EQ(::stat(one.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_THROW(createTemporaryFolder(folder / "missing", ".mx~"), OsError);
}

TEST_F(OsFile, FindFileIgnoringCase) {
  // Two of these names differ only in case, so the lookup has to choose between them.
  for (const char* name : {"Table.cdx", "TABLE.CDX", "memo.FPT", "Ärger.dbf"}) writeText(folder / name, "");
  struct Case {
    const char* wanted;
    const char* found;  // nullptr: none
  } cases[] = {
      {"TABLE.CDX", "TABLE.CDX"},   // the exact name wins
      {"table.cdx", "TABLE.CDX"},   // else the first in byte order
      {"MEMO.fpt", "memo.FPT"},
      {"ärger.DBF", "Ärger.dbf"},   // Latin-1 letters fold as well
      {"TABLE.FPT", nullptr},
      {"", nullptr},
      {"../TABLE.CDX", nullptr},
  };
  // "TABLE.CDX" sorts before "Table.cdx" in byte order because 'A' (0x41) precedes 'a' (0x61),
  // which is why the lowercase "table.cdx" finds the capitalised name.
  for (const Case& c : cases) {
    auto found = findFileIgnoringCase(folder.path(), c.wanted);
    if (!c.found) {
      EXPECT_FALSE(found) << c.wanted;
    } else {
      ASSERT_TRUE(found) << c.wanted;
      EXPECT_EQ(*found, folder / c.found) << c.wanted;
    }
  }
  EXPECT_FALSE(findFileIgnoringCase(folder / "missing", "TABLE.CDX"));
}

// A folder that cannot be listed is no folder without the file: a user who
// may enter the folder but not read it (root included, once it runs as
// nobody) still finds the exact name, and is told that any other case is
// unknown instead of being told it is not there.
TEST_F(OsFile, FindFileIgnoringCaseTellsAFolderItCannotList) {
  writeText(folder / "Table.cdx", "");
  // Mode 0311 lets the owner write to and enter the folder but not list it, and lets others enter
  // it, so the child can still reach the file after dropping root.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0311), 0);
  ChildProcess child([&](const ChildChannel&) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
    const auto exact = findFileIgnoringCase(folder.path(), "Table.cdx");
    if (!exact || *exact != folder / "Table.cdx") return 1;
    // Without a listing, neither a different case of an existing name nor a name that is absent
    // can be decided, so both throw EACCES.
    for (const char* unknown : {"TABLE.CDX", "TABLE.FPT"}) {
      try {
        findFileIgnoringCase(folder.path(), unknown);
        return 2;
      } catch (const OsError& e) {
        if (e.code() != EACCES) return 3;
      }
    }
    return 0;
  });
  // The wait comes before the chmod, because restoring the mode any earlier could let the child
  // list the folder after all.
  const int result = child.wait();
  ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);
  EXPECT_EQ(result, 0) << "1: the exact name was not found; 2: another case was taken for missing";
  const auto found = findFileIgnoringCase(folder.path(), "TABLE.CDX");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, folder / "Table.cdx");
}

}  // namespace
}  // namespace os
