// The stand-in database server: a test program's server, not a product. It
// listens on 127.0.0.1, takes one client connection at a time, reads request
// frames (unpacking packed ones) and hands each to a handler, which answers
// through the session: with frames of its own, pushes, raw bytes (to play a
// broken or hostile server) or by closing. The frame handling is written
// apart from the client's, so that the two check each other.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frames/payload_packing.h"
#include "loopback_listener.h"

namespace standin {

using vantor::kDefaultPackName;

struct RequestFrame {
  std::string header;  // the 20 header characters as received
  std::string code;    // characters 17-20
  std::string serial;  // characters 13-16
  bool packed = false; // characters 9-12 were "0001"
  std::string body;    // the payload, unpacked
};

class ServerSession {
 public:
  explicit ServerSession(int fd) : fd_(fd) {}

  // An answer frame (packed under packName when packAnswers is set and the
  // body is not empty).
  void send(std::string_view code, std::string_view body);
  void pushProgress(int32_t min, int32_t max, int32_t position);
  void pushMessage(std::string_view text) { send("0301", text); }
  void pushShutdown() { send("0302", ""); }
  void pushStream(std::string_view bytes) { send("0303", bytes); }
  // Bytes exactly as given, for damaged and hostile streams.
  void sendRaw(std::string_view bytes);
  // Ends the connection after the handler returns.
  void close() { closing_ = true; }
  bool closing() const noexcept { return closing_; }

  bool packAnswers = false;
  // The entry name packed frames travel under both ways: the default until
  // the client tells another (at its login, or by itself), as a server does.
  std::string packName = kDefaultPackName;

 private:
  int fd_;
  bool closing_ = false;
};

using RequestHandler = std::function<void(ServerSession&, const RequestFrame&)>;

class StandInServer {
 public:
  // Starts listening on 127.0.0.1 (`port` 0: a free one) and serving in a
  // thread of its own.
  explicit StandInServer(RequestHandler handler, uint16_t port = 0);
  ~StandInServer();
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  uint16_t port() const noexcept { return listener_.port(); }
  // Stops serving and closes every connection; waits for the thread.
  void stop();
  // Serves on the calling thread until stop() is called from elsewhere
  // (the program's mode); the constructor then must not start a thread.
  static void serveForever(LoopbackListener& listener, const RequestHandler& handler,
                           const std::atomic<bool>& stopping);

  // Every request received so far, in order.
  std::vector<RequestFrame> received() const;
  // Number of connections accepted so far.
  int connections() const noexcept { return connections_.load(); }

 private:
  void run();
  void serveConnection(int fd);

  RequestHandler handler_;
  LoopbackListener listener_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<RequestFrame> received_;
  std::thread thread_;
};

// Reads one request frame from `fd`, unpacking a packed one under
// `packName`; false when the connection ended or the frame is damaged or
// does not unpack.
bool readRequestFrame(int fd, RequestFrame& frame, const std::string& packName,
                      const std::atomic<bool>* stopping = nullptr);

// The frame header the server writes: hex length, plain or packed, "0000"
// serial, code.
std::string answerHeader(size_t length, bool packed, std::string_view code);

// Zip packing through the compression library (for packed frames), under
// the entry name given.
std::string packBytes(std::string_view plain, const std::string& packName);
bool unpackBytes(std::string_view archive, std::string& plain, const std::string& packName);

}  // namespace standin
