/* A C program that uses libmxex7.so as an outside program does: it loads
 * the library with dlopen from the path it is given, binds every export of
 * mxex7.h with dlsym, works on a table and prints what it saw, one
 * "key=value" line each.
 *
 * Usage: flat_client <library> edit <table>     (reads, seeks, writes, appends, deletes)
 *        flat_client <library> sql <folder>     (SQL on the people table of the folder)
 *        flat_client <library> counts <folder>  (computed columns and a subquery's rows)
 *        flat_client <library> server <table> <port>
 *                     (a connection and a work area on a server that serves the table's folder
 *                      as database DEMO to user ANNA with password secret)
 *        flat_client <library> missing <table>  (a library whose engine is missing) */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mxex7.h"

/* One function pointer per export, each typed with the _fn type mxex7.h declares for that name. */
struct Flat {
#define FLAT_FIELD(result, name, params) name##_fn name;
  MXEX7_EXPORTS(FLAT_FIELD)
#undef FLAT_FIELD
};

/* Registered with no function, so the library writes each failure's code and text here and the
   modes print it after a failing call. */
static KR_ERRORINFO failure;

/* printf's %s must not get null, so a null text prints as "(null)". */
static const char* text(const char* value) { return value != NULL ? value : "(null)"; }

static int bindExports(struct Flat* flat, void* library) {
#define FLAT_BIND(result, name, params)            \
  *(void**)(&flat->name) = dlsym(library, #name); \
  if (flat->name == NULL) {                       \
    printf("missing export=%s\n", #name);         \
    return 0;                                     \
  }
  /* Each dlsym result is stored through a void pointer because C has no conversion from the object
     pointer dlsym returns to a function pointer; binding stops at the first missing export and
     prints its name. */
  MXEX7_EXPORTS(FLAT_BIND)
#undef FLAT_BIND
  return 1;
}

static void printRows(const struct Flat* f) {
  /* From the first record, one line per record until end of file. */
  f->kr_GoTop();
  while (!f->kr_Eof()) {
    printf("row=%s|%d|%d|%s\n", text(f->kr_GetTrimString("NAME")), (int)f->kr_GetLong("AGE"),
           (int)f->kr_GetLogical("ACTIVE"), text(f->kr_GetMemo("NOTES", 0)));
    f->kr_Skip(1);
  }
}

static int edit(const struct Flat* f, const char* table) {
  /* Exclusive: the program makes a tag. */
  int16_t area = f->kr_Use(table, "PEOPLE", 2, 2);
  printf("opened=%d\n", area > 0);
  /* A zero or negative area means the open failed. */
  if (area <= 0) {
    printf("error=%s\n", text(failure.text));
    return 1;
  }
  printf("field.NOTES=%d\n", (int)f->kr_FieldNum("notes"));
  printf("type.NOTES=%s\n", text(f->kr_FieldType("notes")));
  printRows(f);

  /* A tag on UPPER(NAME), so the upper-case seeks below find mixed-case names. */
  printf("tag=%d\n", f->kr_IndexTag("", "NAME", "UPPER(NAME)", 0, 0, "") > 0);
  printf("seek=%d\n", (int)f->kr_Seek("CLARA"));
  printf("found=%s\n", text(f->kr_GetTrimString("NAME")));
  /* Edit comes before the puts and Post after them, so the changes are written. */
  f->kr_Edit();
  f->kr_PutString("NAME", "Zora");
  f->kr_PutLong("AGE", 28);
  f->kr_PutMemo("NOTES", "neu geschrieben");
  f->kr_Post();

  /* AppendBlank adds an empty record that the following puts fill. */
  f->kr_AppendBlank();
  f->kr_PutString("NAME", "Dieter");
  f->kr_PutLong("AGE", 45);
  f->kr_PutLogical("ACTIVE", 1);
  f->kr_PutMemo("NOTES", "Dieters Notiz");
  f->kr_Post();

  printf("seek.bernd=%d\n", (int)f->kr_Seek("BERND"));
  f->kr_Edit();
  f->kr_Delete();
  f->kr_Post();
  /* Printed after Post to show whether the deletion held. */
  printf("deleted=%d\n", (int)f->kr_Deleted());
  printf("count=%d\n", (int)f->kr_RecCount());
  /* Prints 0 when the appended record's name is not found. */
  printf("recno.dieter=%d\n", f->kr_Seek("DIETER") ? (int)f->kr_RecNo() : 0);

  /* A missing field still gives a result and sets failure; both are printed. */
  printf("missing.field=[%s]\n", text(f->kr_GetString("NOSUCH")));
  printf("missing.field.error=%d %s\n", (int)failure.code, text(failure.text));
  printf("bad.select=%d\n", (int)f->kr_Select(99));
  printf("bad.select.error=%s\n", text(failure.text));
  f->kr_Close();
  /* After Close these show what a call without a current work area returns and the text it leaves. */
  printf("closed.recno=%d\n", (int)f->kr_RecNo());
  printf("closed.error=%s\n", text(failure.text));
  printf("closed.eof=%d\n", (int)f->kr_Eof());
  return 0;
}

/* A text of the query's current row, `size` bytes as the library pads it. */
static void printField(const struct Flat* f, int32_t query, int32_t field, int32_t size) {
  /* Callers pass sizes 8 and 5, both within these 64 bytes. */
  char buffer[64];
  const int32_t copied = f->kr_sql_GetString(query, field, buffer, size);
  /* Printed by the returned length, not by a terminator. */
  printf("%.*s", (int)copied, buffer);
}

static int sql(const struct Flat* f, const char* folder) {
  const int32_t query = f->kr_sql_InitQuery();
  f->kr_sql_SetDatabaseName(query, folder);
  f->kr_sql_SetFetchCount(query, 2);
  f->kr_sql_SetSQL(query, "SELECT * FROM people");
  /* "unset" shows whether Open wrote the error pointer at all. */
  const char* error = "unset";
  printf("opened=%d\n", f->kr_sql_Open(query, &error) > 0);
  printf("open.error=%s\n", text(error));
  printf("fields=%d\n", (int)f->kr_sql_FieldCount(query));
  for (int32_t i = 1; i <= f->kr_sql_FieldCount(query); ++i) {
    char name[12];
    /* sizeof name caps the copy at 12 bytes, and the name is printed by the returned length. */
    const int32_t length = f->kr_sql_FieldName(query, i, name, sizeof name);
    printf("field=%.*s|%s|%d\n", (int)length, name, text(f->kr_sql_FieldType(query, i)), (int)f->kr_sql_FieldWidth(query, i));
  }
  printf("count=%d\n", (int)f->kr_sql_RecCount(query));
  for (f->kr_sql_First(query); !f->kr_sql_Eof(query); f->kr_sql_Next(query)) {
    char memo[64] = {0};
    const int32_t memoLength = f->kr_sql_GetBlobLength(query, 4);
    /* One byte fewer than the zeroed buffer is offered, so the text stays terminated; a copy
       shorter than the blob's length prints "(cut)". */
    const int32_t copied = f->kr_sql_GetMemo(query, 4, memo, sizeof memo - 1);
    printf("row=%d|", (int)f->kr_sql_GetRecNo(query));
    printField(f, query, 1, 8);
    printf("|%g|%d|%d|%d:%s\n", f->kr_sql_GetDouble(query, 2), (int)f->kr_sql_GetBoolean(query, 3),
           (int)f->kr_sql_GetInteger(query, 2), (int)memoLength, copied == memoLength ? memo : "(cut)");
  }
  f->kr_sql_Close(query);
  char one[1];
  /* A one-byte buffer after Close shows what a closed query returns and what failure it leaves. */
  printf("closed.string=%d\n", (int)f->kr_sql_GetString(query, 1, one, sizeof one));
  printf("closed.error=%s\n", text(failure.text));

  /* A misspelt statement, so Open fails and fills error. */
  f->kr_sql_SetSQL(query, "SELEC nothing");
  printf("bad.sql=%d\n", (int)f->kr_sql_Open(query, &error));
  printf("bad.sql.error=%s\n", text(error));
  f->kr_sql_SetSQL(query, "PACK TABLE people");
  /* The parameter is set before ExecSQL, which prints its result and error text. */
  f->kr_sql_SetParamInteger(query, "AGE", 35);
  printf("exec=%d\n", (int)f->kr_sql_ExecSQL(query, &error));
  printf("exec.error=%s\n", text(error));
  f->kr_sql_UnInitQuery(query);
  /* The handle is freed; FieldCount on it shows the unknown-handle failure. */
  printf("bad.handle=%d\n", (int)f->kr_sql_FieldCount(query));
  printf("bad.handle.error=%s\n", text(failure.text));
  return 0;
}

static int server(const struct Flat* f, const char* table, const char* portText) {
  const int32_t port = atoi(portText);
  /* The tag the server's seek uses, made here before the server opens the table. */
  if (f->kr_Use(table, "LOCAL", 2, 2) > 0) {
    f->kr_IndexTag("", "NAME", "UPPER(NAME)", 0, 0, "");
    f->kr_Close();
  }
  const int32_t connection = f->kr_con_InitConn();
  printf("connection=%d\n", (int)connection);
  f->kr_con_SetPort(connection, port);
  f->kr_con_SetUser(connection, "anna");
  /* The wrong password first, so the refused activation and its text are printed. */
  f->kr_con_SetPassword(connection, "wrong");
  f->kr_con_SetActive(connection, 1);
  printf("refused.active=%d\n", (int)f->kr_con_GetActive(connection));
  printf("refused.error=%s\n", text(failure.text));
  f->kr_con_SetPassword(connection, "secret");
  f->kr_con_SetActive(connection, 1);
  printf("active=%d user=%s\n", (int)f->kr_con_GetActive(connection), text(f->kr_con_GetUser(connection)));
  /* The connection is switched off and freed before the work area opens make their own. */
  f->kr_con_SetActive(connection, 0);
  f->kr_con_UnInitConn(connection);

  /* The stand-in serves one connection at a time: the refused one first. */
  printf("refused.area=%d\n", (int)f->kr_UseVB("DEMO", "people.dbf", 0, 2, "127.0.0.1", "ANNA", "wrong", port, 1));
  printf("refused.area.error=%s\n", text(failure.text));
  /* The same open with the right password. */
  const int16_t area = f->kr_UseVB("DEMO", "people.dbf", 0, 2, "127.0.0.1", "ANNA", "secret", port, 1);
  printf("opened=%d connected=%d\n", area > 0, (int)f->kr_Connected());
  if (area <= 0) {
    printf("error=%s\n", text(failure.text));
    return 1;
  }
  printf("type.NAME=%s count=%d\n", text(f->kr_FieldType("name")), (int)f->kr_RecCount());
  printRows(f);
  /* Selects the tag made locally above, so the seek runs in name order. */
  printf("order=%d\n", f->kr_OrdSetFocus("NAME") > 0);
  printf("seek=%d\n", (int)f->kr_Seek("BERND"));
  f->kr_Edit();
  f->kr_PutString("NAME", "Berta");
  f->kr_PutLong("AGE", 52);
  f->kr_Post();
  printf("changed=%s|%d\n", text(f->kr_GetTrimString("NAME")), (int)f->kr_GetLong("AGE"));
  f->kr_Close();
  printf("closed.eof=%d\n", (int)f->kr_Eof());
  return 0;
}

static int missingEngine(const struct Flat* f, const char* table) {
  /* Every call here runs against a library without its engine and prints what each returns. */
  printf("area=%d\n", (int)f->kr_Use(table, "PEOPLE", 0, 2));
  printf("error=%s\n", text(failure.text));
  printf("eof=%d\n", (int)f->kr_Eof());
  printf("string=[%s]\n", text(f->kr_GetString("NAME")));
  printf("version=%s\n", text(f->kr_Version()));
  const int32_t query = f->kr_sql_InitQuery();
  f->kr_sql_SetSQL(query, "SELECT * FROM people");
  const char* error = NULL;
  printf("sql=%d\n", (int)f->kr_sql_Open(query, &error));
  printf("sql.error=%s\n", text(error));
  return 0;
}

/* Statements whose columns the SQL engine computes or takes from a
 * subquery's rows: their types and the values of every row. */
static int counts(const struct Flat* f, const char* folder) {
  const char* statements[] = {"SELECT COUNT(*) AS N, MAX(AGE) AS M FROM people",
                              "SELECT X.NAME, X.AGE FROM (SELECT NAME, AGE FROM people WHERE AGE > 30) X"};
  const int32_t query = f->kr_sql_InitQuery();
  f->kr_sql_SetDatabaseName(query, folder);
  for (size_t s = 0; s < sizeof statements / sizeof statements[0]; ++s) {
    const char* error = "unset";
    f->kr_sql_SetSQL(query, statements[s]);
    /* Open counts as success only for a positive result. */
    const int opened = f->kr_sql_Open(query, &error) > 0;
    printf("opened=%d\n", opened);
    if (!opened) printf("error=%s\n", text(error));
    for (int32_t i = 1; i <= f->kr_sql_FieldCount(query); ++i) printf("type=%s\n", text(f->kr_sql_FieldType(query, i)));
    for (f->kr_sql_First(query); !f->kr_sql_Eof(query); f->kr_sql_Next(query)) {
      printf("row=");
      /* text() guards the null case before strcmp; a character column 1 is printed as 5 bytes, any
         other as an integer. */
      if (strcmp(text(f->kr_sql_FieldType(query, 1)), "C") == 0) printField(f, query, 1, 5);
      else printf("%d", (int)f->kr_sql_GetInteger(query, 1));
      printf("|%d\n", (int)f->kr_sql_GetInteger(query, 2));
    }
    f->kr_sql_Close(query);
  }
  f->kr_sql_UnInitQuery(query);
  return 0;
}

int main(int argc, char** argv) {
  /* Three arguments after the program name, or four for server. */
  if (argc != 4 && !(argc == 5 && strcmp(argv[2], "server") == 0)) {
    fprintf(stderr, "usage: flat_client <library> edit|sql|counts|server|missing <table, folder or port>\n");
    return 2;
  }
  /* RTLD_NOW resolves every symbol at load, so an unresolved one fails here; RTLD_LOCAL keeps the
     library's symbols from serving libraries loaded later. */
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    printf("dlopen=%s\n", dlerror());
    return 1;
  }
  struct Flat flat;
  if (!bindExports(&flat, library)) return 1;
  /* Registered before any mode runs, so every failure is captured. */
  flat.kr_SetErrorFunc(NULL, &failure);

  /* Stays 2 when the mode matches none of those below. */
  int status = 2;
  if (strcmp(argv[2], "edit") == 0) status = edit(&flat, argv[3]);
  if (strcmp(argv[2], "sql") == 0) status = sql(&flat, argv[3]);
  if (strcmp(argv[2], "counts") == 0) status = counts(&flat, argv[3]);
  if (strcmp(argv[2], "server") == 0) status = server(&flat, argv[3], argv[4]);
  if (strcmp(argv[2], "missing") == 0) status = missingEngine(&flat, argv[3]);
  /* Flushed before dlclose so every printed line is out while the library is still loaded. */
  fflush(stdout);
  dlclose(library);
  return status;
}
