// What the connection tests share: a stand-in server in this process with a
// handler the test sets, a connection to it that records its reports, and
// small helpers on frames.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standin_server.h"
#include "vantor_connection.h"

namespace vantor::test {

struct Report {
  std::string command, message;
  bool operator==(const Report&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "[" << r.command << "]" << r.message;
}

class ConnectionTest : public ::testing::Test {
 public:
  // A connection whose test hook drops the socket.
  class TestConnection : public TVantorConnection {
   public:
    void ConnectionLostForTest() { ConnectionLost(); }
  };

 protected:
  // The handler may be replaced between requests; it runs on the server's thread.
  void serve(standin::RequestHandler handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
  }
  // Answers every request with `body` under its own code.
  void answerAll(std::string body) {
    serve([body](standin::ServerSession& s, const standin::RequestFrame& f) { s.send(f.code, body); });
  }

  void SetUp() override {
    server_ = std::make_unique<standin::StandInServer>([this](standin::ServerSession& s,
                                                              const standin::RequestFrame& f) {
      standin::RequestHandler h;
      {
        std::lock_guard lock(handlerMutex_);
        h = handler_;
      }
      if (h) h(s, f);
    });
    answerAll("");
    connection.SetHost("127.0.0.1");
    connection.SetPort(server_->port());
    connection.SetTimeOut(5000);
    connection.SetTriggers(false);
    recordReports();
  }

  void TearDown() override {
    connection.OnError = nullptr;
    connection.ConnectionLostForTest();
    server_->stop();
  }

  // Reports go to `reports` instead of being raised.
  void recordReports() {
    connection.OnError = [this](TVantorFrameClient&, const std::string& command, const std::string& msg) {
      reports.push_back({command, msg});
    };
  }

  void connect() {
    connection.SetActive(true);
    ASSERT_TRUE(connection.Connected());
  }

  // Requests the server has received since the last call.
  std::vector<standin::RequestFrame> newRequests() {
    std::vector<standin::RequestFrame> all = server_->received();
    std::vector<standin::RequestFrame> fresh(all.begin() + std::ptrdiff_t(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  standin::StandInServer& server() { return *server_; }

  TestConnection connection;
  std::vector<Report> reports;

 private:
  std::mutex handlerMutex_;
  standin::RequestHandler handler_;
  std::unique_ptr<standin::StandInServer> server_;
  size_t seen_ = 0;
};

// A new empty folder under /tmp, removed by the caller.
inline std::filesystem::path makeTemporaryFolder() {
  char pattern[] = "/tmp/vantor_connection_XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

// `text` padded with blanks to `width`.
inline std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace vantor::test
