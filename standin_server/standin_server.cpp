/*
 * Reads request frames as a 20-character header (8 hex length digits, packed flag, serial, code)
 * plus a body that is unpacked when flagged, and writes answers under a matching header.
 * StandInServer runs an accept loop on its own thread, serving connections one at a time,
 * recording each received frame under a mutex and passing every non-ping frame to the handler.
 * serveForever runs the same loop on the caller's thread without recording frames or counting
 * connections.
 */
#include "standin_server.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "frames/payload_packing.h"
#include "streams/stream_bytes.h"

namespace standin {
namespace {

bool isPing(const RequestFrame& frame) { return frame.header == "00000000000000000000"; }

}  // namespace

std::string answerHeader(size_t length, bool packed, std::string_view code) {
  char header[32];
  std::snprintf(header, sizeof header, "%08zX%s0000%.4s", length, packed ? "0001" : "0000",
                std::string(code).c_str());
  return header;
}

std::string packBytes(std::string_view plain, const std::string& packName) {
  vcl::TMemoryStream source, archive;
  vantor::writeBytes(source, plain);
  vantor::packPayload(source, archive, packName);
  return std::string(vantor::streamText(archive));
}

bool unpackBytes(std::string_view archive, std::string& plain, const std::string& packName) {
  vcl::TMemoryStream source, out;
  vantor::writeBytes(source, archive);
  try {
    vantor::unpackPayload(source, out, int64_t(64) << 20, packName);
  } catch (const vantor::EPayloadNotUnpacked&) {
    return false;
  }
  plain = std::string(vantor::streamText(out));
  return true;
}

void ServerSession::send(std::string_view code, std::string_view body) {
  if (packAnswers && !body.empty()) {
    const std::string archive = packBytes(body, packName);
    sendRaw(answerHeader(archive.size(), true, code) + archive);
  } else {
    sendRaw(answerHeader(body.size(), false, code) + std::string(body));
  }
}

void ServerSession::pushProgress(int32_t min, int32_t max, int32_t position) {
  char body[32];
  // Each value is written as the eight hex digits of its 32-bit pattern, so min 0, max 100 and
  // position 5 give "00000000" "00000064" "00000005".
  std::snprintf(body, sizeof body, "%08X%08X%08X", unsigned(min), unsigned(max), unsigned(position));
  send("0300", body);
}

void ServerSession::sendRaw(std::string_view bytes) {
  // A failed write marks the session closing, so the serving loop ends the connection once the
  // handler returns.
  if (!sendAll(fd_, bytes.data(), bytes.size())) closing_ = true;
}

bool readRequestFrame(int fd, RequestFrame& frame, const std::string& packName, const std::atomic<bool>* stopping) {
  // Wait for the first byte in short steps so a stop request is noticed.
  for (;;) {
    if (stopping && stopping->load()) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) break;
  }
  char header[20];
  if (!receiveExact(fd, header, sizeof header, 5000)) return false;
  frame.header.assign(header, sizeof header);
  unsigned long length = 0;
  // Characters 1-8 are the body length in hex of either case: "0000001A" gives 26, and any other
  // character makes the frame damaged.
  for (int i = 0; i < 8; ++i) {
    const char c = header[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    length = length * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  // A length over 64 MiB is refused before the body is allocated.
  if (length > (64ul << 20)) return false;
  frame.packed = frame.header.compare(8, 4, "0001") == 0;
  frame.serial = frame.header.substr(12, 4);
  frame.code = frame.header.substr(16, 4);
  std::string body(length, '\0');
  if (length > 0 && !receiveExact(fd, body.data(), length, 5000)) return false;
  if (frame.packed) return unpackBytes(body, frame.body, packName);
  frame.body = std::move(body);
  return true;
}

StandInServer::StandInServer(RequestHandler handler, uint16_t port)
    : handler_(std::move(handler)), listener_(port) {
  // thread_ is the last member, so handler_ and listener_ are already constructed when run()
  // starts using them.
  thread_ = std::thread([this] { run(); });
}

StandInServer::~StandInServer() { stop(); }

void StandInServer::stop() {
  stopping_ = true;
  // Joining first means run() is no longer accepting when the listener closes; the loops see
  // stopping_ within one 50 ms poll or accept wait.
  if (thread_.joinable()) thread_.join();
  listener_.close();
}

std::vector<RequestFrame> StandInServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void StandInServer::run() {
  while (!stopping_) {
    const int fd = listener_.accept(50);
    if (fd < 0) continue;
    ++connections_;
    serveConnection(fd);
    ::close(fd);
  }
}

void StandInServer::serveConnection(int fd) {
  ServerSession session(fd);
  RequestFrame frame;
  while (!stopping_ && readRequestFrame(fd, frame, session.packName, &stopping_)) {
    {
      std::lock_guard lock(mutex_);
      received_.push_back(frame);
    }
    if (isPing(frame)) continue;  // a ping is never answered
    handler_(session, frame);
    if (session.closing()) return;
  }
}

void StandInServer::serveForever(LoopbackListener& listener, const RequestHandler& handler,
                                 const std::atomic<bool>& stopping) {
  while (!stopping) {
    const int fd = listener.accept(100);
    if (fd < 0) continue;
    ServerSession session(fd);
    RequestFrame frame;
    while (!stopping && readRequestFrame(fd, frame, session.packName, &stopping)) {
      if (isPing(frame)) continue;
      handler(session, frame);
      if (session.closing()) break;
    }
    ::close(fd);
  }
}

}  // namespace standin
