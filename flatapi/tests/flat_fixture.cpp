/*
 * Gives each test a fresh temporary folder and a library with no work area open, and collects
 * every failure the library reports into one list through a callback. makePeople builds a table
 * through the library's own exports, so it depends on SetUp having installed that callback first.
 * failures, lastFailure and clearFailures read or reset the same list.
 */
#include "flat_fixture.h"

#include <stdlib.h>

namespace flat_test {
namespace {

// Shared by every fixture in the process and emptied in SetUp and clearFailures, so it only holds
// the current test's failures.
std::vector<Failure> gFailures;

int32_t collect(KR_ERRORINFO* info) {
  // A null text is stored as an empty string, so lastFailure never has to check for null.
  gFailures.push_back(Failure{info->code, info->text != nullptr ? info->text : ""});
  return 0;
}

}  // namespace

const std::vector<Person>& threePeople() {
  static const std::vector<Person> people = {
      {"Anna", 34, true, "Anna's memo"},
      {"Bernd", 51, false, "Gr\xFC\xDF" "e aus K\xF6ln"},
      {"Clara", 27, true, ""},
  };
  return people;
}

void FlatTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "flatapi-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
  // Closes anything an earlier test left open before the callback is installed.
  kr_CloseAll();
  info_ = KR_ERRORINFO{};
  kr_SetErrorFunc(collect, &info_);
  gFailures.clear();
}

void FlatTest::TearDown() {
  // Closes the tables before their folder is removed.
  kr_CloseAll();
  kr_SetErrorFunc(nullptr, nullptr);
  std::filesystem::remove_all(folder_);
}

void FlatTest::makePeople(const std::filesystem::path& file, const std::vector<Person>& people) {
  ASSERT_GT(kr_CreateNew(file.c_str(), "MAKING", 2, 4), 0) << lastFailure();
  kr_CreateField("NAME", "C", 20, 0);
  kr_CreateField("AGE", "N", 3, 0);
  kr_CreateField("ACTIVE", "L", 1, 0);
  kr_CreateField("NOTES", "M", 10, 0);
  ASSERT_NE(kr_CreateExec(), 0) << lastFailure();
  kr_CloseAll();
  // The table is reopened after its definition to append the rows.
  ASSERT_GT(kr_Use(file.c_str(), "MAKING", 0, 2), 0) << lastFailure();
  for (const Person& person : people) {
    kr_AppendBlank();
    kr_PutString("NAME", person.name.c_str());
    kr_PutLong("AGE", person.age);
    kr_PutLogical("ACTIVE", person.active ? 1 : 0);
    kr_PutMemo("NOTES", person.notes.c_str());
    kr_Post();
  }
  kr_Close();
  // The puts above are unchecked, so any failure among them shows up here.
  ASSERT_TRUE(failures().empty()) << lastFailure();
}

int16_t FlatTest::usePeople(const std::filesystem::path& file, const char* alias) {
  const int16_t area = kr_Use(file.c_str(), alias, 0, 2);
  EXPECT_GT(area, 0) << lastFailure();
  return area;
}

const std::vector<Failure>& FlatTest::failures() const { return gFailures; }

std::string FlatTest::lastFailure() const { return gFailures.empty() ? std::string() : gFailures.back().text; }

void FlatTest::clearFailures() { gFailures.clear(); }

}  // namespace flat_test
