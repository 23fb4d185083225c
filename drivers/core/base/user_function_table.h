// The user functions a driver library has loaded: each row is one function
// of a library named by the user-function file, which the expression compiler
// calls by name. The table lives in the driver context; the top of the driver
// fills it when the host loads the library.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace mxe::driver {

struct UserFunction {
  std::string name;          // upper-case, at most 8 characters
  char resultType = 'C';     // 'D', 'd' (julian), 'L', 'N' or 'C'
  int argCount = 0;
  std::array<char, 3> argTypes{};  // 'D', 'd', 'L', 'N', 'C'; 0 for none
  std::array<void*, 4> functionByArgCount{};  // only the member for argCount is set
  std::shared_ptr<void> library;  // keeps the library loaded while the row lives
};

struct UserFunctionTable {
  static constexpr int kFirstRow = 173;  // rows of the expression table they fill
  static constexpr int kLastRow = 236;
  std::vector<UserFunction> rows;        // usable rows only, row kFirstRow upward
  std::vector<std::string> loadErrors;   // why loading stopped, for the host to query
  bool attempted = false;
};

}  // namespace mxe::driver
