/*
 * Adds buffered reading and full writes to the socket. Received bytes collect at the front of
 * fsReadBuffer, with fiReadBufferPos counting the valid ones: FillReadBuffer appends one receive,
 * while TakeFromBuffer and ReadExact remove bytes from the front and shift the rest down. Reads
 * wait forever or until a Deadline. Writes loop until every byte is sent. A reset, a shutdown or
 * an orderly close found during a transfer disconnects before raising, so Connected() is false
 * afterwards.
 */
#include "socket/vn_mxe_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "socket/socket_errors.h"

namespace vantor {

void TVnMXESocket::SetBufferChunk(int32_t chunk) {
  // Ignored while connected, since the buffer then holds received bytes, and for sizes of zero or
  // less.
  if (Connected() || chunk <= 0) return;
  FiBufferChunk = chunk;
  fsReadBuffer.assign(size_t(chunk), 0);
  fiReadBufferPos = 0;
}

void TVnMXESocket::ResetReadBuffer(bool forConnection) {
  fiReadBufferPos = 0;
  fsReadBuffer.assign(forConnection ? size_t(FiBufferChunk) : 0, 0);
  // Disconnecting passes false, which frees the buffer's memory; connecting passes true for one
  // chunk.
  fsReadBuffer.shrink_to_fit();
}

void TVnMXESocket::RaiseTransferError(int err) {
  // 10054 and 10058 mean the connection is gone, so the socket is closed before raising.
  if (err == kWsaConnReset || err == kWsaShutdown) Disconnect();
  Raise_SocketError(err);
}

bool TVnMXESocket::WaitReadable(int32_t ms) {
  return WaitReadable(ms < 0 ? Deadline::never() : Deadline::after(ms));
}

bool TVnMXESocket::WaitReadable(const Deadline& deadline) {
  // Bytes already buffered count as readable without polling the socket.
  return fiReadBufferPos > 0 || SocketReadable(deadline);
}

bool TVnMXESocket::SocketReadable(const Deadline& deadline) {
  if (!Connected()) return false;
  for (;;) {
    pollfd p{fHandle, POLLIN, 0};
    const int rc = ::poll(&p, 1, deadline.pollTimeout());
    // poll() also reports a closed peer as readable; a later recv() returning 0 tells which it
    // was.
    if (rc > 0) return true;  // readable, or closed: the next receive tells which
    if (rc == 0) return false;
    if (errno != EINTR) Raise_SocketError(wsaErrorFromErrno(errno));
  }
}

bool TVnMXESocket::PeerHasClosed() {
  // Polls without waiting and peeks one byte without taking it; a return of 0 is an orderly close,
  // and any error other than would-block or interrupt is a broken connection. Buffered bytes mean
  // false.
  if (!Connected() || fiReadBufferPos > 0 || !SocketReadable(Deadline::after(0))) return false;
  char probe;
  const ssize_t n = ::recv(fHandle, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void TVnMXESocket::FillReadBuffer(const Deadline& deadline) {
  if (!Connected()) throw EVnMXEClosedSocket("Socket is closed, cannot read");
  // The capacity follows the amount waiting, one chunk at a time.
  const size_t chunk = size_t(FiBufferChunk);
  size_t capacity = fsReadBuffer.size();
  const size_t used = fiReadBufferPos;
  // With a chunk of 4096: capacity 8192 holding 6000 bytes has 2192 free, less than 3000, so it
  // grows to 12288; capacity 16384 holding 1000 has 15384 free, more than 8192, so it shrinks to
  // 12288, which keeps every used byte.
  if (capacity - used == 0 || capacity - used < used / 2)
    capacity += chunk;
  else if (capacity - used > 2 * chunk && chunk < capacity - chunk)
    capacity -= chunk;
  fsReadBuffer.resize(capacity);

  // An unbounded read skips the poll and blocks in recv() itself.
  if (!deadline.unbounded() && !SocketReadable(deadline))
    throw EVnMXETimeout("Time out");
  for (;;) {
    const ssize_t n = ::recv(fHandle, fsReadBuffer.data() + used, capacity - used, 0);
    if (n > 0) {
      fiReadBufferPos += size_t(n);
      return;
    }
    if (n == 0) {
      // Disconnect runs before the flag is set; the exception is raised only after both.
      Disconnect();
      fbClosedGracefully = true;
      throw EVnMXEConnClosedGraceful("Connection Closed Gracefully.");
    }
    if (errno != EINTR) RaiseTransferError(wsaErrorFromErrno(errno));
  }
}

std::string TVnMXESocket::TakeFromBuffer(size_t count) {
  if (count > fiReadBufferPos) throw std::runtime_error("Not enough data in buffer.");
  std::string taken(reinterpret_cast<const char*>(fsReadBuffer.data()), count);
  std::memmove(fsReadBuffer.data(), fsReadBuffer.data() + count, fiReadBufferPos - count);
  fiReadBufferPos -= count;
  return taken;
}

std::string TVnMXESocket::Read(int32_t piLen) {
  if (piLen <= 0) {
    // A length of zero or less performs one receive and returns nothing; the bytes stay buffered.
    FillReadBuffer(Deadline::never());
    return {};
  }
  while (fiReadBufferPos < size_t(piLen)) FillReadBuffer(Deadline::never());
  return TakeFromBuffer(size_t(piLen));
}

std::string TVnMXESocket::ReadWaitSec(int32_t piLen, int32_t piMS) {
  const Deadline deadline = Deadline::after(std::max(piMS, 0));
  // A timeout ends the wait quietly; TakeFromBuffer then raises "Not enough data in buffer." when
  // fewer than piLen bytes came.
  try {
    while (fiReadBufferPos < size_t(std::max(piLen, 0))) FillReadBuffer(deadline);
  } catch (const EVnMXETimeout&) {
  }
  return TakeFromBuffer(size_t(std::max(piLen, 0)));
}

void TVnMXESocket::ReadExact(void* dest, size_t count, const Deadline& deadline) {
  auto* out = static_cast<uint8_t*>(dest);
  while (count > 0) {
    // A receive happens only once the buffer is empty, so buffered bytes go out first.
    if (fiReadBufferPos == 0) FillReadBuffer(deadline);
    const size_t n = std::min(count, fiReadBufferPos);
    std::memcpy(out, fsReadBuffer.data(), n);
    std::memmove(fsReadBuffer.data(), fsReadBuffer.data() + n, fiReadBufferPos - n);
    fiReadBufferPos -= n;
    out += n;
    count -= n;
  }
}

void TVnMXESocket::SendBuffer(const char* data, size_t count, int32_t& lastSent) {
  if (count == 0) return;
  if (!Connected()) throw EVnMXEClosedSocket("Socket is closed, cannot write");
  size_t sent = 0;
  while (sent < count) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error (10058, which disconnects)
    // instead of a signal.
    const ssize_t n = ::send(fHandle, data + sent, count - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
      // Keeps the size of the last send() call only, not the total: 10 bytes sent as 6 then 4
      // leave 4.
      lastSent = int32_t(n);
    } else if (n == 0) {
      Disconnect();
      fbClosedGracefully = true;
      throw EVnMXEConnClosedGraceful("Connection Closed Gracefully.");
    } else if (errno != EINTR) {
      RaiseTransferError(wsaErrorFromErrno(errno));
    }
  }
}

int32_t TVnMXESocket::Write(std::string_view psOut) {
  int32_t lastSent = 0;
  // An empty string sends nothing and returns 0.
  SendBuffer(psOut.data(), psOut.size(), lastSent);
  return lastSent;
}

void TVnMXESocket::ReadToStream(vcl::TMemoryStream& strm, int64_t iCount, const Deadline& deadline) {
  strm.SetPosition(0);
  // Progress is reported as the total first, then the stream position after each piece, then zeros
  // at the end.
  if (OnReadProgress) OnReadProgress(*this, 0, int32_t(iCount), 0);
  std::vector<uint8_t> piece;
  for (int64_t left = iCount; left > 0;) {
    const size_t n = size_t(std::min<int64_t>(left, FiBufferChunk));
    piece.resize(n);
    ReadExact(piece.data(), n, deadline);
    strm.Write(piece.data(), int64_t(n));
    left -= int64_t(n);
    if (OnReadProgress) OnReadProgress(*this, 0, 0, int32_t(strm.Position()));
  }
  if (OnReadProgress) OnReadProgress(*this, 0, 0, 0);
  strm.SetPosition(0);
}

int64_t TVnMXESocket::WriteToStream(vcl::TMemoryStream& strm, bool bAll) {
  // Without bAll the send starts at the stream's current position; the result counts the bytes
  // sent from there.
  if (bAll) strm.SetPosition(0);
  const int64_t start = strm.Position();
  if (OnWriteProgress) OnWriteProgress(*this, 0, int32_t(strm.Size()), 0);
  std::vector<char> piece;
  while (strm.Position() < strm.Size()) {
    piece.resize(size_t(std::min(strm.Size() - strm.Position(), kStreamWritePiece)));
    strm.Read(piece.data(), int64_t(piece.size()));
    Write(std::string_view(piece.data(), piece.size()));
    if (OnWriteProgress) OnWriteProgress(*this, 0, 0, int32_t(strm.Position()));
  }
  if (OnWriteProgress) OnWriteProgress(*this, 0, 0, 0);
  return strm.Position() - start;
}

int64_t TVnMXESocket::WriteToStream2(std::string_view sHeader, vcl::TMemoryStream& strm) {
  // Write returns 0 only when nothing was sent, which here means an empty header, and then the
  // stream is not sent either.
  if (Write(sHeader) == 0) return 0;
  return WriteToStream(strm, true);
}

void TVnMXESocket::DoStatus(const std::string& text) {
  if (!OnStatus) return;
  try {
    OnStatus(*this, text);
  } catch (const std::exception& e) {
    // Handler failures derived from std::exception come back as EVnMXEException with the handler
    // named; others pass through unchanged.
    throw EVnMXEException(std::string(e.what()) + " occurred in user's OnStatus Event.");
  }
}
}  // namespace vantor
