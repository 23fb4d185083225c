#include "server_fixture.h"

#include "engine/mxe_engine.h"

namespace vantor_test {

namespace fs = std::filesystem;
using namespace vantor;

void ServerTableTest::SetUp() {
  TableTest::SetUp();
  served_ = path("served");
  // The server gets its own copy of the files here, so what a server table writes is not seen in
  // the local folder.
  fs::create_directory(served_);
}

void ServerTableTest::startServer() {
  // Only regular files are copied, which skips the served folder itself. A second call would meet
  // existing copies, which copy_file with default options treats as an error.
  for (const auto& entry : fs::directory_iterator(path("")))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), served_ / entry.path().filename());
  server_ = std::make_unique<standin::ServerProcess>(
      STANDIN_SERVER, std::vector<std::string>{"--database", "DATA=" + served_.string(), "--user", "anna",
                                               "--password", "geheim"});
  ASSERT_NE(server_->port(), 0);
  connection_.SetHost("127.0.0.1");
  connection_.SetPort(server_->port());
  connection_.SetUser("anna");
  connection_.SetPassword("geheim");
  connection_.SetActive(true);
  // Stops the test early if the login did not succeed, since every server table needs it.
  ASSERT_TRUE(connection_.Logged());
}

void ServerTableTest::TearDown() {
  // Tables are destroyed first, while the connection and server still exist for them to close
  // through.
  tables_.clear();
  connection_.SetActive(false);
  server_.reset();
  TableTest::TearDown();
}

TVantorTable& ServerTableTest::serverTable(const std::string& file, const std::string& indexName, bool open) {
  tables_.push_back(std::make_unique<TVantorTable>());
  // The table lives on the heap behind a unique_ptr, so this reference stays valid when tables_
  // grows.
  TVantorTable& table = *tables_.back();
  table.SetVantorConnection(&connection_);
  table.SetAccessMethod(TAccessMethod::amServer);
  table.SetDatabaseName("DATA");
  table.SetTableName(file);
  table.SetIndexName(indexName);
  if (open) table.Open();
  return table;
}

TVantorTable& ServerTableTest::localTable(const std::string& file, const std::string& indexName, bool open) {
  tables_.push_back(std::make_unique<TVantorTable>());
  TVantorTable& table = *tables_.back();
  table.SetDatabaseName(folder());
  table.SetTableName(file);
  table.SetIndexName(indexName);
  if (open) table.Open();
  return table;
}

std::string ServerTableTest::contents(const fs::path& file, const std::string& memoField) {
  const int16_t area = zr::zr_Use(file.c_str(), "CONTENTS", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  EXPECT_GT(area, 0) << file;
  if (area <= 0) return {};
  std::string all;
  // One raw record image, sized to the record length. With a memo field only its first 11 bytes
  // are kept, followed by the memo text.
  std::string image(size_t(zr::zr_RecSize()), '\0');
  for (int32_t r = 1; r <= zr::zr_RecCount(); ++r) {
    zr::zr_Go(r);
    zr::zr_GetRecord(image.data());
    if (!memoField.empty()) {
      char* memo = zr::zr_GetMemo(memoField.c_str(), 0);
      all += std::string(image, 0, 11) + "|" + (memo ? memo : "") + "\n";
      // Memo text comes from the engine, so it is released through the engine's own deallocator.
      if (memo) zr::zr_MemDealloc(memo);
    } else {
      all += image + "\n";
    }
  }
  zr::zr_Close();
  return all;
}

// The result ends in a comma, so a five-record walk reads "rec1,rec2,rec3,rec4,rec5,".
std::string names(TVantorTable& table, bool backwards) {
  std::string seen;
  if (backwards) {
    for (table.Last(); !table.Bof(); table.Prior()) seen += table.FieldByName("NAME").AsString() + ",";
  } else {
    for (table.First(); !table.Eof(); table.Next()) seen += table.FieldByName("NAME").AsString() + ",";
  }
  return seen;
}

std::string at(TVantorTable& table) { return std::to_string(table.RecNo()) + ":" + recordText(table); }

}  // namespace vantor_test
