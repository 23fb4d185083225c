// The client end of a connection: host, port and user settings and the
// connect and disconnect operations over the socket. The user name is kept
// upper-cased, as servers compare it.
#pragma once

#include <string>

#include "socket/vn_mxe_socket.h"

namespace vantor {

class TVnMXEClient : public TVnMXESocket {
 public:
  TVnMXEClient() = default;
  ~TVnMXEClient() override;

  // Connects to Host:Port. Raises "Already connected." when connected (the
  // connection stays), "Cannot allocate socket." or the socket error of the
  // address look-up or the connect; a failure leaves it disconnected.
  virtual void Connect();
  // Reports "Disconnecting", drops what is buffered and the peer address,
  // closes the socket and reports "Disconnected"; never raises.
  void Disconnect() override;

  const std::string& Host() const noexcept { return fsHost; }
  void SetHost(std::string host) { fsHost = std::move(host); }
  const std::string& User() const noexcept { return fsUser; }
  // Stores the name upper-cased (cp1252 letters included).
  void SetUser(const std::string& user);
  const std::string& Password() const noexcept { return fsPassword; }
  void SetPassword(std::string password) { fsPassword = std::move(password); }

 protected:
  std::string fsUser;
  std::string fsHost;
  std::string fsPassword;
};

}  // namespace vantor
