// The failures of the socket layer. Every socket error carries the Windows
// Sockets error number its peers and users know (10061 "Connection refused."
// ...) and the text "Socket Error #<number>" CR LF <text>; Linux errno values
// and resolver codes are translated to those numbers here, in one place.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace vantor {

// The root of the socket layer's exceptions.
class EVnMXEException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failed socket call; FiLastError is the Windows Sockets error number.
class EVnMXESocketError : public EVnMXEException {
 public:
  EVnMXESocketError(const std::string& message, int error)
      : EVnMXEException(message), FiLastError(error) {}
  int LastError() const noexcept { return FiLastError; }

 private:
  int FiLastError;
};

class EVnMXEResponseError : public EVnMXEException {
  using EVnMXEException::EVnMXEException;
};
class EVnMXEClosedSocket : public EVnMXEException {
  using EVnMXEException::EVnMXEException;
};
class EVnMXEInvalidSocket : public EVnMXEException {
  using EVnMXEException::EVnMXEException;
};
class EVnMXEConnClosedGraceful : public EVnMXEException {
  using EVnMXEException::EVnMXEException;
};
class EVnMXEAlreadyConnected : public EVnMXEException {
  using EVnMXEException::EVnMXEException;
};
// A bounded wait ran out before the bytes asked for had arrived. The bytes
// that did arrive stay buffered.
class EVnMXETimeout : public EVnMXEException {
  using EVnMXEException::EVnMXEException;
};

// Windows Sockets numbers of the failures the layer reports itself.
inline constexpr int kWsaConnReset = 10054;
inline constexpr int kWsaShutdown = 10058;
inline constexpr int kWsaHostNotFound = 11001;

// "Socket Error #" + number + CR LF + the number's text (nothing after CR LF
// for a number without one).
std::string SockErrMsg(int iErr);

// The Windows Sockets number for a Linux errno value of a socket call
// (unknown values keep their own number).
int wsaErrorFromErrno(int err);

// The Windows Sockets number for a getaddrinfo/getnameinfo result code.
int wsaErrorFromResolver(int code);

// Throws EVnMXESocketError with SockErrMsg(iErr).
[[noreturn]] void Raise_SocketError(int iErr);

}  // namespace vantor

namespace vantor {

// For the result of a socket call: false when it is not -1; otherwise true
// when the call's error (errno, translated) is in `ignored`, and the socket
// error is raised when it is not.
bool CheckForSocketError2(int iResult, std::initializer_list<int> ignored);
// The same with no error ignored.
bool CheckForSocketError(int iResult);

}  // namespace vantor
