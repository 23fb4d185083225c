// Room for a cached file that grows: a write that makes it longer fails at
// once when the disk has no room for it, never later when its blocks are
// written back; the room is made ahead in steps, not per write, and given
// back at the close. The system's fallocate is stood in front of here, so
// that a file system that cannot set space aside, and one that is full,
// can be played.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "file/dbf_file.h"
#include "test_host.h"

namespace {

// What the stand-in fallocate does: pass on to the system, refuse as a file
// system without it does, or refuse as a full disk does.
enum class Room { System, Unsupported, DiskFull };
Room room = Room::System;
int roomCalls = 0;

}  // namespace

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
  ++roomCalls;
  if (room == Room::Unsupported) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (room == Room::DiskFull) {
    errno = ENOSPC;
    return -1;
  }
  using Fallocate = int (*)(int, int, off_t, off_t);
  static const auto system = reinterpret_cast<Fallocate>(dlsym(RTLD_NEXT, "fallocate"));
  return system(fd, mode, offset, length);
}

namespace mxe::driver {
namespace {

constexpr size_t kRecord = 90;

std::vector<uint8_t> recordOf(int n) {
  std::vector<uint8_t> bytes(kRecord, uint8_t('A' + n % 26));
  bytes[0] = uint8_t(n);
  bytes[1] = uint8_t(n >> 8);
  return bytes;
}

struct stat statOf(const std::string& path) {
  struct stat st = {};
  ::stat(path.c_str(), &st);
  return st;
}

class DriverFileRoom : public ::testing::Test {
 protected:
  void TearDown() override { room = Room::System; }
  TASKSTATE task{};
  test::TempFolder folder;
};

// 3 MiB appended a record at a time: a few calls make the room, the file
// keeps its length meanwhile, and the close leaves it exactly as long as
// what was written, the room given back.
TEST_F(DriverFileRoom, AGrowingFileMakesRoomInStepsAndGivesItBackAtTheClose) {
  const std::string path = folder.file("grow.dat");
  test::writeFile(path, {});
  DbfFile* file = fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0);
  ASSERT_NE(file, nullptr);
  roomCalls = 0;
  std::vector<uint8_t> expected;
  for (int n = 0; expected.size() < (size_t(3) << 20); ++n) {
    const std::vector<uint8_t> bytes = recordOf(n);
    ASSERT_EQ(fioWrite(file, bytes.data(), bytes.size()), int64_t(kRecord));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  EXPECT_LE(roomCalls, 4) << "room made per write, not per step";
  EXPECT_LE(uint64_t(statOf(path).st_size), expected.size()) << "the room showed in the file's length";
  EXPECT_EQ(fioClose(file), 0);
  EXPECT_EQ(test::readFile(path), expected);
  EXPECT_LT(uint64_t(statOf(path).st_blocks) * 512, expected.size() + 64 * 1024) << "the room was not given back";
}

// A file system that cannot set space aside: zero bytes written out ahead
// hold the room, and the close cuts them off again.
TEST_F(DriverFileRoom, WhereNoSpaceCanBeSetAsideZeroBytesHoldTheRoomUntilTheClose) {
  room = Room::Unsupported;
  const std::string path = folder.file("padded.dat");
  test::writeFile(path, std::vector<uint8_t>(1000, '.'));
  DbfFile* file = fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> expected(1000, '.');
  fioSeek(file, 1000, 0);
  for (int n = 0; n < 20000; ++n) {
    const std::vector<uint8_t> bytes = recordOf(n);
    ASSERT_EQ(fioWrite(file, bytes.data(), bytes.size()), int64_t(kRecord));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  EXPECT_GE(uint64_t(statOf(path).st_size), expected.size()) << "no room was written out";
  EXPECT_EQ(fioFileSize(file), int64_t(expected.size()));
  EXPECT_EQ(fioClose(file), 0);
  EXPECT_EQ(test::readFile(path), expected);
}

// The write that needs room the disk does not have fails at once, with
// nothing of it in the file; every write before it reaches the file at the
// close. A full disk, and a file-size limit (which setting space aside does
// not check), each where space can be set aside and where it cannot.
TEST_F(DriverFileRoom, TheWriteThatMeetsAFullDiskFailsAtOnceAndTheEarlierOnesReachTheFile) {
  const struct Case {
    const char* name;
    Room room;
    bool limit;
  } cases[] = {{"file-size limit, space set aside", Room::System, true},
               {"file-size limit, zero bytes written ahead", Room::Unsupported, true},
               {"disk full", Room::DiskFull, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file("full.dat");
    test::writeFile(path, std::vector<uint8_t>(5000, '.'));
    // A child, whose limit and stand-in stay its own; it tells how many
    // writes went through, or a negative step that went wrong.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      signal(SIGXFSZ, SIG_IGN);
      const rlim_t limit = c.limit ? 100 * 1024 + 37 : RLIM_INFINITY;
      const struct rlimit rl{limit, limit};
      int written = setrlimit(RLIMIT_FSIZE, &rl) == 0 ? 0 : -1;
      DbfFile* file = written == 0 ? fioOpen(&task, path, kOpenExclusive | kOpenQuiet, 0) : nullptr;
      if (!file) written = -2;
      if (file) {
        room = c.room == Room::DiskFull ? Room::System : c.room;
        fioSeek(file, 5000, 0);
        for (int n = 0; n < 100000; ++n) {
          // From about 60 KiB on the disk has no room to set aside: the
          // write that needs more than the room made before fails.
          if (c.room == Room::DiskFull && fioFileSize(file) > 60 * 1024) room = Room::DiskFull;
          const std::vector<uint8_t> bytes = recordOf(n);
          if (fioWrite(file, bytes.data(), bytes.size()) != int64_t(kRecord)) break;
          ++written;
        }
        if (fioFileSize(file) != 5000 + int64_t(written) * int64_t(kRecord)) written = -3;
        room = Room::System;
        if (fioClose(file) != 0) written = -4;
      }
      _exit(write(ends[1], &written, sizeof written) == sizeof written ? 0 : 1);
    }
    close(ends[1]);
    int written = -5;
    ASSERT_EQ(read(ends[0], &written, sizeof written), ssize_t(sizeof written));
    close(ends[0]);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    ASSERT_GT(written, 0) << "the child failed at step " << written;
    EXPECT_LT(written, 100000) << "the disk never filled";
    std::vector<uint8_t> expected(5000, '.');
    for (int n = 0; n < written; ++n) {
      const std::vector<uint8_t> bytes = recordOf(n);
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(test::readFile(path), expected);
  }
}

}  // namespace
}  // namespace mxe::driver
