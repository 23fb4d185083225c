// The socket layer against a raw loopback peer: exact reads over pieces,
// large sends, a peer that closes, bounded and unbounded waits, a refused
// connection and its error text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "os/clock.h"
#include "socket/socket_errors.h"
#include "socket/tick_clock.h"
#include "socket/vn_mxe_client.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;

// A peer that accepts one connection and runs `script` on it in a thread.
class RawPeer {
 public:
  // listener_ is declared ahead of thread_, so the listener is open before the thread starts; the
  // thread accepts one client, runs the script on it and closes it.
  explicit RawPeer(std::function<void(int fd)> script)
      : thread_([this, script = std::move(script)] {
          // Waits up to 5000 for a client; a negative result means none came, and then the script
          // never runs.
          const int fd = listener_.accept(5000);
          if (fd < 0) return;
          script(fd);
          ::close(fd);
        }) {}
  // Joining makes each test wait for its script to finish, so anything the script wrote through
  // references is complete before the test reads it.
  ~RawPeer() { thread_.join(); }
  uint16_t port() const { return listener_.port(); }

 private:
  // Must stay declared before thread_, or the thread could call accept on a listener not yet
  // constructed.
  standin::LoopbackListener listener_;
  std::thread thread_;
};

void connectTo(TVnMXEClient& client, uint16_t port) {
  client.SetHost("127.0.0.1");
  client.SetPort(port);
  client.Connect();
}

TEST(SocketLayer, ExactReadsGatherBytesThatArriveInPieces) {
  RawPeer peer([](int fd) {
    // Eleven bytes arrive in four pieces with pauses between them, so the reads below have to
    // gather across pieces: 1 byte, then 6 spanning "bcde" and "fg", then the last 4.
    for (std::string piece : {"ab", "cde", "fghij", "k"}) {
      standin::sendAll(fd, piece.data(), piece.size());
      std::this_thread::sleep_for(20ms);
    }
    // The peer stays open until the client's final Write, so its close cannot reach the client
    // while the reads are still running.
    char done;
    standin::receiveExact(fd, &done, 1, 5000);
  });
  TVnMXEClient client;
  connectTo(client, peer.port());
  EXPECT_EQ(client.Read(1), "a");
  EXPECT_EQ(client.Read(6), "bcdefg");
  EXPECT_EQ(client.Read(4), "hijk");
  client.Write("x");
}

TEST(SocketLayer, ReadOfZeroPerformsOneReceive) {
  RawPeer peer([](int fd) { standin::sendAll(fd, "xyz", 3); });
  TVnMXEClient client;
  connectTo(client, peer.port());
  // A zero-length read returns nothing but still receives once, which puts the three sent bytes
  // into the buffer.
  EXPECT_EQ(client.Read(0), "");
  EXPECT_GT(client.BufferedBytes(), 0u);
}

TEST(SocketLayer, HundredKilobyteSendsArriveWholeAndInOrder) {
  std::string sent(100000, '\0');
  // Each byte depends on its position, so a lost, doubled or reordered piece changes the received
  // text.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = char(i * 7 + i / 251);
  // Once as one text, once as a header and a stream sent in pieces.
  const std::string expected = sent + "HEADER" + sent;
  // Sized for both sends together (100000 + 6 + 100000 = 200006 bytes), so receiveExact returns
  // only once every byte has arrived.
  std::string received(expected.size(), '\0');
  bool complete = false;
  {
    RawPeer peer([&](int fd) {
      std::this_thread::sleep_for(50ms);  // let the client's sends fill the socket buffers first
      complete = standin::receiveExact(fd, received.data(), received.size(), 5000);
    });
    TVnMXEClient client;
    connectTo(client, peer.port());
    EXPECT_GT(client.Write(sent), 0);
    vcl::TMemoryStream stream;
    writeBytes(stream, sent);
    int32_t progressCalls = 0;
    client.OnWriteProgress = [&](TVnMXESocket&, int32_t, int32_t, int32_t) { ++progressCalls; };
    EXPECT_EQ(client.WriteToStream2("HEADER", stream), int64_t(sent.size()));
    // 100000 bytes make 12 full pieces of 8192 (98304 bytes) and one of 1696, so 13 piece reports
    // plus one at the start and one at the end.
    EXPECT_EQ(progressCalls, 2 + 13);  // start, one per 8,192-byte piece, end
  }
  // Read only after the block has closed, once the peer's destructor has joined the thread that
  // wrote these.
  EXPECT_TRUE(complete);
  EXPECT_TRUE(received == expected);
}

TEST(SocketLayer, PeerClosingIsAGracefulCloseAndDisconnects) {
  // Two bytes and then the close, one byte short of the read below.
  RawPeer peer([](int fd) { standin::sendAll(fd, "12", 2); });
  TVnMXEClient client;
  connectTo(client, peer.port());
  try {
    client.Read(3);
    FAIL() << "a read past the peer's close must raise";
  } catch (const EVnMXEConnClosedGraceful& e) {
    EXPECT_STREQ(e.what(), "Connection Closed Gracefully.");
  }
  // The raise also leaves the client disconnected and marks the close as graceful.
  EXPECT_FALSE(client.Connected());
  EXPECT_TRUE(client.ClosedGracefully());
}

