// The caller's buffers of a work area in server access, against a scripted
// server that answers a larger size the second time it is asked: the record,
// blob and lock-list copies write no byte past what the caller was told the
// buffer must hold, and say why they copied nothing.
#include <cstring>
#include <functional>
#include <string>

#include "flat_fixture.h"
#include "frames/wire_fields.h"
#include "scripted_server.h"

namespace flat_test {
namespace {

// NAME C(6) and NOTES M(10) after the deletion mark: 17 bytes.
constexpr int32_t kRecordSize = 17;
const std::string kStructure = "NAME\r\nC\r\n0006\r\n0000\r\n0002\r\nNOTES\r\nM\r\n000A\r\n0000\r\n0008\r\n";
constexpr size_t kCanary = 4096;
constexpr char kUntouched = '\xA5';

class ServerBuffers : public FlatTest {
 protected:
  void SetUp() override {
    FlatTest::SetUp();
    server_.answer("0464", "Y");
    server_.answer("0467", "0001");
    server_.silence("0587");  // the translate switch is not answered
    server_.answer("0610", "2");
    server_.answer("0514", std::to_string(kRecordSize));
    server_.answer("0470", "1");
    server_.answer("0519", "1");
    server_.answer("0581", kStructure);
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
       "Error in kr_GetRecord: The server now answers a record of 4096 bytes, more than the 17 the caller was "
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

}  // namespace
}  // namespace flat_test
