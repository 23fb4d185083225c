// Another program that holds the questionnaire table's file lock: a process
// of its own, as another program on a shared folder is, that opens the table
// shared through the engine and takes the whole file's lock until released.
// It is made before the test opens the table anywhere, so that it inherits
// no open file of the test (a descriptor shared with it would keep the
// test's share mode alive in the child).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/mxe_engine.h"

namespace surva {

class TableLockHolder {
 public:
  explicit TableLockHolder(std::filesystem::path tableFile) {
    if (!vantor::LoadEngineOnce()) throw std::runtime_error(vantor::EngineBinding.LoadError());
    if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) throw std::runtime_error("no pipe");
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("no child");
    if (child_ == 0) hold(tableFile.string());
    ::close(toChild_[0]);
    ::close(toParent_[1]);
  }
  TableLockHolder(const TableLockHolder&) = delete;
  TableLockHolder& operator=(const TableLockHolder&) = delete;
  ~TableLockHolder() { release(); }

  // Takes the lock; true once it is held.
  bool lock() { return ask('l'); }
  // Lets the lock go, keeping the table open; true once it is free.
  bool unlock() { return ask('u'); }

  // Ends the process, and with it its lock; true when all went well there.
  bool release() {
    if (child_ <= 0) return ok_;
    ::close(toChild_[1]);
    ::close(toParent_[0]);
    int status = 0;
    ok_ = ::waitpid(child_, &status, 0) == child_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    child_ = -1;
    return ok_;
  }

 private:
  bool ask(char request) {
    char answer = 0;
    return ::write(toChild_[1], &request, 1) == 1 && ::read(toParent_[0], &answer, 1) == 1 && answer == request;
  }

  // The other program: opens the table at its first request and takes or
  // lets go its lock as asked, until the test closes the pipe.
  [[noreturn]] void hold(const std::string& table) {
    using namespace vantor;
    ::close(toChild_[1]);
    ::close(toParent_[0]);
    int16_t area = 0;
    for (char request = 0; ::read(toChild_[0], &request, 1) == 1;) {
      if (area <= 0) area = zr::zr_Use(table.c_str(), "HOLDER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
      const bool done = area > 0 && (request == 'l' ? zr::zr_Flock() != 0 : zr::zr_Unlock(0) != 0);
      if (::write(toParent_[1], done ? &request : "n", 1) != 1 || !done) ::_exit(2);
    }
    if (area > 0) zr::zr_Close();
    ::_exit(0);
  }

  int toChild_[2] = {-1, -1};
  int toParent_[2] = {-1, -1};
  pid_t child_ = -1;
  bool ok_ = false;
};

}  // namespace surva
