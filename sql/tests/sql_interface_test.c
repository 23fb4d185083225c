/* The exported interface of libmxesql7.so, driven from C as outside callers
 * drive it: the library is loaded by path with dlopen, tables are written by
 * python3-dbf, and the structure text, record runs and blob fields are
 * compared byte for byte with the interface formats. Also: handles that name
 * nothing, a closed query, a too-small buffer, and two threads at once.
 * With --exit-prepared it only prepares and opens a query and ends without
 * unpreparing it.
 * Usage: sql_interface_test <path of libmxesql7.so> [--exit-prepared] */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "mxesql7.h"

/* Counts failed CHECKs; main and exitPrepared return 1 when it is not zero. */
static int failures = 0;

/* CHECK records a failure and prints file, line and the formatted message, then carries on so that
   the later checks still run. */
#define CHECK(cond, ...)                               \
  do {                                                 \
    if (!(cond)) {                                     \
      ++failures;                                      \
      fprintf(stderr, "%s:%d: ", __FILE__, __LINE__);  \
      fprintf(stderr, __VA_ARGS__);                    \
      fprintf(stderr, "\n");                           \
    }                                                  \
  } while (0)

/* BIND declares a static pointer p_<name> of the header's <name>_fn type. main fills each one with
   dlsym before any test runs. */
#define BIND(name) static name##_fn p_##name
BIND(dll_sql_RecCount);
BIND(dll_sql_ReadBlobData);
BIND(dll_sql_UnPrepareSQL);
BIND(dll_sql_CloseSQL);
BIND(dll_sql_ExecSQL);
BIND(dll_sql_OpenSQL);
BIND(dll_sql_Prepare);
BIND(dll_sql_GetRecord);
BIND(dll_sql_GetStructure);

/* The temporary folder that holds item.dbf; every prepare uses it as the database folder. */
static char folder[256];

/* Writes a Python script into the folder and runs it, giving item.dbf 202 rows: ABC, XYZ and R000
   to R199 with QTY equal to i. The percent signs are doubled because the text passes through
   fprintf. The result is 1 only when the script exits with status 0. */
static int writeFixture(void) {
  char script[512], command[1024];
  snprintf(script, sizeof script, "%s/fixture.py", folder);
  FILE* f = fopen(script, "w");
  if (f == NULL) return 0;
  fprintf(f,
          "import dbf, datetime, os\n"
          "os.chdir('%s')\n"
          "t = dbf.Table('item.dbf', 'CODE C(10); FLAG L; SOLD D; QTY N(5,0); PRICE N(8,2); NOTE M', dbf_type='vfp')\n"
          "t.open(dbf.READ_WRITE)\n"
          "t.append(('ABC', True, datetime.date(2000, 1, 1), 7, 2.5, 'note\\x01bytes'))\n"
          "t.append(('XYZ', False, datetime.date(1999, 12, 31), -3, 0.1, ''))\n"
          "for i in range(200): t.append(('R%%03d' %% i, i %% 2 == 0, datetime.date(2001, 1, 1) + datetime.timedelta(i), i, i / 4.0, ''))\n"
          "t.close()\n",
          folder);
  fclose(f);
  snprintf(command, sizeof command, "/usr/bin/python3 %s", script);
  return system(command) == 0;
}

/* Prepares one query over the folder and returns the handle the call wrote, or 0 if it wrote none;
   a failure is counted, not fatal. */
static int prepare(void) {
  char error[1024];
  int32_t query = 0;
  int32_t r = p_dll_sql_Prepare(&query, 2, "", 0, folder, "", 0, -1, 64, NULL, NULL, 0, 0, 1, error, sizeof error);
  CHECK(r == 0, "prepare failed: %s", error);
  return query;
}

static void unprepare(int32_t query) {
  char error[256];
  CHECK(p_dll_sql_UnPrepareSQL(query, error, sizeof error) == 0, "unprepare: %s", error);
}

