// Runs a shell command of a test (an independent program) and returns what it
// printed; "[exit status N]" follows when it failed.
#pragma once

#include <string>

namespace flat_test {

std::string runCommand(const std::string& command);

}  // namespace flat_test
