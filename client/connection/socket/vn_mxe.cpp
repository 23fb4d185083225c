/*
 * Owns one IPv4 socket descriptor in fHandle, with -1 meaning none, and its four-digit hex form in
 * FHexHandle; AllocateSocket sets both and CloseSocket resets both. The static helpers turn host
 * names and dotted addresses into each other through getaddrinfo and getnameinfo, and resolver
 * failures become socket errors numbered by socket_errors. The local address list is looked up on
 * first use and cached for the object's life.
 */
#include "socket/vn_mxe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "os/code_page.h"
#include "socket/socket_errors.h"

namespace vantor {

TVnMXE::~TVnMXE() {
  if (fHandle != -1) ::close(fHandle);
}

void TVnMXE::CloseSocket() {
  // The handle is forgotten before close() so that Connected() is already false while the
  // descriptor is being closed.
  const int old = fHandle;
  fHandle = -1;
  FHexHandle = "0000";
  if (old != -1) ::close(old);
}

void TVnMXE::Disconnect() {
  if (Connected()) CloseSocket();
}

void TVnMXE::AllocateSocket(int type) {
  const int handle = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (handle == -1) throw EVnMXEInvalidSocket("Cannot allocate socket.");
  fHandle = handle;
  char hex[16];
  // Handle 7 becomes "0007"; larger handles simply take more digits.
  std::snprintf(hex, sizeof hex, "%04X", unsigned(handle));
  FHexHandle = hex;
}

std::string TVnMXE::LocalName() const {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is held back so the name stays terminated even when gethostname fills the buffer.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

const std::vector<std::string>& TVnMXE::LocalAddresses() {
  if (!fslstLocalAddresses) {
    // Emplaced before the look-up, so a failed look-up caches an empty list and is not tried
    // again.
    fslstLocalAddresses.emplace();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(LocalName().c_str(), nullptr, &hints, &found) == 0) {
      for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const std::string dotted =
            TInAddrToString(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
        bool known = false;
        // Drops repeats, as the resolver can list one address once per socket type or protocol.
        for (const auto& s : *fslstLocalAddresses) known = known || s == dotted;
        if (!known) fslstLocalAddresses->push_back(dotted);
      }
      ::freeaddrinfo(found);
    }
  }
  return *fslstLocalAddresses;
}

std::string TVnMXE::LocalAddress() {
  const auto& addresses = LocalAddresses();
  return addresses.empty() ? "127.0.0.1" : addresses.front();
}

in_addr TVnMXE::ResolveHost(const std::string& psHost, std::string& psIP) {
  psIP = psHost;
  in_addr address{};
  if (os::equalsIgnoringCase(psHost, "LOCALHOST")) {
    psIP = "127.0.0.1";
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  // A dotted address is taken as it is, without a look-up.
  if (::inet_pton(AF_INET, psHost.c_str(), &address) == 1) return address;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(psHost.c_str(), nullptr, &hints, &found);
  if (rc != 0) Raise_SocketError(wsaErrorFromResolver(rc));
  // Only the first address the resolver returns is used.
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  psIP = TInAddrToString(address);
  return address;
}

std::string TVnMXE::ResolveIP(const std::string& psIP) {
  if (psIP == "127.0.0.1") return "LOCALHOST";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, psIP.c_str(), &address.sin_addr) != 1) Raise_SocketError(10022);
  char host[NI_MAXHOST] = {};
  const int rc = ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host,
                               sizeof host, nullptr, 0, NI_NAMEREQD);
  if (rc == 0) return host;
  const int err = wsaErrorFromResolver(rc);
  // NI_NAMEREQD makes an address without a name a resolver error; those two numbers mean "no name"
  // and give an empty result.
  if (err == 11004 || err == 11001) return {};
  Raise_SocketError(err);
}

std::string TVnMXE::TInAddrToString(in_addr prIP) {
  // The bytes are read in memory order; network order puts them in dotted order.
  const auto* b = reinterpret_cast<const uint8_t*>(&prIP.s_addr);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
         std::to_string(b[3]);
}

}  // namespace vantor
