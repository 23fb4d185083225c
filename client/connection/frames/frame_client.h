// The frame layer of the connection: one request is one frame (header and
// payload, packed on request), and the server answers with frames of the
// same shape, among which it may push progress reports, messages, streams
// and a shut-down notice. This layer sends requests, reads answers and
// dispatches pushes, and reports every failure through ClientError.
//
// What it promises beyond a plain exchange: the whole answer, pushes before it
// included, must arrive within TimeOut; a frame stream that falls out of step (a
// length that is not hexadecimal, a body that cannot be read, a length above
// MaxFrameSize) loses the connection instead of being read as an empty
// answer; packed frames travel under the entry name the server was last
// told, and an answer or push that does not unpack under it is reported,
// never read as empty; answers of any size up to MaxFrameSize are kept
// whole; and a request made from inside a push handler is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frames/frame_reader.h"
#include "frames/payload_packing.h"
#include "frames/push_timer.h"
#include "socket/vn_mxe_client.h"
#include "streams/stream_bytes.h"

namespace vantor {

// The connection's report of a failure when no OnError handler is assigned:
// "[" + context + "]" + message.
class EVantorConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TVantorFrameClient : public TVnMXEClient {
 public:
  using TSocketConnectionErrorEvent = std::function<void(
      TVantorFrameClient& sender, const std::string& command, const std::string& msg)>;
  using TSocketConnectionServerMsgEvent =
      std::function<void(TVantorFrameClient& sender, const std::string& msg)>;
  using TSocketConnectionServerStreamEvent =
      std::function<void(TVantorFrameClient& sender, vcl::TMemoryStream& stream)>;

  static constexpr int32_t kDefaultTimeOut = 120000;
  static constexpr int32_t kShutdownPause = 5000;

  TVantorFrameClient();

  // Sends a text request with code `scAction` and payload `sPacket` and,
  // when asked to, waits for the answer. Returns the answer text (cut at its
  // first NUL byte for text callers; valid until the next request), or the
  // empty text when there is none (not connected, failure, no wait, empty
  // answer).
  const char* ClientXmit(std::string_view scAction, std::string_view sPacket,
                         bool bWaitForResponse = true);
  // Sends a text request and returns ReadStream holding the answer body at
  // position 0; nullptr when no body came.
  vcl::TMemoryStream* ClientStreamReceive(std::string_view scAction, std::string_view sPacket);
  // Sends all of WriteStream as the payload; returns ReadStream as above.
  vcl::TMemoryStream* ClientStreamSendReceive(std::string_view scAction);
  // Reads frames until an answer arrives (`bTriggers` false) or reads at most
  // one frame that is already waiting (`bTriggers` true). Returns the body
  // length of the last frame read, 0 when none or empty, -1 after a shut-down push.
  // While a request waits, an answer under the code of a request sent
  // without waiting is that request's and is passed over; under any other
  // code the stream is out of step, and the connection is lost. An answer
  // or push that does not unpack is reported once the read is over (the
  // stream is in step, the connection stays) and gives 0.
  int32_t FillReadStream(bool bTriggers);
  // The push timer's tick: FillReadStream(true) while the timer is enabled.
  void PollPushes();
  // Connects afresh: no request of an earlier connection awaits an answer,
  // and packed frames go under the default entry name until the server is
  // told another.
  void Connect() override;
  // Sends the ping frame; false (and the connection lost) when it cannot.
  bool Ping();
  // The one failure report: OnError when assigned, else EVantorConnectionError.
  void ClientError(const std::string& Command, const std::string& ErrMsg);
  // How many failures ClientError has reported so far, and the last one's
  // message: with OnError assigned a failed request comes back as an empty
  // answer, which a caller can tell from a true empty answer only so.
  uint32_t ClientFailures() const noexcept { return clientFailures_; }
  const std::string& LastClientFailure() const noexcept { return lastClientFailure_; }

  // The whole last text answer, NUL bytes included.
  std::string_view LastAnswer() const noexcept { return {InBuff.data(), answerLength_}; }

