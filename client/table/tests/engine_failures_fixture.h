// The fixture of the tests that check that what the engine refuses reaches
// the program through the table component, on a local table and through
// the stand-in server alike (run in this process, logged in through a
// TVantorConnection).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/mxe_engine.h"
#include "failing_calls.h"
#include "standin_server.h"
#include "table_fixture.h"
#include "table_forwarder.h"
#include "vantor_connection.h"

namespace vantor_test {

using namespace vantor;

enum class Access { Local, Server };
inline constexpr Access kAccesses[] = {Access::Local, Access::Server};
inline const char* nameOf(Access access) { return access == Access::Local ? "local" : "through the server"; }

// NAME C(10), N N(5), NOTE M: records rec1 to rec5, N their number, each
// with a memo of its own; a tag on NAME.
inline const std::vector<FieldSpec> kNotes = {{"NAME", "C", 10, 0}, {"N", "N", 5, 0}, {"NOTE", "M", 10, 0}};

class EngineFailures : public TableTest {
 protected:
  void TearDown() override {
    mxe7_test::stopFailing(mxe7_test::Call::Rename);
    tables_.clear();
    connection_.SetActive(false);
    server_.reset();
    forwarder_.reset();
    zr::zr_CloseAll();
    TableTest::TearDown();
  }

  void createNotes(const std::string& file) {
    std::vector<std::vector<std::string>> rows;
    for (int n = 1; n <= 5; ++n) rows.push_back({"rec" + std::to_string(n), std::to_string(n), "memo of rec" + std::to_string(n)});
    createTable(file, kNotes, rows, {{"NAME", "NAME"}});
  }

  // Runs the stand-in server on this test's folder (database DATA) in this
  // process, and logs the connection in. Its login closes the engine's
  // work areas: it starts before any table is opened.
  void serve() {
    if (server_) return;
    standin::ForwarderSettings settings;
    settings.databases["DATA"] = path("");
    settings.user = "anna";
    settings.password = "geheim";
    forwarder_ = std::make_unique<standin::TableForwarder>(settings);
    server_ = std::make_unique<standin::StandInServer>(
        [this](standin::ServerSession& session, const standin::RequestFrame& frame) {
          if (intercept_ && intercept_(session, frame)) return;
          forwarder_->handle(session, frame);
        });
    connection_.SetHost("127.0.0.1");
    connection_.SetPort(server_->port());
    connection_.SetTriggers(false);
    connection_.SetUser("anna");
    connection_.SetPassword("geheim");
    connection_.SetActive(true);
    ASSERT_TRUE(connection_.Logged());
  }

  // A table component on `file` of this test's folder, opened exclusively
  // unless `open` is false.
  TVantorTable& table(Access access, const std::string& file, const std::string& indexName = {}, bool open = true) {
    tables_.push_back(std::make_unique<TVantorTable>());
    TVantorTable& t = *tables_.back();
    if (access == Access::Server) {
      serve();
      t.SetVantorConnection(&connection_);
      t.SetAccessMethod(TAccessMethod::amServer);
      t.SetDatabaseName("DATA");
    } else {
      t.SetDatabaseName(folder());
    }
    t.SetTableName(file);
    t.SetExclusive(true);
    t.SetIndexName(indexName);
    if (open) t.Open();
    return t;
  }

  // Runs `step`; the text of the error it raised, "" when it raised none.
  static std::string raised(const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      return e.what()[0] != 0 ? e.what() : "<empty>";
    }
    return {};
  }

  void removeTable(const std::string& name) {
    tables_.clear();
    zr::zr_CloseAll();
    for (const char* extension : {".dbf", ".fpt", ".cdx", ".nzr", ".zmt", ".dbt"})
      std::filesystem::remove(path(name + extension));
  }

  // NAME=N of every record of `file` in natural order, and its memo,
  // through a work area of the engine of its own (opened shared, it reads
  // beside a table the test keeps open).
  std::vector<std::string> stored(const std::string& file, int16_t type = ZR_TABLE_FOX,
                                  int16_t mode = ZR_OPEN_EXCLUSIVE) {
    std::vector<std::string> records;
    const int16_t area = zr::zr_Use(path(file).c_str(), "STORED", mode, type);
    EXPECT_GT(area, 0);
    if (area <= 0) return records;
    zr::zr_SetOrder(0);
    for (int32_t r = 1; r <= zr::zr_RecCount(); ++r) {
      zr::zr_Go(r);
      char* memo = zr::zr_GetMemo("NOTE", 0);
      std::string number = zr::zr_GetTrimString("N");
      number.erase(0, number.find_first_not_of(' '));
      records.push_back(std::string(zr::zr_GetTrimString("NAME")) + "=" + number + " " + (memo != nullptr ? memo : ""));
      if (memo != nullptr) zr::zr_MemDealloc(memo);
    }
    zr::zr_Close();
    return records;
  }

  // Marks `name`'s record deleted through the engine.
  void deleteRecord(const std::string& file, const std::string& name) {
    ASSERT_GT(zr::zr_Use(path(file).c_str(), "DELETING", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    for (int32_t r = 1; r <= zr::zr_RecCount(); ++r) {
      zr::zr_Go(r);
      if (std::string(zr::zr_GetTrimString("NAME")) == name) zr::zr_Delete();
    }
    zr::zr_Commit();
    zr::zr_Close();
  }

  // Runs `step` on the engine, on `file` opened exclusively, and then puts
  // the index file back as it was before: tags that lost their table's
  // records, as a copy of an old index file put back by hand leaves them.
  void withOldIndexBack(const std::string& file, const std::function<int16_t()>& step) {
    const std::filesystem::path index = path(std::filesystem::path(file).replace_extension(".cdx").string());
    const std::filesystem::path kept = index.string() + ".old";
    std::filesystem::copy_file(index, kept, std::filesystem::copy_options::overwrite_existing);
    ASSERT_GT(zr::zr_Use(path(file).c_str(), "STEPPING", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    EXPECT_NE(step(), 0);
    zr::zr_Close();
    std::filesystem::rename(kept, index);
  }

  // Answers a request in the forwarder's place when it returns true (a
  // stand-in that is slow or answers garbage); set while no request runs.
  std::function<bool(standin::ServerSession&, const standin::RequestFrame&)> intercept_;
  std::unique_ptr<standin::TableForwarder> forwarder_;
  std::unique_ptr<standin::StandInServer> server_;
  TVantorConnection connection_;
  std::vector<std::unique_ptr<TVantorTable>> tables_;
};

}  // namespace vantor_test