static void testFormats(void) {
  int32_t query = prepare();
  char error[2048];
  int32_t records = -1, fields = -1, size = -1;
  int32_t r = p_dll_sql_OpenSQL(query, "SELECT CODE, FLAG, SOLD, QTY, PRICE, NOTE FROM item WHERE QTY > 0 OR CODE = 'XYZ'",
                              &records, &fields, &size, error, sizeof error);
  CHECK(r == 0, "open: %s", error);
  /* 201 rows: ABC (QTY 7), R001 to R199 (QTY 1 to 199), and XYZ by its code. */
  CHECK(records == 201 && fields == 6, "records %d fields %d", records, fields);
  /* C(10): 1 + 11; L: 1 + 2; D: 1 + 4; N with no decimals, width 5: I, 1 + 4; N: 1 + 8; M: 1. */
  CHECK(size == 12 + 3 + 5 + 5 + 9 + 1, "record size %d", size);

  const char expected[] = "CODE\r\nC\r\n000A\r\nFLAG\r\nL\r\n0000\r\nSOLD\r\nD\r\n0000\r\nQTY\r\nI\r\n0000\r\n"
                          "PRICE\r\nN\r\n0000\r\nNOTE\r\nM\r\n0000\r\n";
  char text[1024];
  int32_t length = 0;
  /* A NULL buffer asks only for the length of the structure text. */
  CHECK(p_dll_sql_GetStructure(query, NULL, &length, error, sizeof error) == 0, "structure size");
  CHECK(length == (int32_t)strlen(expected), "structure length %d", length);
  length = sizeof text;
  p_dll_sql_GetStructure(query, text, &length, error, sizeof error);
  CHECK(length == (int32_t)strlen(expected) && memcmp(text, expected, (size_t)length) == 0, "structure text");
  /* A buffer smaller than the text gets exactly its size. */
  memset(text, '#', sizeof text);
  length = 7;
  p_dll_sql_GetStructure(query, text, &length, error, sizeof error);
  /* Byte 7 still holding '#' shows that nothing was written past the capacity given. */
  CHECK(length == 7 && memcmp(text, expected, 7) == 0 && text[7] == '#', "short structure buffer");

  /* The first two rows: ABC and XYZ. */
  uint8_t buffer[4096];
  int32_t fetched = -1, bytes = -1;
  /* With a NULL buffer, GetRecord reports only the byte count: the 8-character count, then per row
     an 8-character row number and `size` bytes of record, here 8 + 2 × (8 + 35) = 94. */
  CHECK(p_dll_sql_GetRecord(query, NULL, 1, 2, &fetched, &bytes, error, sizeof error) == 0, "record size call");
  CHECK(bytes == 8 + 2 * (8 + size), "bytes %d", bytes);
  /* The 0xEE fill makes any byte the call leaves unwritten show up in the comparisons. */
  memset(buffer, 0xEE, sizeof buffer);
  CHECK(p_dll_sql_GetRecord(query, buffer, 1, 2, &fetched, &bytes, error, sizeof error) == 0, "records");
  CHECK(fetched == 2, "fetched %d", fetched);
  const uint8_t abc[] = {
      '0', '0', '0', '0', '0', '0', '0', '1',                   /* row number */
      1, 'A', 'B', 'C', 0, ' ', ' ', ' ', ' ', ' ', ' ', ' ',   /* CODE: text, zero, blank filler: 11 bytes */
      1, 0xFF, 0xFF,                                            /* FLAG true */
      1, 0x08, 0x24, 0x0B, 0x00,                                /* SOLD 2000-01-01: day 730120 */
      1, 7, 0, 0, 0,                                            /* QTY */
      1, 0, 0, 0, 0, 0, 0, 0x04, 0x40,                          /* PRICE 2.5 */
      1};                                                       /* NOTE: its flag only */
  CHECK(memcmp(buffer, "00000002", 8) == 0, "count field");
  CHECK(memcmp(buffer + 8, abc, sizeof abc) == 0, "row ABC");
  /* XYZ follows the count (8 bytes) and ABC's row number and record (8 + size). */
  const uint8_t* xyz = buffer + 8 + 8 + size;
  CHECK(memcmp(xyz, "00000002", 8) == 0, "row number 2");
  /* FLAG sits after the row number (8) and CODE's 12 bytes: its flag 1, then two zero bytes for
     false. */
  CHECK(xyz[8 + 12] == 1 && xyz[8 + 13] == 0 && xyz[8 + 14] == 0, "FLAG false");
  int32_t qty = 0;
  /* QTY's four value bytes come after the row number 8, CODE 12, FLAG 3, SOLD 5 and QTY's own flag
     byte. */
  memcpy(&qty, xyz + 8 + 12 + 3 + 5 + 1, 4);
  CHECK(qty == -3, "QTY %d", qty);
  length = -1;
  /* With a NULL buffer, ReadBlobData reports only the length; XYZ's empty memo gives 0. */
  CHECK(p_dll_sql_ReadBlobData(query, NULL, 2, 6, &length, error, sizeof error) == 0 && length == 0, "empty memo %d", length);

  /* Runs from later rows; none past the end; a count of 0 gives only the count. */
  CHECK(p_dll_sql_GetRecord(query, buffer, 200, 5, &fetched, &bytes, error, sizeof error) == 0 && fetched == 2 &&
            memcmp(buffer, "00000002", 8) == 0 && memcmp(buffer + 8, "000000C8", 8) == 0,
        "rows 200 to 201: fetched %d", fetched);
  /* Asking five rows from 200 returns only rows 200 and 201. Row 300 lies past all 201 rows, so
     only the 8-byte count comes back, with 0 fetched. */
  CHECK(p_dll_sql_GetRecord(query, buffer, 300, 5, &fetched, &bytes, error, sizeof error) == 0 && fetched == 0 && bytes == 8,
        "past the end");
  CHECK(p_dll_sql_GetRecord(query, buffer, 1, 0, &fetched, &bytes, error, sizeof error) == 0 && fetched == 0 && bytes == 8 &&
            memcmp(buffer, "00000000", 8) == 0,
        "count 0");

  /* The blob of row 1, column 6: its size, then its bytes; a short buffer gets a part. */
  length = 0;
  /* The memo written for ABC is 10 bytes long. */
  CHECK(p_dll_sql_ReadBlobData(query, NULL, 1, 6, &length, error, sizeof error) == 0 && length == 10, "blob size %d", length);
  char blob[32];
  /* On entry length is the capacity of blob; on return it is the number of bytes written. */
  length = sizeof blob;
  memset(blob, 0, sizeof blob);
  p_dll_sql_ReadBlobData(query, blob, 1, 6, &length, error, sizeof error);
  CHECK(memcmp(blob, "note\x01" "bytes", 10) == 0, "blob bytes");
  /* A capacity of 4 gets the first four bytes and a length of 4, and blob[4] stays zero. */
  length = 4;
  memset(blob, 0, sizeof blob);
  p_dll_sql_ReadBlobData(query, blob, 1, 6, &length, error, sizeof error);
  CHECK(memcmp(blob, "note", 4) == 0 && blob[4] == 0 && length == 4, "short blob buffer");

  /* A closed query has no rows. */
  CHECK(p_dll_sql_CloseSQL(query, error, sizeof error) == 0, "close");
  /* After CloseSQL the handle is still prepared, but it yields no rows and a RecCount of 0. */
  CHECK(p_dll_sql_GetRecord(query, buffer, 1, 3, &fetched, &bytes, error, sizeof error) == 0 && fetched == 0, "closed");
  int32_t count = -1;
  CHECK(p_dll_sql_RecCount(query, &count, error, sizeof error) == 0 && count == 0, "closed count %d", count);
  unprepare(query);
  /* After unprepare the handle names nothing: a query that never ends, with
   * rows numbered 0 and no field bytes. */
  memset(buffer, 0xEE, sizeof buffer);
  /* Three rows of zero row numbers fill exactly 8 + 3 × 8 = 32 bytes, and byte 32 keeps its 0xEE
     fill. */
  CHECK(p_dll_sql_GetRecord(query, buffer, 1, 3, &fetched, &bytes, error, sizeof error) == 0 && fetched == 3 &&
            bytes == 8 + 3 * 8 && memcmp(buffer, "00000003000000000000000000000000", 32) == 0 && buffer[32] == 0xEE,
        "unprepared handle: fetched %d bytes %d", fetched, bytes);
  CHECK(p_dll_sql_GetRecord(query, NULL, 1, 5, &fetched, &bytes, error, sizeof error) == 0 && bytes == 8 + 5 * 8,
        "unprepared handle, size call: bytes %d", bytes);
  /* Unpreparing the same handle a second time still returns 0. */
  CHECK(p_dll_sql_UnPrepareSQL(query, error, sizeof error) == 0, "second unprepare");
}

