#include "config/shared_ini_update.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os/byte_range_lock.h"
#include "os/file.h"
#include "testing/temp_folder.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

class SharedIniUpdateTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    conf_ = dir_ / "survau.conf";
    TOSLini::CreateFromTEXT(u"[PROGRAMM]\r\nVERSION=20\r\n[F010101]\r\nTitel=Empfang\r\n", "")
        .Save(stEncryptedText, "", conf_);
  }

  fs::path conf_;
};

// Workstations saving at the same time, each a process of its own, each
// changing its own value again and again: every last value reaches the file,
// and what was there before stays.
TEST_F(SharedIniUpdateTest, SavesOfSeveralWorkstationsAtOnceAllReachTheFile) {
  constexpr int kWorkstations = 4;
  constexpr int kSaves = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < kWorkstations; ++w) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int code = 0;
      try {
        for (int n = 1; n <= kSaves; ++n) {
          if (!updateSharedIni(conf_, "", {{"W" + std::to_string(w), "SICHTBAR", std::to_string(n)}}, 30)) code = 3;
        }
      } catch (const std::exception&) {
        code = 2;
      }
      ::_exit(code);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  TOSLini saved = TOSLini::CreateFromFile(conf_, "");
  EXPECT_TRUE(saved.IsEncrypted());
  for (int w = 0; w < kWorkstations; ++w) {
    EXPECT_EQ(saved.ReadString("W" + std::to_string(w), "SICHTBAR", ""), std::to_string(kSaves)) << w;
  }
  EXPECT_EQ(saved.ReadString("F010101", "Titel", ""), "Empfang");
  EXPECT_EQ(saved.ReadInteger("PROGRAMM", "VERSION", 0), 20);
}

// While another process holds the lock past the wait nothing is written;
// once it lets go the save goes through. A file that cannot be read is not
// written over, and its failure leaves the lock free.
TEST_F(SharedIniUpdateTest, ABusyOrUnreadableFileIsLeftAsItWas) {
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    os::File lock = os::File::open(sharedIniLockFile(conf_), os::Access::ReadWrite, os::Share::DenyNone,
                                   os::Disposition::OpenOrCreate);
    char byte = 'h';
    if (!os::lockRange(lock, 0, 1, 5) || ::write(held[1], &byte, 1) != 1 || ::read(release[0], &byte, 1) != 1) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  const std::string before = os::readWholeFile(conf_);
  EXPECT_FALSE(updateSharedIni(conf_, "", {{"F010101", "SICHTBAR", "0"}}, 0));
  EXPECT_EQ(os::readWholeFile(conf_), before);
  ASSERT_EQ(::write(release[1], "r", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
  std::optional<TOSLini> saved = updateSharedIni(conf_, "", {{"F010101", "SICHTBAR", "0"}}, 5);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->ReadString("F010101", "SICHTBAR", ""), "0");
  EXPECT_EQ(TOSLini::CreateFromFile(conf_, "").ReadString("F010101", "SICHTBAR", ""), "0");

  TOSLini::CreateFromTEXT(u"[F010101]\r\nTitel=Anders\r\n", "").Save(stEncryptedText, "anderes Kennwort", conf_);
  const std::string damaged = os::readWholeFile(conf_);
  EXPECT_THROW(updateSharedIni(conf_, "", {{"F010101", "Titel", "Neu"}}, 0), EConfigFile);
  EXPECT_EQ(os::readWholeFile(conf_), damaged);
  EXPECT_TRUE(updateSharedIni(conf_, "anderes Kennwort", {}, 0));
}

}  // namespace
}  // namespace surva
