/*
 * Implements the fixture and the cursor walks that the table-driver harnesses share. The fixture
 * hosts the driver over a temporary folder; clear, write and read manage that folder's files for
 * each input, and open hands back work areas. readRecord reads each field of the current record in
 * several forms, and walk, seekAll and visitOrders move the cursor and call it. putField writes a
 * value chosen by the field's kind, and createSampleTable builds the known table that sampleFiles
 * keeps a copy of and restoreSample puts back.
 */
#include "driver_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "frame/exports.h"
#include "quiet_messages.h"

namespace fuzz_harness {

namespace {

// Blobs larger than this are not fetched: the harness only needs to see the
// driver bound what it hands out, not to copy a memo file's worth of bytes.
constexpr int32_t kMaxBlobFetch = 1 << 20;
constexpr uint16_t kMaxFieldsRead = 64;

// The buffer starts zeroed and strnlen stops at its end, so the returned text never runs past the
// 1024 bytes even when no terminator is written.
std::string fieldText(const DRIVERFUNCTABLE& dbf, WORKAREA* area, uint16_t field) {
  char text[1024] = {};
  VALUE value{};
  value.type = MXE_VT_STRING;
  value.data.ptr = text;
  dbf.dbfGetValue(area, field, &value, 0);
  return std::string(text, strnlen(text, sizeof text));
}

// Reads the memo as text twice, with line widths 0 and 20, freeing whatever pointer each call
// leaves in data.ptr. It then fetches the binary data, using the length that the earlier
// MXE_VT_GET call reported in `kind`.
void readMemo(const DRIVERFUNCTABLE& dbf, WORKAREA* area, uint16_t field, const VALUE& kind) {
  for (uint16_t lineWidth : {0, 20}) {
    VALUE text{};
    text.type = MXE_VT_MEMO;
    text.length = lineWidth;
    dbf.dbfGetValue(area, field, &text, 0);
    std::free(text.data.ptr);
  }
  // A reported length of 0, a negative one, or one above 1 MiB (say 2 MiB) skips the binary fetch,
  // so no buffer is ever sized by it.
  if (kind.memoLength <= 0 || kind.memoLength > kMaxBlobFetch) return;
  std::vector<uint8_t> bytes(size_t(kind.memoLength));
  VALUE blob{};
  blob.type = MXE_VT_BLOB;
  blob.data.ptr = bytes.data();
  blob.memoLength = kind.memoLength;
  dbf.dbfGetValue(area, field, &blob, 0);
  // The driver was given exactly kind.memoLength bytes, so any length it reports outside
  // 0..kind.memoLength stops the run.
  if (blob.memoLength < 0 || blob.memoLength > kind.memoLength) __builtin_trap();
}

}  // namespace

// Memo files created from here get 64-byte blocks; the memo harness restores this value after
// writing seeds with other block sizes.
DriverFixture::DriverFixture() : host_(GetFuncTable, LoadFuncTable) {
  (void)quietMessages;
  host_.task().memoBlockSize = 64;
}

// The error_code overloads keep a missing folder or an entry that cannot be removed from throwing.
// Only the folder's entries go, and the folder itself stays.
void DriverFixture::clear() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  host_.clearErrors();
}

