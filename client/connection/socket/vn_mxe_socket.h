// A connected stream socket with a receive buffer: exact-length reads that
// may be bounded by a deadline, whole sends, chunked stream transfers with
// progress events, and a CR LF line protocol. Every call is synchronous and
// runs on the caller's thread. Failures are EVnMXEException descendants; a
// peer that closed, reset (10054) or shut down (10058) leaves the socket
// disconnected.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/vn_common.h"
#include "socket/tick_clock.h"
#include "socket/vn_mxe.h"
#include "streams/stream_bytes.h"

namespace vantor {

class TVnMXESocket : public TVnMXE {
 public:
  using TStringEvent = std::function<void(TVnMXESocket& sender, const std::string& sOut)>;
  using TProgressEvent =
      std::function<void(TVnMXESocket& sender, int32_t min, int32_t max, int32_t position)>;
  using TxProgressEvent = std::function<void(TVnMXESocket& sender, TxProgressStatus status,
                                             int32_t min, int32_t max, int32_t position)>;

  static constexpr int32_t kDefaultBufferChunk = 8192;
  static constexpr int64_t kStreamWritePiece = 8192;

  TVnMXESocket() = default;

  // Exactly `piLen` bytes from the stream, waiting as long as it takes;
  // `piLen` 0 performs one receive and returns the empty text.
  std::string Read(int32_t piLen);
  // Like Read, but receives only until `piMS` ms have passed; fewer than
  // `piLen` bytes by then raise "Not enough data in buffer." (they stay buffered).
  std::string ReadWaitSec(int32_t piLen, int32_t piMS);
  // Exactly `count` bytes into `dest`; EVnMXETimeout when `deadline` passes first.
  void ReadExact(void* dest, size_t count, const Deadline& deadline);
  // Sends every byte; returns the byte count of the last send call (0 for an
  // empty text). EVnMXEClosedSocket when not connected.
  int32_t Write(std::string_view psOut);
  // True when bytes are buffered or the socket becomes readable within `ms`
  // milliseconds (-1: no limit).
  bool WaitReadable(int32_t ms);
  bool WaitReadable(const Deadline& deadline);
  // True when nothing is buffered and the peer has closed its end (a
  // receive would return nothing); looks without waiting or consuming.
  bool PeerHasClosed();

  // Reads `iCount` bytes into `strm` from position 0 and leaves it at 0.
  void ReadToStream(vcl::TMemoryStream& strm, int64_t iCount, const Deadline& deadline = Deadline::never());
  // Sends `strm` from its start (`bAll`) or its position, in pieces of at
  // most 8,192 bytes; returns the stream bytes sent.
  int64_t WriteToStream(vcl::TMemoryStream& strm, bool bAll);
  // Sends `sHeader`, then all of `strm`; returns the stream bytes sent (0 at
  // once when the header went nowhere).
  int64_t WriteToStream2(std::string_view sHeader, vcl::TMemoryStream& strm);

  // Line protocol with CR LF line ends.
  std::string ReadLn();
  void WriteLn(std::string_view sOut);
  std::string ReadTrimmedLine();
  // Reads a reply (a "NNN-" line opens a multi-line reply that ends at the
  // line starting "NNN "); sets CommandResult, CommandResultLong, ResultNo.
  void ReadCommandResult();
  // Sends `command` (unless empty), reads the reply and raises
  // EVnMXEResponseError when `expected` has its top bit clear and differs
  // from the reply's number. Reports the reply ("*") or `status` through
  // OnStatus, indented by 2 x `indent` blanks. Returns the reply's number.
  int16_t SendCommand(std::string_view command, int16_t expected, std::string_view status = {},
                      int indent = 0);

  bool ClosedGracefully() const noexcept { return fbClosedGracefully; }
  const std::string& PeerAddress() const noexcept { return fsPeerAddress; }
  const std::string& CommandResult() const noexcept { return fsCommandResult; }
  const std::vector<std::string>& CommandResultLong() const noexcept { return FslstCommandResultLong; }
  int16_t ResultNo() const noexcept { return FnResultNo; }
  size_t BufferedBytes() const noexcept { return fiReadBufferPos; }
  int32_t BufferChunk() const noexcept { return FiBufferChunk; }
  // Changes the chunk size and the buffer's capacity; only while not connected.
  void SetBufferChunk(int32_t chunk);

  TStringEvent OnStatus;
  TProgressEvent OnReadProgress;
  TProgressEvent OnWriteProgress;
  TxProgressEvent OnServerProgress;

 protected:
  // Calls OnStatus; a handler's exception comes back as EVnMXEException with
  // " occurred in user's OnStatus Event." appended to its message.
  void DoStatus(const std::string& text);
  // Prepares the receive buffer for a new connection.
  void ResetReadBuffer(bool forConnection);

  bool fbClosedGracefully = false;
  std::string fsPeerAddress;

 private:
  // Waits until the socket itself is readable (or closed); false at the deadline.
  bool SocketReadable(const Deadline& deadline);
  // One receive into the buffer, after waiting up to `deadline`.
  void FillReadBuffer(const Deadline& deadline);
  std::string TakeFromBuffer(size_t count);
  void SendBuffer(const char* data, size_t count, int32_t& lastSent);
  // Handles a failed send() or recv(): the socket error, disconnecting first
  // for a reset or shut-down connection.
  [[noreturn]] void RaiseTransferError(int err);

  int32_t FiBufferChunk = kDefaultBufferChunk;
  std::vector<uint8_t> fsReadBuffer;
  size_t fiReadBufferPos = 0;  // bytes waiting at the front of fsReadBuffer
  std::string fsEOLTerminator = "\r\n";
  std::string fsCommandResult;
  std::vector<std::string> FslstCommandResultLong;
  int16_t FnResultNo = 0;
};

}  // namespace vantor
