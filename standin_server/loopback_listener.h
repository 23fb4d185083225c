// A TCP listener on 127.0.0.1 only, on a port the system picks when none is
// given, for the stand-in server and the socket tests. Never reachable from
// another machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

class LoopbackListener {
 public:
  // Listens on 127.0.0.1:`port` (0: a free port). Throws std::system_error.
  explicit LoopbackListener(uint16_t port = 0);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t port() const noexcept { return port_; }
  // The next connection, or -1 when none arrives within `timeoutMs`.
  int accept(int timeoutMs);
  void close();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Helpers on a connected descriptor: whole sends and exact receives, with
// false when the peer has gone or `timeoutMs` (-1: none) passed.
bool sendAll(int fd, const void* data, size_t size);
bool receiveExact(int fd, void* data, size_t size, int timeoutMs = -1);

}  // namespace standin
