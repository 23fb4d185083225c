// A stand-in server in this process that answers each request code from a
// table the test fills (an empty answer for codes it does not know), and
// keeps every request it received.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "standin_server.h"

namespace flat_test {

class ScriptedServer {
 public:
  ScriptedServer();
  ~ScriptedServer() { server_->stop(); }

  uint16_t port() const { return server_->port(); }
  // The answer to every later request with `code`.
  void answer(const std::string& code, std::string body);
  // No answer to requests with `code` (those the client does not wait for).
  void silence(const std::string& code);
  // The requests received since the last call.
  std::vector<standin::RequestFrame> takeRequests();

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> answers_;
  std::set<std::string> silent_;
  std::unique_ptr<standin::StandInServer> server_;
  size_t seen_ = 0;
};

// `text` padded with blanks to `width`.
inline std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace flat_test
