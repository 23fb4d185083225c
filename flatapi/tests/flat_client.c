/* A C program that uses libmxex7.so as an outside program does: it loads
 * the library with dlopen from the path it is given, binds every export of
 * mxex7.h with dlsym, works on a table and prints what it saw, one
 * "key=value" line each.
 *
 * Usage: flat_client <library> edit <table>     (reads, seeks, writes, appends, deletes)
 *        flat_client <library> missing <table>  (a library whose engine is missing) */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "mxex7.h"

struct Flat {
#define FLAT_FIELD(result, name, params) name##_fn name;
  MXEX7_EXPORTS(FLAT_FIELD)
#undef FLAT_FIELD
};

static KR_ERRORINFO failure;

static const char* text(const char* value) { return value != NULL ? value : "(null)"; }

static int bindExports(struct Flat* flat, void* library) {
#define FLAT_BIND(result, name, params)            \
  *(void**)(&flat->name) = dlsym(library, #name); \
  if (flat->name == NULL) {                       \
    printf("missing export=%s\n", #name);         \
    return 0;                                     \
  }
  MXEX7_EXPORTS(FLAT_BIND)
#undef FLAT_BIND
  return 1;
}

static void printRows(const struct Flat* f) {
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
  if (area <= 0) {
    printf("error=%s\n", text(failure.text));
    return 1;
  }
  printf("field.NOTES=%d\n", (int)f->kr_FieldNum("notes"));
  printf("type.NOTES=%s\n", text(f->kr_FieldType("notes")));
  printRows(f);

  printf("tag=%d\n", f->kr_IndexTag("", "NAME", "UPPER(NAME)", 0, 0, "") > 0);
  printf("seek=%d\n", (int)f->kr_Seek("CLARA"));
  printf("found=%s\n", text(f->kr_GetTrimString("NAME")));
  f->kr_Edit();
  f->kr_PutString("NAME", "Zora");
  f->kr_PutLong("AGE", 28);
  f->kr_PutMemo("NOTES", "neu geschrieben");
  f->kr_Post();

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
  printf("deleted=%d\n", (int)f->kr_Deleted());
  printf("count=%d\n", (int)f->kr_RecCount());
  printf("recno.dieter=%d\n", f->kr_Seek("DIETER") ? (int)f->kr_RecNo() : 0);

  printf("missing.field=[%s]\n", text(f->kr_GetString("NOSUCH")));
  printf("missing.field.error=%d %s\n", (int)failure.code, text(failure.text));
  printf("bad.select=%d\n", (int)f->kr_Select(99));
  printf("bad.select.error=%s\n", text(failure.text));
  f->kr_Close();
  printf("closed.recno=%d\n", (int)f->kr_RecNo());
  printf("closed.error=%s\n", text(failure.text));
  printf("closed.eof=%d\n", (int)f->kr_Eof());
  return 0;
}

static int missingEngine(const struct Flat* f, const char* table) {
  printf("area=%d\n", (int)f->kr_Use(table, "PEOPLE", 0, 2));
  printf("error=%s\n", text(failure.text));
  printf("eof=%d\n", (int)f->kr_Eof());
  printf("string=[%s]\n", text(f->kr_GetString("NAME")));
  printf("version=%s\n", text(f->kr_Version()));
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: flat_client <library> edit|missing <table>\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    printf("dlopen=%s\n", dlerror());
    return 1;
  }
  struct Flat flat;
  if (!bindExports(&flat, library)) return 1;
  flat.kr_SetErrorFunc(NULL, &failure);

  int status = 2;
  if (strcmp(argv[2], "edit") == 0) status = edit(&flat, argv[3]);
  if (strcmp(argv[2], "missing") == 0) status = missingEngine(&flat, argv[3]);
  fflush(stdout);
  dlclose(library);
  return status;
}
