/*
 * ChildProcess forks and runs the body in the child, with two pipes crossed so that each side's
 * send reaches the other side's receive. Its wait closes the test's write end before reaping the
 * child, so a child blocked in receive gets 0 and can finish. TempFolder makes a unique folder
 * with mkdtemp and, on destruction, removes it with all its contents, ignoring errors.
 */
#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace os::testing {

void ChildChannel::send(char c) const {
  if (::write(writeFd_, &c, 1) != 1) throw std::runtime_error("pipe write failed");
}

char ChildChannel::receive() const {
  char c = 0;
  ssize_t n;
  do n = ::read(readFd_, &c, 1);
  while (n < 0 && errno == EINTR);
  return n == 1 ? c : 0;
}

ChildProcess::ChildProcess(std::function<int(const ChildChannel&)> body) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(down[1]);
    ::close(up[0]);
    int code = 99;
    try {
      code = body(ChildChannel(down[0], up[1]));
    } catch (...) {
      // Exit code 98 tells the parent that an exception escaped the body.
      code = 98;
    }
    // _exit skips atexit handlers and stream flushes, which the forked copy of the test process
    // must not run a second time.
    _exit(code);
  }
  ::close(down[0]);
  ::close(up[1]);
  toChild_ = down[1];
  fromChild_ = up[0];
  channel_ = ChildChannel(fromChild_, toChild_);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) wait();
}

int ChildProcess::wait() {
  if (toChild_ >= 0) ::close(toChild_);
  toChild_ = -1;
  if (pid_ <= 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (fromChild_ >= 0) ::close(fromChild_);
  fromChild_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "os_test_XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace os::testing