TEST(SocketLayer, WaitsEndOnTimeAndUnboundedWaitsSeeLateData) {
  RawPeer peer([](int fd) {
    std::this_thread::sleep_for(400ms);
    standin::sendAll(fd, "abc", 3);
    char done;
    standin::receiveExact(fd, &done, 1, 5000);
  });
  TVnMXEClient client;
  connectTo(client, peer.port());
  TTickClock clock;
  // No data comes within 150, so the bounded wait returns false; the clock check, with 10 of
  // slack, shows that it really waited.
  EXPECT_FALSE(client.WaitReadable(150));
  EXPECT_GE(clock.Elapsed(), 140);
  // Fewer bytes than asked for by the deadline: refused, and they stay buffered.
  try {
    // Ten bytes are asked for, but the peer sends only three before the deadline.
    client.ReadWaitSec(10, 800);
    FAIL() << "a short read by the deadline must raise";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Not enough data in buffer.");
  }
  // -1 waits without bound; the three bytes kept from the refused read are enough to satisfy it.
  EXPECT_TRUE(client.WaitReadable(-1));
  EXPECT_EQ(client.Read(3), "abc");
  // Ends the peer's receiveExact so that the peer can close.
  client.Write("x");
}

TEST(SocketLayer, RefusedConnectionCarriesItsSocketErrorText) {
  uint16_t port;
  {
    // A listener opened and closed at once leaves a port on which nobody listens.
    standin::LoopbackListener closed;
    port = closed.port();
  }
  TVnMXEClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(port);
  try {
    client.Connect();
    FAIL() << "connect to a closed port must fail";
  } catch (const EVnMXESocketError& e) {
    EXPECT_EQ(e.LastError(), 10061);
    // The text joins the numbered header line to the message with CRLF.
    EXPECT_STREQ(e.what(), "Socket Error #10061\r\nConnection refused.");
  }
  EXPECT_FALSE(client.Connected());
  // No socket handle is kept after the failed connect.
  EXPECT_EQ(client.HexHandle(), "0000");
}

TEST(SocketLayer, SecondConnectIsRefusedAndKeepsTheConnection) {
  RawPeer peer([](int fd) {
    char c;
    standin::receiveExact(fd, &c, 1, 5000);
  });
  TVnMXEClient client;
  connectTo(client, peer.port());
  // The refusal leaves the open socket alone, and the Write below still goes through it.
  EXPECT_THROW(client.Connect(), EVnMXEAlreadyConnected);
  EXPECT_TRUE(client.Connected());
  client.Write("x");
}

TEST(SocketLayer, WriteWithoutSocketIsRefused) {
  TVnMXEClient client;
  // An empty write returns 0 before the missing socket is noticed; a write with data raises.
  EXPECT_EQ(client.Write(""), 0);
  EXPECT_THROW(client.Write("x"), EVnMXEClosedSocket);
}

TEST(SocketLayer, LineProtocolReadsMultiLineReplies) {
  RawPeer peer([](int fd) {
    char command[6];
    // Exactly the six bytes of the command and its CRLF, so the command went out with a line
    // ending.
    standin::receiveExact(fd, command, sizeof command, 5000);  // "HELO\r\n"
    // A 250 reply of three lines joined by hyphens, then a one-line reply, an empty line, a blank
    // line and one last line.
    const std::string replies = "250-first\r\n250-second\r\n250 done\r\n+OK ready\r\n\r\n  \r\nnext\r\n";
    standin::sendAll(fd, replies.data(), replies.size());
  });
  TVnMXEClient client;
  connectTo(client, peer.port());
  std::vector<std::string> status;
  client.OnStatus = [&](TVnMXESocket&, const std::string& s) { status.push_back(s); };
  // Reads up to the 250 line whose code is followed by a space, keeps all three lines and returns
  // the reply code.
  EXPECT_EQ(client.SendCommand("HELO", 250, "*", 1), 250);
  EXPECT_EQ(client.CommandResultLong(), (std::vector<std::string>{"250-first", "250-second", "250 done"}));
  // The status handler sees only the final line, indented by two spaces.
  EXPECT_EQ(status, std::vector<std::string>{"  250 done"});
  // An empty command reads the next reply, whose number 1 is not the expected 251.
  EXPECT_THROW(client.SendCommand("", 251), EVnMXEResponseError);  // "+OK ready" is number 1
  EXPECT_EQ(client.ResultNo(), 1);
  // The empty line and the blank line are passed over.
  EXPECT_EQ(client.ReadTrimmedLine(), "next");
}

TEST(SocketLayer, LocalhostIsLoopbackWithoutLookUp) {
  std::string ip;
  // The name matches regardless of case and needs no lookup.
  const in_addr address = TVnMXE::ResolveHost("LocalHost", ip);
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(TVnMXE::TInAddrToString(address), "127.0.0.1");
  // The reverse name for the loopback address comes back in upper case.
  EXPECT_EQ(TVnMXE::ResolveIP("127.0.0.1"), "LOCALHOST");
}

TEST(SocketLayer, ErrorTextsNameTheNumber) {
  EXPECT_EQ(SockErrMsg(10054), "Socket Error #10054\r\nConnection reset by peer.");
  EXPECT_EQ(SockErrMsg(10035), "Socket Error #10035\r\nOperation would block. ");
  EXPECT_EQ(SockErrMsg(11004), "Socket Error #11004\r\nValid name, no data record (check DNS setup).");
  // A number with no known message gets the header alone.
  EXPECT_EQ(SockErrMsg(4242), "Socket Error #4242\r\n");
}

// The stopwatch runs on the steady clock: a wall clock standing at the last
// millisecond before midnight (and not moving) changes nothing.
TEST(SocketLayer, StopwatchIgnoresTheWallClock) {
  // The wall clock is frozen just before midnight; Sleep and Delay must still return.
  os::setClockForTesting([] { return os::LocalDateTime{2024, 12, 31, 23, 59, 59, 999}; });
  TTickClock clock;
  clock.Sleep(30);
  EXPECT_TRUE(clock.Delay(30));
  // An empty function restores the real clock for later tests.
  os::setClockForTesting({});
}

}  // namespace
}  // namespace vantor
