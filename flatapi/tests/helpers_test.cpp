// The exports that need no work area: path parts, the bytes of an integer
// and the constants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mxex7.h"

namespace {

// The folder keeps its trailing separator, and the name starts after the last '/', '\' or ':'. The
// title is the name cut at its first dot, so "surva.osb.bak" gives "surva". An empty path gives
// three empty strings.
TEST(Helpers, PathsSplitAtEverySeparatorTheirCallersUse) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* title;
  };
  const Case cases[] = {
      {"/home/u/data/table.dbf", "/home/u/data/", "table.dbf", "table"},
      {"C:\\Daten\\Umfrage\\surva.osb.bak", "C:\\Daten\\Umfrage\\", "surva.osb.bak", "surva"},
      {"C:table.dbf", "C:", "table.dbf", "table"},
      {"data/sub\\mixed.cdx", "data/sub\\", "mixed.cdx", "mixed"},
      {"/home/u/data/", "/home/u/data/", "", ""},
      {"plain", "", "plain", "plain"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(kr_ExtractFilePath(c.path), c.folder);
    EXPECT_STREQ(kr_ExtractFileName(c.path), c.name);
    EXPECT_STREQ(kr_ExtractFileTitle(c.path), c.title);
  }
}

// If these calls shared one result buffer, the later calls would overwrite the earlier results,
// and both of these checks would fail.
TEST(Helpers, ResultsStayValidWhileOtherExportsAreCalled) {
  const char* name = kr_ExtractFileName("/a/b/first.dbf");
  const char* folder = kr_ExtractFilePath("/x/y/second.dbf");
  kr_ExtractFileTitle("/x/y/third.dbf");
  EXPECT_STREQ(name, "first.dbf");
  EXPECT_STREQ(folder, "/x/y/");
}

// -2 in two's complement is 0xFFFFFFFE, whose little-endian bytes are FE FF FF FF.
TEST(Helpers, AnIntegerBecomesFourLittleEndianBytes) {
  const uint8_t* bytes = kr_ConvertIntToByte(0x12345678);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "\x78\x56\x34\x12");
  bytes = kr_ConvertIntToByte(-2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "\xFE\xFF\xFF\xFF");
}

TEST(Helpers, ConstantsAndStubs) {
  EXPECT_STREQ(kr_Version(), "7.0.14.0");
  EXPECT_STREQ(kr_SendChar(), "x");
  EXPECT_EQ(kr_Open(), 0);
  EXPECT_EQ(kr_SetEpoch(1950), 0);
  // With nothing to install, this call still returns 0.
  EXPECT_EQ(kr_SetErrorFunc(nullptr, nullptr), 0);
}

}  // namespace
