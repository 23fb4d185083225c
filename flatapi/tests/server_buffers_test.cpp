// The caller's buffers of a work area in server access, against a scripted
// server that answers another size the second time it is asked: the record,
// blob and lock-list copies write no byte past what the caller was told the
// buffer must hold, and say why they copied nothing; no request sends a byte
// from behind the caller's buffer.
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "flat_fixture.h"
#include "frames/wire_fields.h"
#include "scripted_server.h"

namespace flat_test {
namespace {

constexpr int32_t kRecordSize = kScriptedRecordSize;
constexpr size_t kCanary = 4096;
constexpr char kUntouched = '\xA5';

class ServerBuffers : public FlatTest {
 protected:
  void SetUp() override {
    FlatTest::SetUp();
    answerTableOpen(server_);
    ASSERT_GT(kr_UseVB("DEMO", "people.dbf", 0, 2, "127.0.0.1", "anna", "geheim", server_.port(), 1), 0)
        << lastFailure();
    clearFailures();
  }
  void TearDown() override {
    kr_CloseAll();
    FlatTest::TearDown();
  }

  ScriptedServer server_;
};

struct Case {
  const char* name;
  std::function<int32_t()> tell;  // the size the caller sizes its buffer by, in bytes
  std::function<void(char*)> copy;
  const char* sizeCode;  // the request that answers the size ...
  std::string honestSize, grownSize;
  const char* dataCode;  // ... and the one that answers the data
  std::string said;      // the start of the refusal
};

TEST_F(ServerBuffers, ACopyNeverWritesPastWhatTheCallerWasToldWhenTheServerAnswersMoreLater) {
  const Case cases[] = {
      {"record", [] { return kr_RecSize(); }, [](char* buffer) { kr_GetRecord(buffer); }, "0514",
       std::to_string(kRecordSize), "4096", "0515",
       "Error in kr_GetRecord: The server now answers a record of 4096 bytes, not the 17 the caller was "
       "told by kr_RecSize"},
      // A record never changes its size while the table is open: a smaller
      // answer would fill part of the buffer and pass for a whole record.
      {"record that shrinks", [] { return kr_RecSize(); }, [](char* buffer) { kr_GetRecord(buffer); }, "0514",
       std::to_string(kRecordSize), "5", "0515",
       "Error in kr_GetRecord: The server now answers a record of 5 bytes, not the 17 the caller was "
       "told by kr_RecSize"},
      {"blob", [] { return kr_GetBlobLength("notes"); }, [](char* buffer) { kr_GetBlob("NOTES", buffer); },
       "0481", "5", "4091", "0480",
       "The server now answers a blob NOTES of 4091 bytes, more than the 5 the caller was told by "
       "kr_GetBlobLength"},
      {"lock list", [] { return int32_t(kr_LockCount() * sizeof(int32_t)); },
       [](char* buffer) { kr_DBRlockList(reinterpret_cast<int32_t*>(buffer)); }, "0589", "2", "1000", "0588",
       "The server now answers 1000 locks, more than the 2 the caller was told by kr_LockCount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.answer(c.sizeCode, c.honestSize);
    server_.answer(c.dataCode, std::string(kCanary * 2, 'x'));
    const int32_t told = c.tell();
    ASSERT_GT(told, 0) << lastFailure();
    // The caller's buffer, with a run of bytes behind it that must stay as they are.
    std::string buffer(size_t(told) + kCanary, kUntouched);

    c.copy(buffer.data());
    EXPECT_EQ(buffer.substr(0, size_t(told)), std::string(size_t(told), 'x')) << lastFailure();
    EXPECT_EQ(buffer.substr(size_t(told)), std::string(kCanary, kUntouched));

    // The server answers a larger size when asked again before the copy.
    server_.answer(c.sizeCode, c.grownSize);
    buffer.assign(size_t(told) + kCanary, kUntouched);
    clearFailures();
    c.copy(buffer.data());
    EXPECT_EQ(buffer, std::string(size_t(told) + kCanary, kUntouched));
    EXPECT_EQ(lastFailure().substr(0, c.said.size()), c.said) << lastFailure();
    clearFailures();
  }
}

// The bytes a caller hands over: the length it gives, or the record size it
// was told. Behind the buffer lie guard bytes that no request may carry.
struct SendCase {
  const char* name;
  int32_t length;                      // what the caller's buffer holds
  std::function<void(const char*)> send;
  const char* code;                    // the request that carries the bytes
  std::string laterRecordSize;         // what the server answers before a record write
  bool sent;                           // whether the bytes go out at all
};

TEST_F(ServerBuffers, ARequestNeverSendsAByteBeyondTheCallersBuffer) {
  constexpr char kGuard = '\xA5';
  const std::string record = std::to_string(kRecordSize);
  const SendCase cases[] = {
      {"record", kRecordSize, [](const char* b) { kr_PutRecord(b); }, "0499", record, true},
      // The record size asked again before the write grew: the write must
      // not take the server's word for how much of the caller's memory to send.
      {"record, the size grown", kRecordSize, [](const char* b) { kr_PutRecord(b); }, "0499", "100", false},
      {"record, the size shrunk", kRecordSize, [](const char* b) { kr_PutRecord(b); }, "0499", "5", false},
      {"blob", 5, [](const char* b) { kr_PutBlob("NOTES", b, 5); }, "0498", record, true},
      {"binary key", 6, [](const char* b) { kr_SeekBin(b, 6); }, "0586", record, true},
      {"encrypt", 9, [](const char* b) { kr_Encrypt(const_cast<char*>(b), "key", 9); }, "0573", record, true},
      {"decrypt", 9, [](const char* b) { kr_Decrypt(const_cast<char*>(b), "key", 9); }, "0572", record, true},
      {"long value", 4, [](const char* b) { kr_Replace("NAME", 2, b); }, "0501", record, true},
      {"double value", 8, [](const char* b) { kr_Replace("NAME", 8, b); }, "0501", record, true},
      {"logical value", 1, [](const char* b) { kr_Replace("NAME", 128, b); }, "0501", record, true},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    server_.answer("0514", c.laterRecordSize);
    const std::string data(size_t(c.length), 'x');
    const std::string buffer = data + std::string(4096, kGuard);
    server_.takeRequests();
    clearFailures();

    c.send(buffer.data());
    bool carried = false;
    for (const standin::RequestFrame& request : server_.takeRequests()) {
      EXPECT_EQ(request.body.find(kGuard), std::string::npos) << request.code << " sent a guard byte";
      if (request.code == c.code) carried = request.body.ends_with(data);
    }
    EXPECT_EQ(carried, c.sent) << lastFailure();
    if (!c.sent) {
      const std::string said = "The server now answers a record of " + c.laterRecordSize + " bytes, not the 17";
      EXPECT_EQ(lastFailure().substr(0, said.size()), said) << lastFailure();
    }
  }
}

// A write whose value pointer is null and a binary seek of a negative
// length or without a key send no request: the engine refuses the write
// (3050) and finds nothing for the seek, and a server's work area does the
// same. Before, the write went out without value bytes and emptied the
// field, and the seek sent as many bytes from the key on as its length read
// as 16 bits (65,535 for -1), reading past the end of a small key.
TEST_F(ServerBuffers, AWriteWithoutItsValueAndASeekOfNegativeLengthSendNoRequest) {
  // On the heap, so that a read past its two bytes is caught under the sanitizer.
  const auto key = std::make_unique<char[]>(2);
  std::memcpy(key.get(), "AB", 2);
  constexpr int32_t kBadAddress = 3050;
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    const char* code;  // the request that must not go out
    int32_t failure;   // the code reported, 0 for none
  };
  const Case cases[] = {
      {"kr_PutString", [] { return kr_PutString("NAME", nullptr), 0; }, "0501", kBadAddress},
      {"kr_PutMemo", [] { return kr_PutMemo("NOTES", nullptr), 0; }, "0501", kBadAddress},
      {"kr_PutDateString", [] { return kr_PutDateString("NAME", nullptr), 0; }, "0501", kBadAddress},
      {"kr_Replace text", [] { return kr_Replace("NAME", KR_REPLACE_STRING, nullptr), 0; }, "0501", kBadAddress},
      {"kr_Replace double", [] { return kr_Replace("NAME", KR_REPLACE_DOUBLE, nullptr), 0; }, "0501", kBadAddress},
      {"kr_Replace logical", [] { return kr_Replace("NAME", KR_REPLACE_LOGICAL, nullptr), 0; }, "0501",
       kBadAddress},
      {"kr_SeekBin of length -1", [&] { return kr_SeekBin(key.get(), -1); }, "0586", 0},
      {"kr_SeekBin of length -70000", [&] { return kr_SeekBin(key.get(), -70000); }, "0586", 0},
      {"kr_SeekBin without a key", [] { return kr_SeekBin(nullptr, 5); }, "0586", 0},
  };
  server_.answer("0586", "Y");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.takeRequests();
    clearFailures();
    EXPECT_EQ(c.call(), 0);
    for (const standin::RequestFrame& request : server_.takeRequests()) EXPECT_NE(request.code, c.code);
    if (c.failure == 0) {
      EXPECT_TRUE(failures().empty()) << lastFailure();
    } else {
      EXPECT_EQ(failures().size(), 1u);
      if (!failures().empty()) {
        EXPECT_EQ(failures().back().code, c.failure);
        EXPECT_EQ(failures().back().text, "Invalid address passed to MXE function");
      }
    }
  }
  // A key of a length the caller gives goes out as before.
  EXPECT_EQ(kr_SeekBin(key.get(), 2), -1);
}

// Numbers and texts a server answers beyond what the caller can take are
// refused with a report, never cut: a lock count of 70,000 came back cut to
// its low 16 bits (4,464), and a field of 6 characters came back as the
// 4 MiB the server sent.
TEST_F(ServerBuffers, AnswersBeyondTheirBoundAreRefusedNotCut) {
  struct Case {
    const char* name;
    const char* code;
    std::string answer;
    std::function<std::string()> read;
    std::string result;
    std::string said;  // the start of the refusal, empty for none
  };
  const auto lockCount = [] { return std::to_string(kr_LockCount()); };
  const auto name = [] { return std::string(kr_GetString("NAME")); };
  const Case cases[] = {
      {"2 locks", "0589", "2", lockCount, "2", ""},
      {"40,000 locks", "0589", "40000", lockCount, "40000", ""},
      {"70,000 locks", "0589", "70000", lockCount, "0", "[VantorConnection.LockCount]LockCount"},
      {"a name of the field's width", "0491", "Anna  ", name, "Anna  ", ""},
      {"a name of 4 MiB", "0491", std::string(4 << 20, 'x'), name, "",
       "Error in kr_GetString: The server answers 4194304 characters for the field NAME, which holds 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.answer(c.code, c.answer);
    clearFailures();
    EXPECT_EQ(c.read(), c.result);
    if (c.said.empty()) EXPECT_TRUE(failures().empty()) << lastFailure();
    else EXPECT_EQ(lastFailure().substr(0, c.said.size()), c.said) << lastFailure();
  }
}

}  // namespace
}  // namespace flat_test
