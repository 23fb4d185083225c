#include "frames/frame_client.h"

#include <algorithm>
#include <cstring>

#include "frames/frame_format.h"
#include "frames/payload_packing.h"
#include "os/clock.h"
#include "os/ui.h"
#include "socket/socket_errors.h"

namespace vantor {
namespace {

const char kEmptyText[] = "";
const char kRefusedInPushHandler[] = "Request refused inside a server push handler";

// An answer frame under a code no request waits for: the frames no longer
// pair with the requests, and any answer read on would be another's.
class EAnswerOutOfStep : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The socket as a frame source: every byte of one frame must arrive by the
// frame's deadline.
class SocketFrameSource : public FrameSource {
 public:
  SocketFrameSource(TVnMXESocket& socket, const Deadline& deadline)
      : socket_(socket), deadline_(deadline) {}
  void readExact(void* dest, size_t count) override { socket_.ReadExact(dest, count, deadline_); }
  void readBody(vcl::TMemoryStream& body, size_t count) override {
    socket_.ReadToStream(body, int64_t(count), deadline_);
  }

 private:
  TVnMXESocket& socket_;
  Deadline deadline_;
};

// Text of a message push: its bytes up to the first NUL.
std::string messageText(const vcl::TMemoryStream& body) {
  const std::string_view text = streamText(body);
  return std::string(text.substr(0, text.find('\0')));
}

}  // namespace

TVantorFrameClient::TVantorFrameClient() {}

void TVantorFrameClient::ClientError(const std::string& Command, const std::string& ErrMsg) {
  ++clientFailures_;
  lastClientFailure_ = ErrMsg;
  if (OnError) {
    OnError(*this, Command, ErrMsg);
    return;
  }
  throw EVantorConnectionError("[" + Command + "]" + ErrMsg);
}

void TVantorFrameClient::SetTriggers(bool value) {
  FTriggers = value;
  FTimer.SetEnabled(value);
}

void TVantorFrameClient::SetTriggersInterval(int32_t value) {
  const bool wasEnabled = FTimer.Enabled();
  FTimer.SetEnabled(false);
  FTimer.SetInterval(value);
  FTimer.SetEnabled(wasEnabled);
}

void TVantorFrameClient::RestoreTimer() { FTimer.SetEnabled(FTriggers && Connected()); }

void TVantorFrameClient::Connect() {
  unawaitedRequests_.clear();
  packName_ = kDefaultPackName;
  TVnMXEClient::Connect();
}

void TVantorFrameClient::ConnectionLost() {
  FTimer.SetEnabled(false);
  Disconnect();
}

bool TVantorFrameClient::refusedInPushHandler(std::string_view context) {
  if (!inPushHandler_) return false;
  ClientError(std::string(context), kRefusedInPushHandler);
  return true;
}

template <typename Handler>
void TVantorFrameClient::runPushHandler(Handler&& handler) {
  inPushHandler_ = true;
  try {
    handler();
  } catch (...) {
    inPushHandler_ = false;
    throw;
  }
  inPushHandler_ = false;
}

int64_t TVantorFrameClient::sendFrame(std::string_view code, vcl::TMemoryStream& payload) {
  if (FCompression && payload.Size() > 0) {
    vcl::TMemoryStream archive;
    packPayload(payload, archive, packName_);
    return WriteToStream2(buildFrameHeader(uint32_t(archive.Size()), true, FSerial, code), archive) ==
                   archive.Size()
               ? payload.Size()
               : -1;
  }
  if (payload.Size() > int64_t(UINT32_MAX)) throw EFrameError("Payload too large for one frame");
  const std::string header = buildFrameHeader(uint32_t(payload.Size()), false, FSerial, code);
  if (payload.Size() == 0) {
    Write(header);
    return 0;
  }
  return WriteToStream2(header, payload);
}

void TVantorFrameClient::sendText(std::string_view code, std::string_view packet) {
  if (FCompression && !packet.empty()) {
    vcl::TMemoryStream payload;
    writeBytes(payload, packet);
    sendFrame(code, payload);
    return;
  }
  // A text request goes out in one send: header and payload together.
  Write(buildFrameHeader(uint32_t(packet.size()), false, FSerial, code) + std::string(packet));
}

void TVantorFrameClient::copyAnswerToInBuff() {
  const size_t size = size_t(FReadStream.Size());
  InBuff.resize(size + 1);
  if (size > 0) std::memcpy(InBuff.data(), FReadStream.Memory(), size);
  InBuff[size] = '\0';
  answerLength_ = size;
  FReadStream.SetPosition(0);
}

const char* TVantorFrameClient::ClientXmit(std::string_view scAction, std::string_view sPacket,
                                           bool bWaitForResponse) {
  if (refusedInPushHandler("VantorConnection.ClientXmit")) return kEmptyText;
  FTimer.SetEnabled(false);
  if (!Connected()) {
    ClientError("VantorConection.ClientXmit(" + std::string(scAction) + ")", "Not connected");
    return kEmptyText;
  }
  try {
    sendText(scAction, sPacket);
  } catch (...) {
    ConnectionLost();
    ClientError("VantorConnection.ClientXmit", "Connection lost");
    return kEmptyText;
  }
  if (!bWaitForResponse) {
    ++unawaitedRequests_[std::string(scAction)];
    RestoreTimer();
    return kEmptyText;
  }
  const char* answer = kEmptyText;
  if (awaitAnswer(scAction) > 0) {
    try {
      copyAnswerToInBuff();
      answer = InBuff.data();
    } catch (const std::bad_alloc&) {
      ClientError("VantorConection.ClientXmit", "Connection lost");
    }
  }
  RestoreTimer();
  return answer;
}

const char* TVantorFrameClient::ClientXmitTellingName(std::string_view scAction, std::string_view sPacket,
                                                      const std::string& name) {
  toldPackName_ = name;
  try {
    const char* answer = ClientXmit(scAction, sPacket, true);
    toldPackName_.reset();
    return answer;
  } catch (...) {
    toldPackName_.reset();
    throw;
  }
}

vcl::TMemoryStream* TVantorFrameClient::ClientStreamReceive(std::string_view scAction, std::string_view sPacket) {
  if (refusedInPushHandler("VantorConnection.ClientStreamReceive")) return nullptr;
  FTimer.SetEnabled(false);
  FReadStream.Clear();
  if (!Connected()) {
    // No answer is no "done": the caller must hear why nothing came.
    ClientError("VantorConnection.ClientStreamReceive(" + std::string(scAction) + ")", "Not connected");
    return nullptr;
  }
  try {
    sendText(scAction, sPacket);
  } catch (...) {
    ConnectionLost();
    ClientError("VantorConnection.ClientStreamReceive", "Connection lost");
    return nullptr;
  }
  vcl::TMemoryStream* answer = awaitAnswer(scAction) > 0 ? &FReadStream : nullptr;
  FReadStream.SetPosition(0);
  RestoreTimer();
  return answer;
}

vcl::TMemoryStream* TVantorFrameClient::ClientStreamSendReceive(std::string_view scAction) {
  if (refusedInPushHandler("VantorConnection.ClientStreamSendReceive")) return nullptr;
  FTimer.SetEnabled(false);
  vcl::TMemoryStream* answer = nullptr;
  if (!Connected()) {
    ClientError("VantorConnection.ClientStreamSendReceive(" + std::string(scAction) + ")", "Not connected");
    return nullptr;
  }
  bool sent = false;
  try {
    // An empty WriteStream still makes a request (of length 0), so that
    // the answer read below has a request to answer.
    // A request not sent whole has no answer to wait for: it failed.
    if (sendFrame(scAction, FWriteStream) != FWriteStream.Size() || !Connected())
      throw EFrameError("Request not sent whole");
    sent = true;
    FReadStream.Clear();
    if (awaitAnswer(scAction) > 0) {
      FReadStream.SetPosition(0);
      answer = &FReadStream;
    }
  } catch (...) {
    // An answer that did not unpack was reported as such, and the frames
    // are still in step.
    if (sent && Connected()) {
      RestoreTimer();
      throw;
    }
    // A partly sent request or a broken answer leaves the stream out of step.
    ConnectionLost();
    ClientError("VantorConnection.ClientStreamSendReceive", "Connection lost");
    return nullptr;
  }
  RestoreTimer();
  return answer;
}

int32_t TVantorFrameClient::awaitAnswer(std::string_view code) {
  awaitedCode_ = code;
  try {
    const int32_t length = FillReadStream(false);
    awaitedCode_.clear();
    return length;
  } catch (...) {
    awaitedCode_.clear();
    throw;
  }
}

bool TVantorFrameClient::answersAwaitedRequest(std::string_view code, bool bTriggers) {
  const auto unawaited = unawaitedRequests_.find(code);
  const bool answersUnawaited = unawaited != unawaitedRequests_.end();
  if (bTriggers || awaitedCode_.empty() || code == awaitedCode_) {
    // The server answers in order: the requests sent without waiting before
    // this answer's own went unanswered and stay so. A poll takes the answer
    // of one of them.
    if (!bTriggers) unawaitedRequests_.clear();
    else if (answersUnawaited && --unawaited->second == 0) unawaitedRequests_.erase(unawaited);
    return true;
  }
  if (!answersUnawaited)
    throw EAnswerOutOfStep("Answer to request " + std::string(code) + " while request " + awaitedCode_ + " waits");
  if (--unawaited->second == 0) unawaitedRequests_.erase(unawaited);
  return false;
}

int32_t TVantorFrameClient::FillReadStream(bool bTriggers) {
  if (inPushHandler_) return 0;
  FTimer.SetEnabled(false);
  int64_t length = 0;
  if (!Connected()) return 0;
  if (bTriggers && !WaitReadable(1)) {
    RestoreTimer();
    return 0;
  }
  // One deadline for the whole exchange: pushes before the answer do not
  // extend it, or a server that keeps pushing would hold the caller forever.
  const Deadline deadline = FTimeOut != 0 ? Deadline::after(FTimeOut) : Deadline::never();
  // Packed bodies unpack under the name in use; while a request tells the
  // server another, its answer may come under that one.
  std::vector<std::string> unpackNames;
  if (FCompression) {
    if (toldPackName_) unpackNames.push_back(*toldPackName_);
    unpackNames.push_back(packName_);
  }
  // The first frame of this read that someone would have read and that did not unpack.
  std::string unpackFailure;
  try {
    for (;;) {
      FReadStream.Clear();
      if (FTimeOut != 0 && !WaitReadable(deadline)) throw EVnMXETimeout("Time out");
      SocketFrameSource source(*this, deadline);
      const FrameRead frame = readFrame(source, limits_, unpackNames, FReadStream);
      length = frame.length;
      const FrameKind kind = frameKind(frame.code);
      if (kind == FrameKind::Answer) {
        if (answersAwaitedRequest(frame.code, bTriggers)) {
          // An answer a poll drops is nobody's.
          if (!bTriggers && !frame.unpackFailure.empty() && unpackFailure.empty())
            unpackFailure = "Answer to request " + frame.code + " cannot be unpacked: " + frame.unpackFailure;
          break;
        }
        continue;
      }
      if (kind != FrameKind::Shutdown && !frame.unpackFailure.empty() && unpackFailure.empty())
        unpackFailure = "Server push " + frame.code + " cannot be unpacked: " + frame.unpackFailure;
      if (kind == FrameKind::Shutdown) {
        os::sleepMilliseconds(uint32_t(std::max(shutdownPause_, 0)));
        ConnectionLost();
        if (OnServerMessage) runPushHandler([&] { OnServerMessage(*this, "Server shutdown"); });
        return -1;
      }
      if (length > 0) {
        if (kind == FrameKind::Stream && OnServerStream) {
          runPushHandler([&] { OnServerStream(*this, FReadStream); });
        } else if (kind == FrameKind::Message) {
          const std::string text = messageText(FReadStream);
          if (OnServerMessage) runPushHandler([&] { OnServerMessage(*this, text); });
        } else if (kind == FrameKind::Progress) {
          const ProgressPush p = parseProgressPush(FReadStream.Bytes());
          if (OnServerProgress)
            runPushHandler([&] { OnServerProgress(*this, psXProgress, p.min, p.max, p.position); });
        }
      }
      if (bTriggers) break;
    }
  } catch (const EVnMXETimeout&) {
    ConnectionLost();
    ClientError("VantorConnection.FillReadStream", "Time out");
    return 0;
  } catch (const EAnswerOutOfStep& e) {
    ConnectionLost();
    ClientError("VantorConnection.FillReadStream", e.what());
    return 0;
  } catch (...) {
    ConnectionLost();
    ClientError("VantorConnection.FillReadStream", "Connection lost");
    return 0;
  }
  RestoreTimer();
  if (!unpackFailure.empty()) {
    ClientError("VantorConnection.FillReadStream", unpackFailure);
    return 0;
  }
  return int32_t(length);
}

void TVantorFrameClient::PollPushes() {
  if (!FTimer.Enabled()) return;
  if (!Connected()) {
    FTimer.SetEnabled(false);
    return;
  }
  try {
    FillReadStream(true);
  } catch (const std::exception& e) {
    // A timer tick has no caller to take the report: show it, as the
    // program shows any failure no handler caught.
    os::ui::showMessage("Error", e.what());
  }
}

bool TVantorFrameClient::Ping() {
  if (inPushHandler_) return false;
  try {
    // A peer that has gone away would take the first frame without a word.
    if (PeerHasClosed()) throw EVnMXEConnClosedGraceful("Connection Closed Gracefully.");
    Write(kPingFrame);
    return true;
  } catch (...) {
    ConnectionLost();
    return false;
  }
}

}  // namespace vantor
