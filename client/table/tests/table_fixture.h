// Shared fixture of the table component's tests: the engine bound from the
// program's folder, a temporary folder, tables made through the engine
// with their rows and tags, and Python scripts run on them (python3-dbf and
// python3-dbfread as independent readers and writers).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "table/vantor_table.h"

namespace vantor_test {

struct FieldSpec {
  const char* name;
  const char* type;  // one letter: C, N, D, L, M, I
  int length;
  int decimals;
};

struct TagSpec {
  const char* name;
  const char* key;
};

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path path(const std::string& name) const { return folder_ / name; }
  std::string folder() const { return folder_.string() + "/"; }

  // Creates a FoxPro table with CDX tags; each row gives every field's
  // value as text (numbers as digits, dates as yyyymmdd, logicals T/F).
  void createTable(const std::string& file, const std::vector<FieldSpec>& fields,
                   const std::vector<std::vector<std::string>>& rows, const std::vector<TagSpec>& tags = {});

  // Opens `file` of this folder through a table component owned by the test.
  vantor::TVantorTable& openTable(const std::string& file, const std::string& indexName = {});

  // Runs a Python program with the table's path as its argument; returns
  // what it printed (and "[exit status N]" when it failed).
  std::string runPython(const std::string& program, const std::string& argument);

  // The keys of one tag of a CDX file in index order as XBase::Index (Perl)
  // reads them, one "key<TAB>record" line each.
  // `type` ("char") names the key type of an expression tag, which the reader cannot guess.
  std::string listTag(const std::string& cdx, const std::string& dbf, const std::string& tag,
                      const std::string& type = {});

  // Output of a command run through the shell.
  static std::string run(const std::string& command);

 private:
  std::filesystem::path folder_;
  std::vector<std::unique_ptr<vantor::TVantorTable>> tables_;
};

// The field values of the table's current record, joined by '|'.
std::string recordText(vcl::TDataSet& table);

}  // namespace vantor_test