void DriverFixture::write(const std::string& name, std::span<const uint8_t> bytes) const {
  mxe::test::writeFile(path(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> DriverFixture::read(const std::string& name) const { return mxe::test::readFile(path(name)); }

WORKAREA* DriverFixture::open(const std::string& name, bool readOnly) {
  return host_.open(path(name), "FUZZ", false, readOnly);
}

void readRecord(const DRIVERFUNCTABLE& dbf, WORKAREA* area) {
  uint16_t count = 0;
  dbf.dbfFieldCount(area, &count);
  uint16_t deleted = 0;
  dbf.dbfDeleted(area, &deleted);
  // A header may describe two thousand fields; the first ones show as much
  // and keep an input quick enough to be one of many.
  for (uint16_t field = 1; field <= count && field <= kMaxFieldsRead; ++field) {
    char name[129] = {};
    dbf.dbfFieldName(area, field, name);
    VALUE kind{};
    // The MXE_VT_GET request fills in the field's type and memo length, which decide whether
    // readMemo runs.
    kind.type = MXE_VT_GET;
    dbf.dbfGetValue(area, field, &kind, 0);
    (void)fieldText(dbf, area, field);
    VALUE number{};
    number.type = MXE_VT_DOUBLE;
    dbf.dbfGetValue(area, field, &number, 1);
    VALUE julian{};
    julian.type = MXE_VT_JULIAN;
    dbf.dbfGetValue(area, field, &julian, 0);
    char date[MXE_DATE_PICTURE_SIZE] = {};
    VALUE dateText{};
    dateText.type = MXE_VT_DATE_STRING;
    dateText.data.ptr = date;
    dbf.dbfGetValue(area, field, &dateText, 0);
    VALUE logical{};
    logical.type = MXE_VT_LOGICAL;
    dbf.dbfGetValue(area, field, &logical, 1);
    // Only memo, picture and blob-file fields get the memo and binary reads.
    if (kind.type == MXE_VT_MEMO || kind.type == MXE_VT_PICTURE || kind.type == MXE_VT_BLOB_FILE)
      readMemo(dbf, area, field, kind);
  }
}

// Each loop stops when dbfEof or dbfBof fails or reports the end, or when a skip fails. With limit
// 40 and 12 records, that means 12 reads forward and 12 backward.
void walk(const DRIVERFUNCTABLE& dbf, WORKAREA* area, int limit) {
  int eof = 0;
  dbf.dbfGoTop(area);
  for (int i = 0; i < limit && dbf.dbfEof(area, &eof) && !eof; ++i) {
    readRecord(dbf, area);
    if (!dbf.dbfSkip(area, 1)) break;
  }
  int bof = 0;
  dbf.dbfGoBottom(area);
  for (int i = 0; i < limit && dbf.dbfBof(area, &bof) && !bof; ++i) {
    readRecord(dbf, area);
    if (!dbf.dbfSkip(area, -1)) break;
  }
}

// Text keys are read after each seek. Numeric keys are only sought: 0, 12.5 and -50 as plain
// numbers, and 2440588 + 970 as a day number on the sample table's BORN scale.
void seekAll(const DRIVERFUNCTABLE& dbf, WORKAREA* area, std::initializer_list<const char*> texts) {
  for (const char* text : texts) {
    VALUE key{};
    key.type = MXE_VT_STRING;
    key.data.ptr = const_cast<char*>(text);
    dbf.dbfSeek(area, 1, &key);
    readRecord(dbf, area);
  }
  for (double number : {0.0, 12.5, -50.0, 2440588.0 + 970.0}) {
    VALUE key{};
    key.type = MXE_VT_DOUBLE;
    key.data.d = number;
    key.length = 8;
    dbf.dbfSeek(area, 0, &key);
  }
}

void visitOrders(const DRIVERFUNCTABLE& dbf, WORKAREA* area, int records, std::initializer_list<const char*> texts) {
  // The order count is read once, before any focus change, and at most 16 orders are visited. An
  // order whose focus fails is skipped.
  const uint16_t orders = area->orderCount;
  for (uint16_t order = 1; order <= orders && order <= 16; ++order) {
    DBORDERINFO focus{};
    focus.value.data.i16 = int16_t(order);
    if (!dbf.dbfOrderListFocus(area, &focus)) continue;
    walk(dbf, area, 12);
    int eof = 0;
    dbf.dbfGoTop(area);
    for (int i = 0; i < 2 * records && dbf.dbfEof(area, &eof) && !eof; ++i)
      if (!dbf.dbfSkip(area, 1)) break;
    dbf.dbfGoBottom(area);
    // Steps back seven keys from the bottom, which passes the top on a short order.
    dbf.dbfSkip(area, -7);
    int32_t keyNumber = 0;
    dbf.dbfOrderInfo(area, 4, &keyNumber);
    double position = 0;
    dbf.dbfOrderInfo(area, 6, &position);
    for (double to : {0.5, 0.01, 0.99}) {
      position = to;
      dbf.dbfOrderInfo(area, 7, &position);
    }
    char key[512] = {};
    dbf.dbfOrderInfo(area, 14, key);
    seekAll(dbf, area, texts);
  }
}

void putField(const DRIVERFUNCTABLE& dbf, WORKAREA* area, uint16_t field, const std::string& text) {
  VALUE kind{};
  kind.type = MXE_VT_GET;
  // When the field's kind cannot be read, nothing is written.
  if (!dbf.dbfGetValue(area, field, &kind, 0)) return;
  VALUE value{};
  switch (kind.type) {
    case MXE_VT_NUMERIC:
      value.type = MXE_VT_DOUBLE;
      // The number comes from the text's length: "fuzz" gives 4 × 12.5 = 50.0.
      value.data.d = double(text.size()) * 12.5;
      break;
    case MXE_VT_JULIAN:
      value.type = MXE_VT_DATE_STRING;
      // Every date field gets the same date, whatever the text.
      value.data.ptr = const_cast<char*>("24.12.2003");
      break;
    case MXE_VT_LOGICAL:
      value.type = MXE_VT_LOGICAL;
      // Odd-length texts give true: "fuzz" gives 0, and "Meier 1" (7 characters) gives 1.
      value.data.i32 = text.size() % 2;
      break;
    case MXE_VT_MEMO:
      value.type = MXE_VT_MEMO;
      value.data.ptr = const_cast<char*>(text.c_str());
      break;
    default:
      value.type = MXE_VT_STRING;
      value.data.ptr = const_cast<char*>(text.c_str());
      break;
  }
  dbf.dbfPutValue(area, field, &value);
  dbf.dbfFlush(area);
}

void createSampleTable(DriverFixture& fixture, const std::string& name, int records) {
  using Field = mxe::test::DriverHost::Field;
  const std::vector<Field> fields = {{"NAME", MXE_VT_STRING, 0, 12, 0},
                                     {"AMOUNT", MXE_VT_NUMERIC, 'N', 10, 2},
                                     {"BORN", MXE_VT_JULIAN, 0, 8, 0},
                                     {"ACTIVE", MXE_VT_LOGICAL, 0, 1, 0},
                                     {"NOTES", MXE_VT_MEMO, 0, 10, 0}};
  WORKAREA* area = fixture.host().create(fixture.path(name), "SAMPLE", fields);
  if (!area) __builtin_trap();
  const DRIVERFUNCTABLE& dbf = fixture.dbf();
  static const char* const kNames[] = {"Mueller", "Meier", "Schulz", "Becker", "Wagner", "Hoffmann", "Koch"};
  for (int i = 0; i < records; ++i) {
    if (dbf.dbfAppend(area, 0) != 0) __builtin_trap();
    // Names cycle through the seven in kNames, with a suffix of i / 7: record i = 8 gets "Meier
    // 1".
    const std::string text = std::string(kNames[i % 7]) + " " + std::to_string(i / 7);
    putField(dbf, area, 1, text);
    VALUE amount{};
    amount.type = MXE_VT_DOUBLE;
    // The amounts run from -50 to 199.75: i = 3 gives 111 / 4 - 50 = -22.25.
    amount.data.d = double((i * 37) % 1000) / 4 - 50;
    dbf.dbfPutValue(area, 2, &amount);
    VALUE born{};
    born.type = MXE_VT_JULIAN;
    born.data.i32 = 2440588 + i * 97;  // from 1970 on, every few months
    dbf.dbfPutValue(area, 3, &born);
    putField(dbf, area, 4, text);
    // Only records i = 0, 5, 10 and so on get a memo.
    if (i % 5 == 0) putField(dbf, area, 5, text + " hat angerufen.");
    dbf.dbfFlush(area);
  }
  fixture.close(area);
}

SampleFiles sampleFiles(DriverFixture& fixture, int records) {
  // T.FPT exists because the sample table has a memo field.
  createSampleTable(fixture, "T.DBF", records);
  return {fixture.read("T.DBF"), fixture.read("T.FPT")};
}

void restoreSample(DriverFixture& fixture, const SampleFiles& files) {
  fixture.clear();
  fixture.write("T.DBF", files.table);
  fixture.write("T.FPT", files.memo);
}

void writeSeedsWhenAsked(void (*writeSeeds)(DriverFixture& fixture, const std::string& folder)) {
  const char* folder = std::getenv("MXE_FUZZ_SEEDS");
  if (!folder || !*folder) return;
  {
    DriverFixture fixture;
    writeSeeds(fixture, folder);
  }
  std::exit(0);
}

// The span points into the string's own storage and stays valid only while that string lives
// unchanged.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace fuzz_harness
