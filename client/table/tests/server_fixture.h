// Fixture of the tests that run one scenario on a local table and again on
// a server table: the stand-in server program serves copies of this test's
// tables from a folder of its own, through a logged-in TVantorConnection.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server_process.h"
#include "table_fixture.h"
#include "vantor_connection.h"

namespace vantor_test {

class ServerTableTest : public TableTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Copies every table made so far into the served folder and starts the
  // server on it.
  void startServer();

  // A table of the server's database "DATA", opened (unless `open` is false).
  vantor::TVantorTable& serverTable(const std::string& file, const std::string& indexName = {},
                                    bool open = true);
  // A table of this test's folder, opened (unless `open` is false).
  vantor::TVantorTable& localTable(const std::string& file, const std::string& indexName = {}, bool open = true);

  // Every record of a table file as the local engine reads it: the
  // deletion mark and image, and the memo text of `memoField` in place of
  // its block number (the two sides may place memo blocks apart).
  std::string contents(const std::filesystem::path& file, const std::string& memoField = {});

  std::filesystem::path served_;
  std::unique_ptr<standin::ServerProcess> server_;
  vantor::TVantorConnection connection_;
  std::vector<std::unique_ptr<vantor::TVantorTable>> tables_;
};

// What a scenario saw, one line per observation.
using Transcript = std::vector<std::string>;

// The NAME field of every record, first to last (or last to first).
std::string names(vantor::TVantorTable& table, bool backwards = false);
// The record number and the field values of the current record.
std::string at(vantor::TVantorTable& table);

}  // namespace vantor_test
