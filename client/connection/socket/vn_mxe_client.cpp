/*
 * Drives the socket through its client life: Connect resolves Host, opens and connects a stream
 * socket and readies the read buffer, while Disconnect empties the buffer and closes the socket.
 * Both report their steps through DoStatus, so an OnStatus handler sees every stage, and a failed
 * Connect ends in Disconnect so that no half-open socket stays behind.
 */
#include "socket/vn_mxe_client.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

#include "os/code_page.h"
#include "socket/socket_errors.h"

namespace vantor {

TVnMXEClient::~TVnMXEClient() {
  // Cleared first so that the disconnect below calls no handler while the object is being
  // destroyed.
  OnStatus = nullptr;
  if (Connected()) Disconnect();
}

void TVnMXEClient::SetUser(const std::string& user) { fsUser = os::toUpper(user); }

void TVnMXEClient::Connect() {
  if (Connected()) throw EVnMXEAlreadyConnected("Already connected.");
  DoStatus("Connecting to " + fsHost);
  // The buffer is sized to one chunk before the socket exists, so the first receive has room.
  ResetReadBuffer(true);
  AllocateSocket(SOCK_STREAM);
  try {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(fiPort));
    address.sin_addr = ResolveHost(fsHost, fsPeerAddress);
    int rc;
    do {
      rc = ::connect(fHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc == -1 && errno == EINTR);
    CheckForSocketError(rc);
    // Requests and answers alternate: a frame sent in pieces must not wait
    // for the peer's delayed acknowledgement of the first piece.
    const int noDelay = 1;
    ::setsockopt(fHandle, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    DoStatus("Socket Connected");
    // Cleared for the new connection; FillReadBuffer and SendBuffer set it when the peer closes.
    fbClosedGracefully = false;
  } catch (...) {
    Disconnect();
    throw;
  }
}

void TVnMXEClient::Disconnect() {
  try {
    // DoStatus rethrows a handler's failure; it is swallowed here so the socket is always closed.
    DoStatus("Disconnecting");
  } catch (...) {
  }
  ResetReadBuffer(false);
  fsPeerAddress.clear();
  if (Connected()) CloseSocket();
  try {
    DoStatus("Disconnected");
  } catch (...) {
  }
}

}  // namespace vantor
