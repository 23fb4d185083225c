// What a memo read asks of the system, on CDX+FPT, NZR+ZMT and NZR+DBT tables
// opened shared: a text is read with one read of its header and one of its
// text (or one for both) and no look at the file's length, beside the read
// of its record's reference that tells it still stands; its length read
// before it (as the SQL engine does) costs about the same again. A failed
// read is still a failure, and the read done again after it gives the text.
#include <string>

#include "engine_fixture.h"
#include "failing_calls.h"

namespace mxe7_test {
namespace {

class EngineMemoReads : public EngineTest {};

struct Counted {
  int reads = 0, stats = 0;
};

template <class Body>
Counted counted(Body&& body) {
  stopFailing(Call::Read);
  stopFailing(Call::Stat);
  body();
  return {callsTried(Call::Read), callsTried(Call::Stat)};
}

TEST_F(EngineMemoReads, AMemoIsReadInAFewReadsWithoutLookingAtTheFileLength) {
  // A short text within one read and one of several blocks.
  const std::string notes[] = {"dringend: Termin verschieben", std::string(3000, 'x') + " dringend"};
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    requireDriver(format.type);
    const std::string file = path(std::string("reads_") + format.name + ".dbf").string();
    createIdNameTable(file, format.type, 4, true);
    ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL), 0);
    for (int32_t r = 1; r <= 2; ++r) {
      ASSERT_NE(zr_Go(r), 0);
      ASSERT_NE(zr_Rlock(r), 0);
      ASSERT_NE(zr_PutMemo("NOTE", notes[r - 1].c_str()), 0);
      ASSERT_NE(zr_Commit(), 0);
      zr_Unlock(r);
    }
    for (int32_t r = 1; r <= 2; ++r) {
      SCOPED_TRACE(r);
      ASSERT_NE(zr_Go(r), 0);
      std::string text;
      const Counted read = counted([&] { text = memo("NOTE"); });
      EXPECT_EQ(text, notes[r - 1]);
      EXPECT_LE(read.reads, 3);
      EXPECT_EQ(read.stats, 0);
      int32_t length = 0;
      const Counted both = counted([&] {
        length = zr_GetBlobLength("NOTE");
        text = memo("NOTE");
      });
      EXPECT_EQ(length, int32_t(notes[r - 1].size()));
      EXPECT_EQ(text, notes[r - 1]);
      // A DBT text stores no length: its length is that of the text read.
      EXPECT_LE(both.reads, format.type == ZR_TABLE_NZR_DBT ? 8 : 5);
      // Whether a text longer than its first read lies whole in the file
      // only the file's length tells.
      EXPECT_LE(both.stats, r == 1 ? 0 : 1);
    }
    // Each read of the text failing in turn: the failure is reported and
    // gives no text, and the same read done again gives the text whole.
    ASSERT_NE(zr_Go(1), 0);
    const int reads = counted([&] { memo("NOTE"); }).reads;
    for (int n = 1; n <= reads; ++n) {
      SCOPED_TRACE("read " + std::to_string(n) + " fails");
      clearReports();
      ASSERT_NE(zr_Go(1), 0);
      failCalls(Call::Read, n);
      const std::string failed = memo("NOTE");
      stopFailing(Call::Read);
      if (failed != notes[0]) EXPECT_FALSE(codes().empty()) << "a failed read gave " << failed;
      clearReports();
      ASSERT_NE(zr_Go(1), 0);
      EXPECT_EQ(memo("NOTE"), notes[0]);
    }
    stopFailingCalls();
    ASSERT_NE(zr_Close(), 0);
  }
}

}  // namespace
}  // namespace mxe7_test
