// The stand-in server program run by a test: started on a free port with
// the arguments given, and stopped by closing its standard input (killed
// when it does not end within two seconds).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

class ServerProcess {
 public:
  // `program`: the server program's path. port() is 0 when it did not start.
  ServerProcess(const std::string& program, const std::vector<std::string>& args);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  uint16_t port() const noexcept { return port_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  uint16_t port_ = 0;
};

}  // namespace standin