/* An empty or missing database folder makes Prepare return 1 with a fixed text. An error buffer of
   8 bytes gets the first 7 characters and the terminator. */
static void testPrepareFailures(void) {
  char error[512];
  int32_t query = -1;
  CHECK(p_dll_sql_Prepare(&query, 2, "", 0, "", "", 0, -1, 64, NULL, NULL, 0, 0, 1, error, sizeof error) == 1 &&
            strcmp(error, "VantorSQL Error. No such DataBaseName: ") == 0,
        "empty name: %s", error);
  CHECK(p_dll_sql_Prepare(&query, 2, "", 0, "/no/such/folder", "", 0, -1, 64, NULL, NULL, 0, 0, 1, error, sizeof error) == 1 &&
            strcmp(error, "VantorSQL Error. No such DataBaseName: /no/such/folder/") == 0,
        "missing folder: %s", error);
  char tiny[8];
  CHECK(p_dll_sql_Prepare(&query, 2, "", 0, "", "", 0, -1, 64, NULL, NULL, 0, 0, 1, tiny, sizeof tiny) == 1 &&
            strcmp(tiny, "VantorS") == 0,
        "cut error text");
}

/* Input is the QTY to select and the number of rounds; ok starts at 1 and is cleared by any failed
   round. */
struct Worker {
  int32_t code;  /* the QTY this thread selects */
  int rounds;
  int ok;
};

