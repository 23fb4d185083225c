// A second process for tests that need another lock owner. The child runs a
// function after fork (so it opens its own files) and talks to the test
// through one byte at a time in each direction.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace os::testing {

class ChildChannel {
 public:
  ChildChannel(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}
  void send(char c) const;
  // Blocks until a byte arrives; returns 0 when the other side closed.
  char receive() const;

 private:
  int readFd_;
  int writeFd_;
};

class ChildProcess {
 public:
  // Forks and runs `body` in the child; its result is the child's exit code.
  explicit ChildProcess(std::function<int(const ChildChannel&)> body);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  const ChildChannel& channel() const { return channel_; }
  // Waits for the child to end; its exit code, or -1 when it did not exit normally.
  int wait();

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  ChildChannel channel_{-1, -1};
};

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace os::testing
