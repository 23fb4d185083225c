// Binary memos copied into a table with a password, on both drivers: the
// bytes come out as they went in (binary data is never scrambled, and keeps
// its binary kind whatever the binary-header setting), and a text memo
// stays a readable text. A value written as binary is known as such by what
// is stored, so that it comes out of every copy byte for byte, whatever its
// bytes, and of a table with a password or without.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

class EngineMemoCopy : public BothDriversTest {
 protected:
  void TearDown() override {
    zr_SysProp(ZR_SYSPROP_BLOB_HEADER, nullptr);
    BothDriversTest::TearDown();
  }

  static void create(const std::string& file, int16_t type) {
    ASSERT_GT(zr_CreateNew(file.c_str(), "MC", type, 3), 0);
    zr_CreateField("NAME", "C", 4, 0);
    zr_CreateField("DATA", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
  }
};

TEST_F(EngineMemoCopy, BinaryMemosReachAProtectedTableByteForByte) {
  // A small bitmap file's start, zero bytes and all.
  std::string picture("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0", 30);
  for (int i = 0; i < 40; ++i) picture += char(i * 37);
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    const std::string source = path("src" + std::to_string(type) + ".dbf").string();
    const std::string target = path("dst" + std::to_string(type) + ".dbf").string();
    create(source, type);
    for (intptr_t header : {0, 1}) {  // stored bare and with its header
      zr_SysProp(ZR_SYSPROP_BLOB_HEADER, reinterpret_cast<void*>(header));
      ASSERT_GT(zr_AppendBlank(), 0);
      ASSERT_EQ(zr_PutBlob("DATA", picture.data(), int32_t(picture.size())), int32_t(picture.size()));
    }
    zr_SysProp(ZR_SYSPROP_BLOB_HEADER, nullptr);
    ASSERT_GT(zr_AppendBlank(), 0);
    ASSERT_NE(zr_PutMemo("DATA", "plain text"), 0);
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);

    create(target, type);
    ASSERT_EQ(zr_SetPassword("geheim"), -1);
    ASSERT_NE(zr_AppendFrom(source.c_str(), type, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_UseEx(target.c_str(), "MC", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL), 0);
    ASSERT_EQ(zr_SetPassword("geheim"), -1);
    for (int32_t r = 1; r <= 2; ++r) {
      SCOPED_TRACE(r);
      ASSERT_NE(zr_Go(r), 0);
      ASSERT_EQ(zr_GetBlobLength("DATA"), int32_t(picture.size()));
      std::string got(picture.size(), '?');
      EXPECT_EQ(zr_GetBlob("DATA", got.data()), int32_t(picture.size()));
      EXPECT_EQ(got, picture);
    }
    ASSERT_NE(zr_Go(3), 0);
    EXPECT_EQ(memo("DATA"), "plain text");
    EXPECT_TRUE(codes().empty()) << codes().front();
    zr_CloseAll();
  }
}

TEST_F(EngineMemoCopy, AValueWrittenAsBinaryComesOutOfEveryCopyByteForByte) {
  // Every byte but zero: nothing in it tells binary data from a text.
  std::string value;
  for (int byte = 1; byte < 256; ++byte) value += char(byte);
  enum Route { kAppendIntoAProtectedTable, kAppendIntoTheOtherDriversProtectedTable, kCopyFile, kPack };
  const struct Case {
    const char* name;
    Route route;
    bool sourceProtected;
  } cases[] = {
      {"appended into a protected table", kAppendIntoAProtectedTable, false},
      {"appended into a protected table of the other driver", kAppendIntoTheOtherDriversProtectedTable, false},
      {"copied", kCopyFile, false},
      {"copied from a protected table", kCopyFile, true},
      {"packed, then appended into a protected table", kPack, false},
  };
  int n = 0;
  for (const int16_t type : {ZR_TABLE_FOX, ZR_TABLE_NZR, ZR_TABLE_NZR_DBT}) {
    for (const intptr_t header : {0, 1}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", table type " + std::to_string(type) + (header ? ", with" : ", without") +
                     " its header");
        const std::string source = path("s" + std::to_string(++n) + ".dbf").string();
        const std::string target = path("t" + std::to_string(n) + ".dbf").string();
        zr_SysProp(ZR_SYSPROP_BLOB_HEADER, reinterpret_cast<void*>(header));
        create(source, type);
        if (c.sourceProtected) {
          ASSERT_EQ(zr_SetPassword("geheim"), -1);
        }
        ASSERT_GT(zr_AppendBlank(), 0);  // a record the pack takes out
        ASSERT_NE(zr_Delete(), 0);
        ASSERT_GT(zr_AppendBlank(), 0);
        ASSERT_EQ(zr_PutBlob("DATA", value.data(), int32_t(value.size())), int32_t(value.size()));
        ASSERT_NE(zr_Commit(), 0);
        zr_SysProp(ZR_SYSPROP_BLOB_HEADER, nullptr);

        int16_t copyType = type;
        bool copyProtected = c.sourceProtected;
        if (c.route == kPack) {
          ASSERT_NE(zr_Pack(), 0);
        }
        switch (c.route) {
          case kPack:
          case kAppendIntoAProtectedTable:
          case kAppendIntoTheOtherDriversProtectedTable:
            ASSERT_NE(zr_Close(), 0);
            if (c.route == kAppendIntoTheOtherDriversProtectedTable) copyType = type == ZR_TABLE_FOX ? ZR_TABLE_NZR : ZR_TABLE_FOX;
            create(target, copyType);
            ASSERT_EQ(zr_SetPassword("geheim"), -1);
            ASSERT_NE(zr_AppendFrom(source.c_str(), type, nullptr), 0);
            copyProtected = true;
            break;
          case kCopyFile:
            ASSERT_NE(zr_CopyFile(target.c_str()), 0);
            break;
        }
        zr_CloseAll();

        ASSERT_GT(zr_UseEx(target.c_str(), "MC", ZR_OPEN_SHARED, copyType, ZR_COMMIT_NORMAL), 0);
        if (copyProtected) {
          ASSERT_EQ(zr_SetPassword("geheim"), -1);
        }
        ASSERT_NE(zr_GoBottom(), 0);
        ASSERT_EQ(zr_GetBlobLength("DATA"), int32_t(value.size()));
        std::string got(value.size(), '?');
        EXPECT_EQ(zr_GetBlob("DATA", got.data()), int32_t(value.size()));
        EXPECT_EQ(got, value);
        zr_CloseAll();
      }
    }
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

}  // namespace
}  // namespace mxe7_test
