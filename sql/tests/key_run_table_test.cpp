// The start of each key's run is found again for every key, whether its run
// is long, split apart or alone, and a key that is not there is not found,
// also where many keys share slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_run_table.h"

namespace mxesql {
namespace {

int32_t firstOf(const std::vector<std::string>& keys, const std::string& key) {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return static_cast<int32_t>(i);
  return -1;
}

TEST(KeyRunTable, FindsTheFirstPositionOfEveryKeyAndNothingElse) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  std::vector<std::string> numbers;
  for (int i = 0; i < 5000; ++i) numbers.push_back(std::string(8 - std::to_string(i).size(), ' ') + std::to_string(i));
  std::vector<std::string> fewLongRuns;
  for (const char* city : {"BERLIN", "BONN", "KOELN"}) fewLongRuns.insert(fewLongRuns.end(), 3000, city);
  const std::vector<Case> cases = {
      {"no keys", {}},
      {"padded numbers, one each", numbers},
      {"a few long runs", fewLongRuns},
      // A key apart from its run: the first position is still the answer.
      {"runs split apart", {"A", "A", "B", "A", "C", "B", "B"}},
      {"empty and zero-byte keys", {"", "", std::string("a\0b", 3), std::string("a\0c", 3), "a"}},
  };
  for (const Case& c : cases) {
    const auto keyAt = [&](size_t i) { return std::string_view(c.keys[i]); };
    KeyRunTable table;
    table.Build(c.keys.size(), keyAt);
    for (const std::string& key : c.keys) EXPECT_EQ(table.Find(key, keyAt), firstOf(c.keys, key)) << c.what;
    for (const std::string& absent : {std::string("ZZZ"), std::string("   99999"), std::string("A "), std::string("a\0", 2)})
      EXPECT_EQ(table.Find(absent, keyAt), firstOf(c.keys, absent)) << c.what << " / " << absent;
  }
  KeyRunTable unbuilt;
  EXPECT_EQ(unbuilt.Find("A", [](size_t) { return std::string_view(); }), -1);
}

}  // namespace
}  // namespace mxesql
