// A stand-in server in this process that answers each request code from a
// table the test fills (an empty answer for codes it does not know), and
// keeps every request it received; and the answers that open a small table
// on it as a work area of the flat interface.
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
  // Ends the connection, unanswered, at every later request with `code`.
  void hangUp(const std::string& code);
  // The requests received since the last call.
  std::vector<standin::RequestFrame> takeRequests();

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> answers_;
  std::set<std::string> silent_;
  std::set<std::string> hangUps_;
  std::unique_ptr<standin::StandInServer> server_;
  size_t seen_ = 0;
};

// The table the answers below open: NAME C(6) and NOTES M(10) after the
// deletion mark.
inline constexpr int32_t kScriptedRecordSize = 17;
inline const std::string kScriptedStructure =
    "NAME\r\nC\r\n0006\r\n0000\r\n0002\r\nNOTES\r\nM\r\n000A\r\n0000\r\n0008\r\n";

// Scripts the login and the requests of a work area's open of that table
// (kr_UseVB in server access), which the server answers as work area 1.
void answerTableOpen(ScriptedServer& server);

// `text` padded with blanks to `width`.
inline std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace flat_test
