// The stand-in database server program, for tests only:
//   vantor_standin_server [--port N] [--script FILE]
//                         [--database NAME=FOLDER ...] [--user U --password P]
// It listens on 127.0.0.1 (port 0: a free one), prints "PORT <n>" on its
// first line of output and serves until its standard input closes or it is
// terminated. With --script it answers from the script; otherwise it
// forwards table requests to the engine.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "loopback_listener.h"
#include "scripted_table.h"
#include "standin_server.h"
#include "table_forwarder.h"

namespace {

std::atomic<bool> stopping{false};

void onSignal(int) { stopping = true; }

int usage() {
  std::cerr << "usage: vantor_standin_server [--port N] [--script FILE] [--database NAME=FOLDER ...]"
               " [--user U --password P]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 0;
  std::string script;
  standin::ForwarderSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (a == "--port") {
      port = uint16_t(std::stoi(value));
    } else if (a == "--script") {
      script = value;
    } else if (a == "--database") {
      const size_t eq = value.find('=');
      if (eq == std::string::npos) return usage();
      std::string name = value.substr(0, eq);
      for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
      settings.databases[name] = value.substr(eq + 1);
    } else if (a == "--user") {
      settings.user = value;
    } else if (a == "--password") {
      settings.password = value;
    } else {
      return usage();
    }
  }
  try {
    standin::RequestHandler handler;
    std::unique_ptr<standin::TableForwarder> forwarder;
    if (!script.empty()) {
      handler = standin::ScriptedTable::load(script).handler();
    } else {
      forwarder = std::make_unique<standin::TableForwarder>(settings);
      handler = [&](standin::ServerSession& s, const standin::RequestFrame& f) { forwarder->handle(s, f); };
    }
    standin::LoopbackListener listener(port);
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    std::printf("PORT %u\n", unsigned(listener.port()));
    std::fflush(stdout);
    // The test that started us closes our standard input to stop us.
    std::thread watcher([] {
      char c;
      while (!stopping && ::read(STDIN_FILENO, &c, 1) > 0) {
      }
      stopping = true;
    });
    watcher.detach();
    standin::StandInServer::serveForever(listener, handler, stopping);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vantor_standin_server: " << e.what() << "\n";
    return 1;
  }
}
