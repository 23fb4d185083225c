#include "scripted_server.h"

namespace flat_test {

ScriptedServer::ScriptedServer() {
  server_ = std::make_unique<standin::StandInServer>([this](standin::ServerSession& session,
                                                            const standin::RequestFrame& request) {
    std::string body;
    {
      std::lock_guard lock(mutex_);
      if (silent_.contains(request.code)) return;
      auto found = answers_.find(request.code);
      if (found != answers_.end()) body = found->second;
    }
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

std::vector<standin::RequestFrame> ScriptedServer::takeRequests() {
  std::vector<standin::RequestFrame> all = server_->received();
  std::vector<standin::RequestFrame> fresh(all.begin() + std::ptrdiff_t(seen_), all.end());
  seen_ = all.size();
  return fresh;
}

}  // namespace flat_test
