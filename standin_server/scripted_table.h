// Scripted answers: the answer body for each request code, or no answer for
// codes the client does not wait for. A script file holds one code a line,
// then a blank and the answer; "\r", "\n", "\t", "\\" and "\xHH" escapes
// stand for those bytes, and a line "<code> -" means "no answer".
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "standin_server.h"

namespace standin {

class ScriptedTable {
 public:
  void answer(const std::string& code, std::string body) { answers_[code] = std::move(body); }
  void noAnswer(const std::string& code) {
    answers_.erase(code);
    silent_[code] = true;
  }
  // Reads a script file; throws std::runtime_error naming the bad line.
  static ScriptedTable load(const std::filesystem::path& file);
  // Answers each request with its code's body (empty for unknown codes).
  RequestHandler handler() const;

 private:
  std::map<std::string, std::string> answers_;
  std::map<std::string, bool> silent_;
};

}  // namespace standin
