// Reads that fail, through the program's own pread() in front of the
// system's (failing_calls): each read of an operation fails in turn, once.
// A read that failed is told and leaves nothing behind that later reads or
// writes take for the file's bytes; an operation that needed the bytes
// fails with a report and changes nothing; done again once the disk reads,
// it lands once.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"

namespace mxe7_test {
namespace {

class EngineFailedReads : public EngineTest {
 protected:
  void TearDown() override {
    stopFailingCalls();
    zr_CloseAll();
    EngineTest::TearDown();
  }

  // A table of `rows` records (ID, NAME, NOTE) with tags ID and NAME; the
  // notes of every third record are longer than a block.
  std::string create(const Format& format, const std::string& stem, int rows) {
    const std::string file = path(stem + "_" + format.name + ".dbf").string();
    createIdNameTable(file, format.type, rows, true);
    EXPECT_GT(zr_Use(file.c_str(), "C", ZR_OPEN_EXCLUSIVE, format.type), 0);
    for (int r = 1; r <= rows; ++r) {
      zr_Go(r);
      zr_PutMemo("NOTE", noteOf(r).c_str());
    }
    EXPECT_NE(zr_Close(), 0);
    return file;
  }

  static std::string noteOf(int r) {
    return "note " + std::to_string(r) + (r % 3 == 0 ? std::string(700, char('a' + r % 26)) : "");
  }

  // The record count, then ID|NAME|NOTE of every record in natural order,
  // "D" before deleted ones; "" when the table does not open without a
  // report.
  std::string contents(const std::string& file, int16_t type) {
    clearReports();
    const int16_t area = zr_Use(file.c_str(), "V", ZR_OPEN_EXCLUSIVE, type);
    if (area <= 0) return "";
    std::string out = std::to_string(zr_RecCount()) + " records\n";
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      zr_Go(r);
      out += std::string(zr_Deleted() ? "D" : "") + std::to_string(zr_GetLong("ID")) + "|" + zr_GetString("NAME") +
             "|" + memo("NOTE") + "\n";
    }
    const bool quiet = codes().empty();
    zr_Close();
    return quiet ? out : "";
  }
};

// The records of the current area, one line each, read one by one in
// natural order.
std::string walkLines(int32_t rows) {
  std::string out;
  for (int32_t r = 1; r <= rows; ++r) {
    zr_Go(r);
    out += std::to_string(zr_GetLong("ID")) + "|" + zr_GetString("NAME") + "|" + memo("NOTE") + "\n";
  }
  return out;
}

std::string walkLinesOf(const std::string& file, int16_t type, int32_t rows) {
  if (zr_Use(file.c_str(), "W", ZR_OPEN_EXCLUSIVE, type) <= 0) return "";
  const std::string lines = walkLines(rows);
  zr_Close();
  return lines;
}

// An exclusive table reads its blocks through its cache: a block whose
// read failed is not kept. Each read of a walk fails in turn once: the
// walk reports it, the same walk again reads every record as the file
// has it, and a change of a record after it leaves every other record of
// the table as it was, for the next open and for dbfread.
TEST_F(EngineFailedReads, ABlockWhoseReadFailedIsNeverTakenForTheFilesBytes) {
  constexpr int32_t kRows = 60;
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    requireDriver(format.type);
    if (IsSkipped()) return;
    const std::string file = create(format, "block", kRows);
    const std::string before = walkLinesOf(file, format.type, kRows);
    ASSERT_FALSE(before.empty());
    for (int n = 1;; ++n) {
      SCOPED_TRACE("read " + std::to_string(n));
      ASSERT_GT(zr_Use(file.c_str(), "B", ZR_OPEN_EXCLUSIVE, format.type), 0);
      const std::string name30 = zr_Go(30) ? zr_GetString("NAME") : "";
      zr_GoTop();
      clearReports();
      failCalls(Call::Read, n);
      walkLines(kRows);
      const bool failed = callsTried(Call::Read) >= n;
      stopFailingCalls();
      EXPECT_EQ(!codes().empty(), failed) << "a failed read is told";
      EXPECT_TRUE(walkLines(kRows) == before) << "the walk after the failed one differs";
      ASSERT_NE(zr_Go(30), 0);
      ASSERT_NE(zr_PutString("NAME", "CHANGED"), 0);
      ASSERT_NE(zr_Commit(), 0);
      ASSERT_NE(zr_Close(), 0);
      std::string expected = before;
      const size_t line = expected.find("\n30|") + 4;
      expected.replace(line, name30.size(), "CHANGED     ");
      expected = std::to_string(kRows) + " records\n" + expected;
      EXPECT_TRUE(contents(file, format.type) == expected) << "the table after the change differs";
      // Back as it was for the next case.
      ASSERT_GT(zr_Use(file.c_str(), "B", ZR_OPEN_EXCLUSIVE, format.type), 0);
      zr_Go(30);
      zr_PutString("NAME", name30.c_str());
      ASSERT_NE(zr_Close(), 0);
      if (!failed || HasFailure()) break;
    }
    if (format.type == ZR_TABLE_NZR) continue;  // dbfread reads no ZMT references
    const std::string dbfread = runCommand(
        "/usr/bin/python3 -c \"import dbfread,sys; print(len(dbfread.DBF(sys.argv[1], load=True, ignore_missing_memofile=True).records))\" '" +
        file + "' 2>&1");
    EXPECT_EQ(dbfread, std::to_string(kRows) + "\n");
  }
}

