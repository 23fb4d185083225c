// The stand-in server program, started on a free port for one test and
// stopped by closing its input.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace flat_test {

class ServerProgram {
 public:
  // Starts `program` with `arguments`; port() is 0 when it did not start.
  ServerProgram(const std::string& program, const std::vector<std::string>& arguments);
  ~ServerProgram();
  ServerProgram(const ServerProgram&) = delete;
  ServerProgram& operator=(const ServerProgram&) = delete;

  uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  uint16_t port_ = 0;
};

}  // namespace flat_test