  bool Triggers() const noexcept { return FTriggers; }
  void SetTriggers(bool value);
  int32_t TriggersInterval() const noexcept { return FTimer.Interval(); }
  void SetTriggersInterval(int32_t value);
  int32_t TimeOut() const noexcept { return FTimeOut; }
  void SetTimeOut(int32_t value) noexcept { FTimeOut = value; }
  bool Compression() const noexcept { return FCompression; }
  void SetCompression(bool value) noexcept { FCompression = value; }
  // The largest frame body a server may send, before and after unpacking.
  int64_t MaxFrameSize() const noexcept { return limits_.maxBody; }
  void SetMaxFrameSize(int64_t value) noexcept { limits_.maxBody = value; }
  // How long a shut-down push waits before the connection closes (ms).
  int32_t ShutdownPause() const noexcept { return shutdownPause_; }
  void SetShutdownPause(int32_t ms) noexcept { shutdownPause_ = ms; }
  const std::string& Serial() const noexcept { return FSerial; }
  vcl::TMemoryStream& ReadStream() noexcept { return FReadStream; }
  vcl::TMemoryStream& WriteStream() noexcept { return FWriteStream; }
  PushTimer& Timer() noexcept { return FTimer; }
  bool InPushHandler() const noexcept { return inPushHandler_; }
  // The entry name packed frames travel under: the one the server was last told.
  const std::string& PackName() const noexcept { return packName_; }

  TSocketConnectionErrorEvent OnError;
  TSocketConnectionServerMsgEvent OnServerMessage;
  TSocketConnectionServerStreamEvent OnServerStream;

 protected:
  // Drops a connection that cannot be used any more (time-out, broken frame
  // stream, failed send, shut-down push): the timer stops and the socket
  // closes. A logout request would only be read out of step, so none is sent.
  virtual void ConnectionLost();
  // Enables the timer when Triggers is set and the socket is connected.
  void RestoreTimer();
  // ClientXmit of a request that tells the server the entry name `name`:
  // its answer unpacks under that name or, from a server that packs it
  // before it takes the name, under the one in use. The request itself
  // goes under the one in use.
  const char* ClientXmitTellingName(std::string_view scAction, std::string_view sPacket, const std::string& name);
  // The server took `name`: frames travel under it from now on.
  void SetPackName(std::string name) { packName_ = std::move(name); }

  bool FCompression = false;
  PushTimer FTimer;
  bool FTriggers = true;
  std::string FSerial = "0000";
  int32_t FTimeOut = kDefaultTimeOut;
  vcl::TMemoryStream FReadStream;
  vcl::TMemoryStream FWriteStream;

 private:
  // Refuses a request from inside a push handler through ClientError.
  bool refusedInPushHandler(std::string_view context);
  // Sends header and payload (packed when Compression is on and the payload
  // is not empty); returns the payload bytes written.
  int64_t sendFrame(std::string_view code, vcl::TMemoryStream& payload);
  // Sends a text request: in one send, or packed.
  void sendText(std::string_view code, std::string_view packet);
  void copyAnswerToInBuff();
  // FillReadStream(false) for the answer to the request `code` just sent.
  int32_t awaitAnswer(std::string_view code);
  // Whether an answer frame under `code` ends the read; raises
  // EAnswerOutOfStep for one that answers no request.
  bool answersAwaitedRequest(std::string_view code, bool bTriggers);
  // Runs a push handler with requests refused.
  template <typename Handler>
  void runPushHandler(Handler&& handler);

  uint32_t clientFailures_ = 0;
  std::string lastClientFailure_;
  std::vector<char> InBuff = std::vector<char>(1, '\0');
  size_t answerLength_ = 0;
  FrameLimits limits_;
  int32_t shutdownPause_ = kShutdownPause;
  bool inPushHandler_ = false;
  // The code of the request whose answer is being read; empty for none.
  std::string awaitedCode_;
  std::string packName_ = kDefaultPackName;
  // The name a request under way tells the server, while its answer is read.
  std::optional<std::string> toldPackName_;
  // The codes of requests sent without waiting since the last answer, with
  // how many of each: the server may answer each of them before the next
  // request's answer. A handful of codes at most, whatever the requests.
  std::map<std::string, int32_t, std::less<>> unawaitedRequests_;
};

}  // namespace vantor
