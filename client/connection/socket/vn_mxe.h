// The socket handle and address helpers at the bottom of the connection: one
// IPv4 stream socket, -1 when there is none, and the resolution of host names
// and dotted addresses. Nothing here sends or receives.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantor {

class TVnMXE {
 public:
  TVnMXE() = default;
  virtual ~TVnMXE();
  TVnMXE(const TVnMXE&) = delete;
  TVnMXE& operator=(const TVnMXE&) = delete;

  // True while a socket is open.
  virtual bool Connected() const { return fHandle != -1; }
  // Forgets the handle first ("0000" as hex handle), then closes it.
  virtual void CloseSocket();
  // Closes the socket when there is one.
  virtual void Disconnect();

  int32_t Port() const noexcept { return fiPort; }
  void SetPort(int32_t port) noexcept { fiPort = port; }
  const std::string& BoundIP() const noexcept { return fsBoundIP; }
  void SetBoundIP(std::string ip) { fsBoundIP = std::move(ip); }
  int Handle() const noexcept { return fHandle; }
  const std::string& HexHandle() const noexcept { return FHexHandle; }

  // This machine's host name, its dotted addresses (looked up once), and the
  // first of them ("127.0.0.1" when there is none).
  std::string LocalName() const;
  const std::vector<std::string>& LocalAddresses();
  std::string LocalAddress();

  // The IPv4 address (network order) of a host name or dotted address;
  // `psIP` receives its dotted form. "LOCALHOST" in any case is 127.0.0.1
  // without a look-up. A name that is not found raises its socket error.
  static in_addr ResolveHost(const std::string& psHost, std::string& psIP);
  // "LOCALHOST" for 127.0.0.1, else the address's host name; empty when the
  // address has no name. Other failures raise their socket error.
  static std::string ResolveIP(const std::string& psIP);
  // The four bytes of the address as decimal numbers joined by ".".
  static std::string TInAddrToString(in_addr prIP);

 protected:
  // Creates a socket of `type` (SOCK_STREAM); EVnMXEInvalidSocket
  // "Cannot allocate socket." when the system refuses.
  virtual void AllocateSocket(int type);

  int32_t fiPort = 0;
  std::string fsBoundIP;
  int fHandle = -1;
  std::string FHexHandle = "0000";

 private:
  std::optional<std::vector<std::string>> fslstLocalAddresses;
};

}  // namespace vantor
