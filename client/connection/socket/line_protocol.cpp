// The CR LF line protocol of the socket: public helpers for servers that
// speak it; the connection's frames do not use them.
#include <algorithm>
#include <cstring>

#include "socket/socket_errors.h"
#include "socket/vn_mxe_socket.h"

namespace vantor {
namespace {

// Drops every byte up to and including the space (control bytes and blanks) from both ends; the
// cast to uint8_t keeps bytes of 0x80 and above, which a plain char would make negative.
std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && uint8_t(s[b]) <= ' ') ++b;
  while (e > b && uint8_t(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

void TVnMXESocket::WriteLn(std::string_view sOut) {
  std::string line(sOut);
  line += fsEOLTerminator;
  Write(line);
}

std::string TVnMXESocket::ReadLn() {
  for (;;) {
    // Searches only the fiReadBufferPos bytes received so far; when the terminator is not among
    // them, one more receive with no time limit follows and the search starts over.
    const auto* begin = reinterpret_cast<const char*>(fsReadBuffer.data());
    const std::string_view waiting(begin, fiReadBufferPos);
    const size_t end = waiting.find(fsEOLTerminator);
    if (end != std::string_view::npos) {
      // With a CR LF terminator and "OK" CR LF "X" buffered, end is 2, four bytes leave the
      // buffer, "OK" is returned and "X" stays for the next read.
      std::string line = TakeFromBuffer(end + fsEOLTerminator.size());
      line.resize(end);
      return line;
    }
    FillReadBuffer(Deadline::never());
  }
}

std::string TVnMXESocket::ReadTrimmedLine() {
  for (;;) {
    std::string line = trimmed(ReadLn());
    if (!line.empty()) return line;
  }
}

void TVnMXESocket::ReadCommandResult() {
  FslstCommandResultLong.clear();
  std::string line = ReadLn();
  FslstCommandResultLong.push_back(line);
  // A "-" as fourth character opens a multi-line reply, which runs until a line starts with the
  // same three characters and a space, as "250-a" then "250 b".
  if (line.size() >= 4 && line[3] == '-') {
    const std::string closing = line.substr(0, 3) + " ";
    do {
      line = ReadLn();
      FslstCommandResultLong.push_back(line);
    } while (line.compare(0, 4, closing) != 0);
  }
  fsCommandResult = line;
  if (line.starts_with("+OK")) {
    FnResultNo = 1;
  } else if (line.starts_with("-ERR")) {
    FnResultNo = 0;
  } else {
    const std::string digits = line.substr(0, 3);
    const bool numeric = digits.size() == 3 &&
                         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    FnResultNo = numeric ? int16_t(std::stoi(digits)) : 0;
  }
}

int16_t TVnMXESocket::SendCommand(std::string_view command, int16_t expected, std::string_view status,
                                  int indent) {
  if (!command.empty()) WriteLn(command);
  ReadCommandResult();
  // Any negative expected value has the top bit set and skips the check.
  if ((uint16_t(expected) & 0x8000u) == 0 && expected != FnResultNo)
    throw EVnMXEResponseError(fsCommandResult);
  const std::string margin(size_t(std::max(indent, 0)) * 2, ' ');
  if (status == "*")
    DoStatus(margin + fsCommandResult);
  else if (!status.empty())
    DoStatus(margin + std::string(status));
  return FnResultNo;
}

}  // namespace vantor
