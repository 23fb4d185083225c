// Any bytes as the memo fields of a known table's first records and its
// memo file (ZMT, or DBT when MEMO_DBT is 1): the first 40 bytes of an input
// become the 10-byte memo fields of records 1 to 4, the rest the memo file.
// Every memo is read as text (plain and wrapped), as a length and as binary
// data, then texts, a picture and binary data are written, over old memos
// and appended, and read back. The driver must bound lengths, blocks and
// sizes by the file and the format, never allocate, read or write by them
// unchecked, and a write must never change the memo of a record it does not
// write: records 5 on, whose fields the input leaves sound, read after the
// writes as they read before them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "nzr_fixture.h"

#ifndef MEMO_DBT
#error "MEMO_DBT says which memo file the harness feeds: 1 DBT, 0 ZMT"
#endif

using namespace fuzz_harness;

namespace {

constexpr bool kDbt = MEMO_DBT != 0;
constexpr int kRecords = 12;
constexpr int kFieldRecords = 4;
constexpr size_t kFieldBytes = 10;
constexpr uint16_t kNotes = 5;

struct Sample {
  std::vector<uint8_t> table, memo;
};

Sample makeSample(DriverFixture& fixture) {
  fixture.clear();
  createNzrSample(fixture, kDbt, kRecords);
  return {fixture.read("T.DBF"), fixture.read(nzrMemoName(kDbt))};
}

void writeSeeds(DriverFixture& fixture, const std::string& folder) {
  Sample sample = makeSample(fixture);
  std::vector<uint8_t> seed;
  for (int record = 1; record <= kFieldRecords; ++record) {
    const uint8_t* field = notesField(sample.table, record);
    if (!field) std::abort();
    seed.insert(seed.end(), field, field + kFieldBytes);
  }
  seed.insert(seed.end(), sample.memo.begin(), sample.memo.end());
  mxe::test::writeFile(folder + "/ours_sample", seed);
  // The same file after memos were rewritten shorter, longer and as binary
  // data, so that free runs and reused blocks are in it.
  WORKAREA* area = openNzr(fixture, "T.DBF", kDbt);
  if (!area) std::abort();
  for (int record = 1; record <= kRecords; record += 2) {
    fixture.dbf().dbfGo(area, uint32_t(record));
    putField(fixture.dbf(), area, kNotes, std::string(size_t(record * 61 % 900), char('a' + record)));
  }
  fixture.close(area);
  Sample changed{fixture.read("T.DBF"), fixture.read(nzrMemoName(kDbt))};
  seed.clear();
  for (int record = 1; record <= kFieldRecords; ++record) {
    const uint8_t* field = notesField(changed.table, record);
    seed.insert(seed.end(), field, field + kFieldBytes);
  }
  seed.insert(seed.end(), changed.memo.begin(), changed.memo.end());
  mxe::test::writeFile(folder + "/ours_rewritten", seed);
}

// Binary data from memory, or (as a picture) from a file of the folder.
void putBinary(DriverFixture& fixture, WORKAREA* area, uint16_t type, size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(i * 13 + 7);
  const std::string picture = fixture.path("P.BMP");
  VALUE value{};
  value.type = type;
  if (type == MXE_VT_PICTURE) {
    fixture.write("P.BMP", bytes);
    value.data.ptr = const_cast<char*>(picture.c_str());
  } else {
    value.data.ptr = bytes.data();
    value.memoLength = int32_t(length);
  }
  fixture.dbf().dbfPutValue(area, kNotes, &value);
  fixture.dbf().dbfFlush(area);
}

// The memo text of record `record`, or nothing when reading it was reported.
std::optional<std::string> memoText(DriverFixture& fixture, WORKAREA* area, int record) {
  const DRIVERFUNCTABLE& dbf = fixture.dbf();
  dbf.dbfGo(area, uint32_t(record));
  fixture.host().clearErrors();
  VALUE value{};
  value.type = MXE_VT_MEMO;
  dbf.dbfGetValue(area, kNotes, &value, 0);
  std::string text = value.data.ptr ? std::string(static_cast<const char*>(value.data.ptr)) : std::string();
  std::free(value.data.ptr);
  if (!fixture.host().errors.empty()) return std::nullopt;
  return text;
}

std::vector<std::optional<std::string>> untouchedMemos(DriverFixture& fixture, WORKAREA* area) {
  std::vector<std::optional<std::string>> texts;
  for (int record = kFieldRecords + 1; record <= kRecords; ++record) texts.push_back(memoText(fixture, area, record));
  fixture.host().clearErrors();
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  writeSeedsWhenAsked(writeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DriverFixture fixture;
  static const Sample sample = makeSample(fixture);
  const DRIVERFUNCTABLE& dbf = fixture.dbf();
  std::vector<uint8_t> table = sample.table;
  size_t used = 0;
  for (int record = 1; record <= kFieldRecords && used + kFieldBytes <= size; ++record, used += kFieldBytes)
    std::memcpy(notesField(table, record), data + used, kFieldBytes);
  fixture.clear();
  fixture.write("T.DBF", table);
  fixture.write(nzrMemoName(kDbt), {data + used, size - used});
  WORKAREA* area = openNzr(fixture, "T.DBF", kDbt);
  if (!area) std::abort();
  walk(dbf, area, kRecords);
  const auto before = untouchedMemos(fixture, area);
  const std::string longText(700, 'L');
  for (uint32_t record : {1u, 2u, 3u, 4u}) {
    dbf.dbfGo(area, record);
    putField(dbf, area, kNotes, record % 2 ? longText : "kurz");
    readRecord(dbf, area);
  }
  dbf.dbfGo(area, 2);
  putBinary(fixture, area, MXE_VT_BLOB, 40);
  readRecord(dbf, area);
  dbf.dbfGo(area, 3);
  putBinary(fixture, area, MXE_VT_PICTURE, 600);
  readRecord(dbf, area);
  dbf.dbfGo(area, 4);
  putField(dbf, area, kNotes, "");
  readRecord(dbf, area);
  const auto after = untouchedMemos(fixture, area);
  for (size_t i = 0; i < before.size(); ++i) {
    if (!before[i] || after[i] == before[i]) continue;
    // A DBT block that starts with two 0xFF bytes is another format's memo
    // once it holds the 8 bytes of that format's header; the end of the file
    // cutting it shorter leaves it a text. An append that grows the file
    // past it turns it into the other format's block with its bytes as they
    // were: read as such (reported), not changed.
    const bool cutForeignHeader = kDbt && !after[i] && before[i]->compare(0, 2, "\xff\xff") == 0;
    if (!cutForeignHeader) std::abort();  // a write changed a memo it does not own
  }
  fixture.close(area);
  return 0;
}
