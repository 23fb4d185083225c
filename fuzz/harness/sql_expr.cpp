// Any text as one SQL expression for the expression parser, then every read
// of the tree it builds (type, width, each typed value, the sizing form) and
// its freeing: each is a value or an error of the engine, never a crash,
// whatever the nesting. Names starting with @ resolve to parameters of each
// type. Inputs are capped at 4 KB; the cases that need long texts (deep
// chains, long lists) are kept in the SQL engine's tests.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "expr_helper.h"
#include "quiet_messages.h"

namespace {

using namespace mxesql;

// The SQL tests' scope, with a parameter of each type.
testing::TestScope& parameterScope() {
  static testing::TestScope scope;
  static const bool filled = [] {
    scope.params.AddParam(1, "S", 0)->SetAsString("Text 42");
    scope.params.AddParam(2, "I", 0)->SetAsInteger(-7);
    scope.params.AddParam(3, "L", 0)->SetAsLargeInt(int64_t{1} << 40);
    scope.params.AddParam(4, "C", 0)->SetAsCurrency(123456);
    scope.params.AddParam(5, "F", 0)->SetAsFloat(2.5);
    scope.params.AddParam(6, "B", 0)->SetAsBoolean(true);
    scope.params.AddParam(9, "D", 0)->SetAsDateTime(45000.25);
    scope.params.AddParam(1, "N", 0)->SetIsNull(true);
    return true;
  }();
  (void)filled;
  return scope;
}

// One read; an error of the engine (a runtime error) is an answer too.
template <typename Read>
void tryRead(Read&& read) {
  try {
    read();
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  TExprParser parser(&parameterScope(), nullptr);
  try {
    parser.ParseExpression(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  TExpression* node = parser.Result();
  if (node == nullptr) return 0;
  for (const bool sizing : {false, true}) {
    node->SizingMode = sizing;
    tryRead([&] { node->GetExprType(); });
    tryRead([&] { node->GetMaxLen(); });
    tryRead([&] { node->GetIsNull(); });
    tryRead([&] { node->GetAsString(); });
    tryRead([&] { node->GetAsFloat(); });
    tryRead([&] { node->GetAsInteger(); });
    tryRead([&] { node->GetAsLargeInt(); });
    tryRead([&] { node->GetAsCurrency(); });
    tryRead([&] { node->GetAsBoolean(); });
    tryRead([&] { node->GetAsGuid(); });
  }
  return 0;
}
