// Shared fixture of the flat interface tests: a temporary folder, every
// failure the library reports collected through kr_SetErrorFunc, and small
// FoxPro tables made through the library itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mxex7.h"

namespace flat_test {

struct Failure {
  int32_t code;
  std::string text;
};

// One row of the people table.
struct Person {
  std::string name;
  int32_t age;
  bool active;
  std::string notes;
};

class FlatTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path path(const std::string& name) const { return folder_ / name; }
  const std::filesystem::path& folder() const { return folder_; }

  // Creates a FoxPro table NAME C(20), AGE N(3), ACTIVE L, NOTES M with
  // these rows and closes it again.
  void makePeople(const std::filesystem::path& file, const std::vector<Person>& people);
  // Opens the people table under `alias` and expects it to open.
  int16_t usePeople(const std::filesystem::path& file, const char* alias);

  const std::vector<Failure>& failures() const;
  // The text of the last failure, empty when there was none.
  std::string lastFailure() const;
  void clearFailures();

  KR_ERRORINFO info_{};

 private:
  std::filesystem::path folder_;
};

// The three people most tests use.
const std::vector<Person>& threePeople();

}  // namespace flat_test
