/*
 * Runs a shell command through popen, collects everything it writes to standard output, and
 * appends the pclose status whenever that status is nonzero.
 */
#include "run_command.h"

#include <cstdio>

namespace flat_test {

std::string runCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "[popen failed]";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  if (status != 0) output += "[exit status " + std::to_string(status) + "]";
  return output;
}

}  // namespace flat_test