/* Each thread prepares its own handle and repeats the open and one-row fetch. With SELECT CODE,
   QTY, QTY's value lies past the count 8, row number 8, CODE 12 and QTY's flag byte 1. */
static void* work(void* argument) {
  struct Worker* w = (struct Worker*)argument;
  int32_t query = prepare();
  char sql[128], error[1024];
  snprintf(sql, sizeof sql, "SELECT CODE, QTY FROM item WHERE QTY = %d", w->code);
  w->ok = 1;
  for (int i = 0; i < w->rounds; ++i) {
    int32_t records = 0, fields = 0, size = 0, fetched = 0, bytes = 0;
    /* QTY 10 and QTY 150 each match exactly one row, R010 and R150, since ABC has 7 and XYZ has
       −3. */
    if (p_dll_sql_OpenSQL(query, sql, &records, &fields, &size, error, sizeof error) != 0 || records != 1) w->ok = 0;
    uint8_t buffer[256];
    if (p_dll_sql_GetRecord(query, buffer, 1, 1, &fetched, &bytes, error, sizeof error) != 0 || fetched != 1) w->ok = 0;
    int32_t qty = 0;
    memcpy(&qty, buffer + 8 + 8 + 12 + 1, 4);
    if (qty != w->code) w->ok = 0;
  }
  unprepare(query);
  return NULL;
}

/* Two threads run their rounds at the same time on separate handles, each expecting only its own
   row. */
static void testTwoThreads(void) {
  struct Worker a = {10, 40, 0}, b = {150, 40, 0};
  pthread_t ta, tb;
  pthread_create(&ta, NULL, work, &a);
  pthread_create(&tb, NULL, work, &b);
  pthread_join(ta, NULL);
  pthread_join(tb, NULL);
  CHECK(a.ok && b.ok, "two threads: %d %d", a.ok, b.ok);
}

/* A program that ends with a query still prepared and its table open, never
 * unpreparing it nor unloading the library: it must end as it returns. */
static int exitPrepared(void) {
  /* QTY > 100 matches R101 to R199, 99 rows. The folder is then removed while the query stays
     open, and main returns without unpreparing or dlclose. */
  int32_t query = prepare();
  char error[1024], command[512];
  int32_t records = 0, fields = 0, size = 0;
  CHECK(p_dll_sql_OpenSQL(query, "SELECT CODE, NOTE FROM item WHERE QTY > 100", &records, &fields, &size, error,
                          sizeof error) == 0 && records == 99,
        "open: %s", error);
  snprintf(command, sizeof command, "rm -rf '%s'", folder);
  if (system(command) != 0) fprintf(stderr, "could not remove %s\n", folder);
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s libmxesql7.so\n", argv[0]);
    return 2;
  }
  /* RTLD_NOW resolves every symbol at load, so a library with an unresolvable dependency fails
     here rather than at a later call. */
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
/* LOOKUP returns 1 from main as soon as one export cannot be found. */
#define LOOKUP(name)                                                \
  p_##name = (name##_fn)dlsym(library, #name);                      \
  if (p_##name == NULL) {                                           \
    fprintf(stderr, "missing %s\n", #name);                         \
    return 1;                                                       \
  }
  LOOKUP(dll_sql_RecCount)
  LOOKUP(dll_sql_ReadBlobData)
  LOOKUP(dll_sql_UnPrepareSQL)
  LOOKUP(dll_sql_CloseSQL)
  LOOKUP(dll_sql_ExecSQL)
  LOOKUP(dll_sql_OpenSQL)
  LOOKUP(dll_sql_Prepare)
  LOOKUP(dll_sql_GetRecord)
  LOOKUP(dll_sql_GetStructure)
  snprintf(folder, sizeof folder, "/tmp/mxesql-c-XXXXXX");
  /* mkdtemp replaces the XXXXXX in place. If it or the fixture fails, main returns before any test
     runs. */
  if (mkdtemp(folder) == NULL || !writeFixture()) {
    fprintf(stderr, "fixture could not be written\n");
    return 1;
  }
  if (argc > 2 && strcmp(argv[2], "--exit-prepared") == 0) return exitPrepared();
  testFormats();
  testPrepareFailures();
  testTwoThreads();
  char command[512];
  snprintf(command, sizeof command, "rm -rf '%s'", folder);
  if (system(command) != 0) fprintf(stderr, "could not remove %s\n", folder);
  /* dlclose comes only after both worker threads have been joined and the folder removed. */
  dlclose(library);
  if (failures != 0) fprintf(stderr, "%d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
