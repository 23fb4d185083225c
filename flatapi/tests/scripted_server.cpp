#include "scripted_server.h"

namespace flat_test {

ScriptedServer::ScriptedServer() {
  server_ = std::make_unique<standin::StandInServer>([this](standin::ServerSession& session,
                                                            const standin::RequestFrame& request) {
    std::string body;
    {
      std::lock_guard lock(mutex_);
      // Silence is checked first, so a code that is both silenced and marked for hang-up is simply
      // left unanswered.
      if (silent_.contains(request.code)) return;
      if (hangUps_.contains(request.code)) return session.close();
      auto found = answers_.find(request.code);
      if (found != answers_.end()) body = found->second;
    }
    // The reply is sent after the lock is released, so sending never holds up answer, silence or
    // hangUp.
    session.send(request.code, body);
  });
}

void ScriptedServer::answer(const std::string& code, std::string body) {
  std::lock_guard lock(mutex_);
  answers_[code] = std::move(body);
}

void ScriptedServer::silence(const std::string& code) {
  std::lock_guard lock(mutex_);
  silent_.insert(code);
}

void ScriptedServer::hangUp(const std::string& code) {
  std::lock_guard lock(mutex_);
  hangUps_.insert(code);
}

std::vector<standin::RequestFrame> ScriptedServer::takeRequests() {
  std::vector<standin::RequestFrame> all = server_->received();
  // seen_ counts the requests already handed out; the copy starts just past them.
  std::vector<standin::RequestFrame> fresh(all.begin() + std::ptrdiff_t(seen_), all.end());
  seen_ = all.size();
  return fresh;
}

void answerTableOpen(ScriptedServer& server) {
  server.answer("0464", "Y");
  server.answer("0467", "0001");
  server.silence("0587");  // the translate switch is not answered
  server.answer("0610", "2");
  server.answer("0514", std::to_string(kScriptedRecordSize));
  server.answer("0470", "1");
  server.answer("0519", "1");
  server.answer("0581", kScriptedStructure);
}

}  // namespace flat_test
