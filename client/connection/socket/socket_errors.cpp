/*
 * Gives socket failures Windows Sockets numbers and texts: wsaErrorFromErrno and
 * wsaErrorFromResolver translate Linux errno values and getaddrinfo/getnameinfo codes through
 * fixed tables, SockErrMsg builds the message for a number, and Raise_SocketError throws
 * EVnMXESocketError carrying both. CheckForSocketError2 is the step for a system call's result: it
 * reads errno only when the result is -1, so it has to run before any other call can change errno.
 */
#include "socket/socket_errors.h"

#include <netdb.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vantor {
namespace {

struct ErrorText {
  int number;
  const char* text;
};

// Searched linearly by SockErrMsg; a number missing here still gets a message, just without text.
constexpr ErrorText kErrorTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Can't assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, can't splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
    {10067, "Too many processes."},
    {10068, "Too many users."},
    {10069, "Disk Quota Exceeded."},
    {10070, "Stale NFS file handle."},
    {10071, "Too many levels of remote in path."},
    {10091, "Network subsystem is unavailable."},
    {10092, "WINSOCK DLL Version out of range."},
    {10093, "Winsock not loaded yet."},
    {11001, "Host not found."},
    {11002, "Non-authoritative response (try again or check DNS setup)."},
    {11003, "Non-recoverable errors: FORMERR, REFUSED, NOTIMP."},
    {11004, "Valid name, no data record (check DNS setup)."},
};

// Windows Sockets numbers are the Berkeley errno values of the old BSD
// numbering plus 10000; Linux numbers them differently, hence the table.
constexpr std::pair<int, int> kErrnoToWsa[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},          {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},          {EMFILE, 10024},          {ENFILE, 10024},
    {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036},     {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053},    {ECONNRESET, 10054},
    {ENOBUFS, 10055},      {ENOMEM, 10055},          {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {EPIPE, 10058},           {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {ELOOP, 10062},           {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},       {EUSERS, 10068},          {EDQUOT, 10069},
    {ESTALE, 10070},       {EREMOTE, 10071},
};

}  // namespace

std::string SockErrMsg(int iErr) {
  // For 10061 the message is "Socket Error #10061", CR LF, "Connection refused."; for an unlisted
  // number it ends right after CR LF.
  std::string message = "Socket Error #" + std::to_string(iErr) + "\r\n";
  const auto* found = std::find_if(std::begin(kErrorTexts), std::end(kErrorTexts),
                                   [iErr](const ErrorText& e) { return e.number == iErr; });
  if (found != std::end(kErrorTexts)) message += found->text;
  return message;
}

int wsaErrorFromErrno(int err) {
  // The first matching pair wins; several errno values share one number (EACCES and EPERM both
  // give 10013), so the mapping cannot be run backwards, and unlisted values come back unchanged.
  for (const auto& [errnoValue, wsa] : kErrnoToWsa)
    if (errnoValue == err) return wsa;
  return err;
}

int wsaErrorFromResolver(int code) {
  switch (code) {
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;
#endif
    // EAI_SYSTEM means the reason is in errno, translated as for a socket call; every code not
    // listed, EAI_NODATA included where the system does not define it, counts as non-recoverable
    // 11003.
    case EAI_SYSTEM: return wsaErrorFromErrno(errno);
    default: return 11003;
  }
}

void Raise_SocketError(int iErr) { throw EVnMXESocketError(SockErrMsg(iErr), iErr); }

// Success returns false without looking at errno; with result -1 and errno EWOULDBLOCK,
// CheckForSocketError2(rc, {10035}) returns true instead of raising.
bool CheckForSocketError2(int iResult, std::initializer_list<int> ignored) {
  if (iResult != -1) return false;
  const int err = wsaErrorFromErrno(errno);
  if (std::find(ignored.begin(), ignored.end(), err) != ignored.end()) return true;
  // Raise_SocketError is declared noreturn, so no value is needed after it.
  Raise_SocketError(err);
}

bool CheckForSocketError(int iResult) { return CheckForSocketError2(iResult, {}); }

}  // namespace vantor