// Each read of a pack, a copy to a table and an append from a table fails
// in turn, once: the operation fails with a report and the table (and the
// copy's target) is as it was, or it succeeds whole; done again once the
// disk reads, it lands once. And a seek whose reads fail leaves the area to
// a zap, reindex or tag replacement as if it had not failed. Exclusive
// tables, whose reads go through the cache.
TEST_F(EngineFailedReads, AnOperationWhoseReadFailsFailsWholeAndLandsOnceWhenDoneAgain) {
  using Step = bool (*)(const std::string& folder, int16_t type);
  struct Case {
    const char* name;
    Step seek;  // fails a read in turn, before the operation
    Step act;
    bool copies;  // its result is copy.dbf, the table stays
  };
  static const Step seekName = [](const std::string&, int16_t) {
    zr_SetOrder(zr_TagArea("NAME"));
    return zr_Seek("N7") != 0;
  };
  static const Case kCases[] = {
      {"pack", nullptr, [](const std::string&, int16_t) { return zr_Pack() != 0; }, false},
      {"copy to a table", nullptr,
       [](const std::string& folder, int16_t) { return zr_CopyFile((folder + "/copy.dbf").c_str()) != 0; }, true},
      {"append from a table", nullptr,
       [](const std::string& folder, int16_t type) {
         return zr_AppendFrom((folder + "/source.dbf").c_str(), type, nullptr) != 0;
       },
       false},
      {"zap after a seek", seekName, [](const std::string&, int16_t) { return zr_Zap() != 0; }, false},
      {"reindex after a seek", seekName, [](const std::string&, int16_t) { return zr_Reindex() != 0; }, false},
      {"pack after a seek", seekName, [](const std::string&, int16_t) { return zr_Pack() != 0; }, false},
      {"tag replacement after a seek", seekName,
       [](const std::string&, int16_t) {
         return zr_IndexTag(nullptr, "NAME", "NAME+STR(ID,8)", 0, 0, nullptr) > 0;
       },
       false},
  };
  constexpr int32_t kRows = 40;
  const std::string folderName = folder().string();
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    const std::string stem = std::string("pristine_") + format.name;
    create(format, "pristine", kRows);
    ASSERT_GT(zr_Use(path(stem + ".dbf").c_str(), "P", ZR_OPEN_EXCLUSIVE, format.type), 0);
    for (const int r : {4, 9, 17}) {
      zr_Go(r);
      zr_Delete();
    }
    ASSERT_NE(zr_Close(), 0);
    const std::string source = create(format, "source", 3);
    std::filesystem::rename(source, path("source.dbf"));
    std::filesystem::rename(path(std::string("source_") + format.name + format.memoExt),
                            path(std::string("source") + format.memoExt));
    std::filesystem::remove(path(std::string("source_") + format.name + format.indexExt));
    const std::string table = path("t.dbf").string();
    const auto restore = [&] {
      for (const char* ext : {".dbf", format.memoExt, format.indexExt})
        std::filesystem::copy_file(path(stem + ext), path(std::string("t") + ext),
                                   std::filesystem::copy_options::overwrite_existing);
      std::filesystem::remove(path("copy.dbf"));
      std::filesystem::remove(path(std::string("copy") + format.memoExt));
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.name);
      restore();
      const std::string before = contents(table, format.type);
      // What the operation makes without a fault.
      ASSERT_GT(zr_Use(table.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type), 0);
      if (c.seek) c.seek(folderName, format.type);
      ASSERT_TRUE(c.act(folderName, format.type));
      ASSERT_NE(zr_CloseAll(), 0);
      const std::string result = c.copies ? path("copy.dbf").string() : table;
      const std::string after = contents(result, format.type);
      ASSERT_FALSE(after.empty());
      for (int n = 1;; ++n) {
        SCOPED_TRACE("read " + std::to_string(n));
        restore();
        ASSERT_GT(zr_Use(table.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type), 0);
        clearReports();
        failCalls(Call::Read, n);
        bool done = true;
        if (c.seek) {
          c.seek(folderName, format.type);
          stopFailingCalls();
          clearReports();
        }
        done = c.act(folderName, format.type);
        const bool failed = callsTried(Call::Read) >= n;
        stopFailingCalls();
        if (done) {
          EXPECT_TRUE(codes().empty()) << "succeeded with report " << reports().front().text;
        } else {
          EXPECT_FALSE(codes().empty()) << "failed without a report";
          EXPECT_TRUE(c.seek == nullptr) << "failed after the seek's failure";
          if (c.copies) {
            EXPECT_FALSE(std::filesystem::exists(path("copy.dbf")));
          }
          // Done again as a program would, once the disk reads.
          EXPECT_TRUE(c.act(folderName, format.type));
        }
        ASSERT_NE(zr_CloseAll(), 0);
        EXPECT_TRUE(contents(result, format.type) == after) << "the result differs from the run without fault";
        if (c.copies) {
          EXPECT_TRUE(contents(table, format.type) == before) << "the copied table changed";
        }
        if (!failed || HasFailure()) break;
      }
    }
  }
}

