// Any bytes as an xBase expression over a known table: compiled, evaluated
// on several records, used as a filter, as a query and as the key of a new
// index. Outside text must come back as a numbered error, never read or
// write outside the compiler's and the evaluator's buffers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_fixture.h"

using namespace fuzz_harness;

namespace {

// Twelve records; evaluate steps 1, 3 … 13, so record 13, one past the last, is visited too.
constexpr int kRecords = 12;
// Longer inputs are dropped before any file is touched.
constexpr size_t kMaxText = 4096;

const char* const kSeeds[] = {
    "NAME",
    "UPPER(NAME) + DTOS(BORN)",
    "AMOUNT * 2.5 - 10 / 3",
    "IIF(ACTIVE, 'ja', 'nein')",
    "SUBSTR(NAME, 2, 3) $ 'eierul'",
    "LEFT(TRIM(NAME), 4) == 'Muel'",
    "STR(AMOUNT, 10, 2) + ' EUR'",
    "VAL('12.50') + ROUND(AMOUNT, 1)",
    "CTOD('24.12.2003') - BORN > 365",
    "YEAR(BORN) * 100 + MONTH(BORN)",
    "DAY(DATE()) >= 1 .AND. .NOT. DELETED()",
    "RECNO() % 3 = 0 .OR. ACTIVE",
    "LEN(ALLTRIM(NAME)) < 8",
    "SPACE(5) + REPLICATE('*', 3) + CHR(65)",
    "ASC(NAME) + AT('e', NAME) + RAT('e', NAME)",
    "PADL(NAME, 20, '.') + PADR(NAME, 20)",
    "DTOC(BORN) + ' ' + CDOW(BORN) + ' ' + CMONTH(BORN)",
    "MAX(AMOUNT, 0) + MIN(AMOUNT, 100) + ABS(AMOUNT) + INT(AMOUNT)",
    "STRZERO(RECNO(), 6) + LTRIM(STR(AMOUNT))",
    "EMPTY(NOTES) .OR. 'angerufen' $ NOTES",
    "FUZZ->NAME + FUZZ->NAME",
    "((AMOUNT > 10) .AND. (AMOUNT < 100)) .OR. NAME = 'Koch'",
    "LOWER(UPPER(NAME)) <> NAME",
    "TRANSFORM(AMOUNT, '999.99')",
    "SOUNDEX(NAME) = SOUNDEX('Maier')",
    "'\"quoted\"' + [bracketed] + \"it's\"",
    "1E300 * 1E300 / 0",
    "SQRT(-1) + LOG(0) + EXP(1000)",
    "SUBSTR(NAME, 100, 5) + SUBSTR(NAME, 0)",
    "REPLICATE(NAME, 1000)",
    "ORDER() + ORDKEY()",
    "(((((((((((AMOUNT)))))))))))",
};

void writeSeeds(const std::string& folder) {
  int n = 0;
  // Copying each literal into a string makes begin and end span its bytes without the closing
  // zero.
  for (const std::string text : kSeeds)
    mxe::test::writeFile(folder + "/ours_" + std::to_string(n++), std::vector<uint8_t>(text.begin(), text.end()));
}

// Compiles `text` and evaluates it on every record; the code block is
// released through the host, which allocated it.
void evaluate(const DRIVERFUNCTABLE& dbf, WORKAREA* area, std::string text) {
  VALUE result{};
  // The compiler leaves the code block in area->result; it is cleared at the end so that the area
  // does not keep pointing at this local VALUE.
  area->result = &result;
  if (dbf.dbfCompile(area, reinterpret_cast<uint8_t*>(text.data()))) {
    VALUE code{};
    code.data.ptr = result.data.ptr;
    for (uint32_t record = 1; record <= kRecords + 1; record += 2) {
      dbf.dbfGo(area, record);
      dbf.dbfEvalBlock(area, &code);
    }
    std::free(code.data.ptr);
  }
  area->result = nullptr;
}

void filter(const DRIVERFUNCTABLE& dbf, WORKAREA* area, std::string text) {
  DBFILTERINFO info{};
  info.text.type = MXE_VT_STRING;
  info.text.data.ptr = text.data();
  if (!dbf.dbfSetFilter(area, &info)) return;
  int eof = 0;
  dbf.dbfGoTop(area);
  // At most kRecords+1 skips, so a filter that never reaches the end still stops; the loop also
  // stops once dbfEof itself fails.
  for (int i = 0; i <= kRecords && dbf.dbfEof(area, &eof) && !eof; ++i) dbf.dbfSkip(area, 1);
  dbf.dbfClearFilter(area);
}

void query(const DRIVERFUNCTABLE& dbf, WORKAREA* area, std::string text) {
  if (dbf.dbfSetQuery(area, reinterpret_cast<uint8_t*>(text.data()))) {
    int32_t count = 0;
    dbf.dbfQueryCount(area, &count);
  }
  // Cleared even when the query was refused, so nothing is left set from a half-taken query.
  dbf.dbfClearQuery(area);
}

void indexOn(const DRIVERFUNCTABLE& dbf, WORKAREA* area, const std::string& text) {
  DBORDERCREATEINFO info{};
  // No tag name, so a single-tag file is written.
  info.bagName = "K.IDX";
  info.expression.type = MXE_VT_STRING;
  info.expression.data.ptr = const_cast<char*>(text.c_str());
  if (!dbf.dbfOrderCreate(area, &info)) return;
  walk(dbf, area, kRecords);
  VALUE key{};
  key.type = MXE_VT_STRING;
  key.data.ptr = const_cast<char*>("M");
  dbf.dbfSeek(area, 1, &key);
  // Record and key change under the fresh order: the key of the record that the seek left current
  // moves in the new tree.
  putField(dbf, area, 1, "Zimmermann");
  // The new order is dropped before the area closes.
  dbf.dbfOrderListClear(area);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // When a seed folder is asked for, the seeds are written and the process ends before any
  // fuzzing.
  if (const std::string folder = seedFolder(); !folder.empty()) {
    writeSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxText) return 0;
  static DriverFixture fixture;
  // The table and memo file are built once; each input then restores their pristine bytes, so
  // field changes made by indexOn never carry over to the next input.
  static const auto table = [] {
    createSampleTable(fixture, "T.DBF", kRecords);
    return std::make_pair(fixture.read("T.DBF"), fixture.read("T.FPT"));
  }();
  const DRIVERFUNCTABLE& dbf = fixture.dbf();
  fixture.clear();
  fixture.write("T.DBF", table.first);
  fixture.write("T.FPT", table.second);
  WORKAREA* area = fixture.open("T.DBF");
  if (!area) std::abort();
  // The driver reads expressions up to their first zero byte.
  const std::string text(reinterpret_cast<const char*>(data), size);
  // evaluate, filter and query take the text by value, each getting a writable copy for the
  // driver's non-const pointers; indexOn only reads it.
  evaluate(dbf, area, text);
  filter(dbf, area, text);
  query(dbf, area, text);
  indexOn(dbf, area, text);
  fixture.close(area);
  return 0;
}