// A commit of a shared table whose tag page cannot be read while it looks
// for the record's old key, in a tag that need not hold every record (a FOR
// tag the record leaves, a unique tag whose key moves), fails with the old
// keys back: a read that failed is never taken for a tag without that key.
// Before, the commit succeeded with the read's report and the old key
// stayed, a tag of more keys than records. Each read of the commit fails in
// turn, once; the program commits again once the disk reads, or closes the
// table, and the tags hold the keys of the records as they are.
TEST_F(EngineFailedReads, ACommitWhoseTagReadFailsIsNeverTakenForAKeyThatIsNotThere) {
  constexpr int32_t kRows = 20, kChanged = 7;
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    requireDriver(format.type);
    if (IsSkipped()) return;
    const std::string stem = std::string("tags_") + format.name, table = path("t.dbf").string();
    createIdNameTable(path(stem + ".dbf").string(), format.type, kRows);
    ASSERT_GT(zr_Use(path(stem + ".dbf").c_str(), "P", ZR_OPEN_EXCLUSIVE, format.type), 0);
    // Every name starts with N: a record named CHANGED leaves HIGH.
    ASSERT_GT(zr_IndexTag(nullptr, "HIGH", "ID", 0, 0, "NAME >= 'M'"), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "UNAME", "NAME", 1, 0, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);
    // The records in the order of each tag, as the table's values give it.
    const auto expectTags = [&](const std::string& label) {
      SCOPED_TRACE(label);
      clearReports();
      ASSERT_GT(zr_Use(table.c_str(), "V", ZR_OPEN_EXCLUSIVE, format.type), 0);
      EXPECT_TRUE(codes().empty()) << reports().front().text;
      std::vector<std::pair<std::string, int32_t>> names;
      for (int32_t r = 1; r <= kRows; ++r) {
        ASSERT_NE(zr_Go(r), 0);
        names.push_back({zr_GetString("NAME"), r});
      }
      std::sort(names.begin(), names.end());
      std::vector<int32_t> byName;
      for (const auto& [name, r] : names) byName.push_back(r);
      EXPECT_EQ(walkTag("HIGH"), evaluatedRecords("NAME >= 'M'"));
      EXPECT_EQ(walkTag("UNAME"), byName);
      EXPECT_EQ(walkTag("NAME"), byName);
      ASSERT_NE(zr_Close(), 0);
    };
    for (int n = 1;; ++n) {
      SCOPED_TRACE("read " + std::to_string(n));
      for (const char* ext : {".dbf", format.indexExt})
        std::filesystem::copy_file(path(stem + ext), path(std::string("t") + ext),
                                   std::filesystem::copy_options::overwrite_existing);
      ASSERT_GT(zr_UseEx(table.c_str(), "T", ZR_OPEN_SHARED, format.type, ZR_COMMIT_NORMAL), 0);
      ASSERT_NE(zr_Rlock(kChanged), 0);
      ASSERT_NE(zr_Go(kChanged), 0);
      const std::string name = zr_GetString("NAME");
      ASSERT_NE(zr_PutString("NAME", "CHANGED"), 0);
      clearReports();
      failCalls(Call::Read, n);
      const bool done = zr_Commit() != 0;
      const bool failed = callsTried(Call::Read) >= n;
      stopFailingCalls();
      // Half the failures are committed again, the others given up with the close.
      const bool retried = !done && n % 2 == 1;
      if (done) {
        EXPECT_TRUE(codes().empty()) << "succeeded with report " << reports().front().text;
      } else {
        EXPECT_FALSE(codes().empty()) << "failed without a report";
        if (retried) {
          EXPECT_NE(zr_Commit(), 0) << "the commit tried again once the disk reads";
        }
      }
      ASSERT_NE(zr_CloseAll(), 0);
      expectTags(done || retried ? "changed" : "as it was");
      ASSERT_GT(zr_Use(table.c_str(), "V", ZR_OPEN_EXCLUSIVE, format.type), 0);
      ASSERT_NE(zr_Go(kChanged), 0);
      EXPECT_EQ(std::string(zr_GetString("NAME")), done || retried ? "CHANGED     " : name);
      ASSERT_NE(zr_Close(), 0);
      if (!failed || HasFailure()) break;
    }
  }
}

}  // namespace
}  // namespace mxe7_test

