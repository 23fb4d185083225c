/* The flat interface libmxex7.so: plain C functions over work areas (tables
 * opened through the core engine), server connections and SQL queries, for
 * programs that cannot use the engine's components. Its exports are exactly
 * the functions of MXEX7_EXPORTS below; the library's version script is made
 * from the same list.
 *
 * Conventions:
 * - Texts are zero-terminated cp1252 bytes in both directions. A returned
 *   text stays valid at least until the next call into the library; copy
 *   what you keep. Texts the library keeps in an object (alias, table and
 *   database name, field type, connection and query properties) stay valid
 *   until that object changes or is freed.
 * - Integer arguments take a 32-bit slot; where the engine takes a 16-bit
 *   value (work-area and order numbers, table types, open modes, lengths)
 *   only the low 16 bits count. Pointers and window handles are pointer-wide.
 * - Truth arguments: any non-zero value is true. Truth results: -1 true, 0 false.
 * - Work areas are named by their 16-bit number (0: none), which no two open
 *   work areas share: it is the engine's or the server's own number unless
 *   another open work area has that one already. Connections and queries are
 *   named by a positive 32-bit handle counted from 1.
 * - One current work area for the whole process: kr_Use and kr_Select choose
 *   it, and every work-area function acts on it. The library takes no lock;
 *   call it from one thread at a time.
 *
 * Failures: no function lets a failure escape and none shows a message. A
 * failing call returns its neutral result (0, 0.0, false, a null pointer or
 * nothing; the exceptions are noted below) and keeps a text that says what
 * went wrong, the engine's own message for an engine error. Hand the library
 * a KR_ERRORINFO with kr_SetErrorFunc to read it: after every failure that
 * record holds the code and the text, and the function given with it, if
 * any, is called with the record. The library sets the engine's error level
 * to 0 when it is loaded; kr_ErrorLevel(1) lets the engine show its errors
 * through the host's message hook as well. */
#ifndef MXEX7_H
#define MXEX7_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MXEX7_API __attribute__((visibility("default")))

/* The code of a failure of the library itself (unknown handle, no open work
 * area, a missing library, an operation refused on an open table ...);
 * engine errors carry the engine's error number. */
#define KR_ERROR_LIBRARY (-1)

/* What a failure leaves in the caller's record. `text` is the full message,
 * `detail` the particular file, field or system text when there is one (it is
 * already part of `text`); both belong to the library and stay valid until
 * the next failure. `area` is the work area current when it happened. */
typedef struct KR_ERRORINFO {
  int32_t code;
  int32_t area;
  const char* text;
  const char* detail;
} KR_ERRORINFO;

/* Called once per failure with the caller's record (or the library's own
 * when none was given), filled. Its result matters only while the engine
 * waits for a busy lock (code 8200, reported before each new attempt and not
 * kept as a failure): non-zero ends the wait and the operation fails. */
typedef int32_t (*KR_ERRORFUNC)(KR_ERRORINFO* info);

/* Progress of long engine operations, 0 to 100. */
typedef int32_t (*KR_GAUGEFUNC)(int32_t percent);

/* Value codes of kr_Replace. */
enum {
  KR_REPLACE_SHORT = 1,         /* int16_t */
  KR_REPLACE_LONG = 2,          /* int32_t */
  KR_REPLACE_DOUBLE = 8,        /* double */
  KR_REPLACE_LOGICAL = 128,     /* int16_t, non-zero true */
  KR_REPLACE_STRING = 1024,     /* text */
  KR_REPLACE_DATE_STRING = 1056, /* date text in the date picture */
  KR_REPLACE_MEMO = 3072        /* memo text */
};

/* The exports: MXEX7_EXPORT(result, name, params). */
#define MXEX7_EXPORTS(MXEX7_EXPORT) \
  /* ---- Work areas: open, select, close ---- */ \
  /* Opens a table (local access): its work area, made current; the area of \
     `alias` when that alias (compared exactly) is open already; 0 or below when \
     the open failed, and the work area current before stays current. */ \
  MXEX7_EXPORT(int16_t, kr_Use, (const char* fileName, const char* alias, int32_t openMode, int32_t tableType)) \
  /* Opens through a connection to `host` (accessMethod 1) or locally (0). On \
     a server `fileName` names the database and `alias` the table; opens that \
     give the same host, port, user and password share one connection. */ \
  MXEX7_EXPORT(int16_t, kr_UseVB, (const char* fileName, const char* alias, int32_t openMode, int32_t tableType, \
      const char* host, const char* user, const char* password, int32_t port, int32_t accessMethod)) \
  MXEX7_EXPORT(int16_t, kr_UseDotNet, (const char* fileName, const char* alias, int32_t openMode, int32_t tableType, \
      const char* host, const char* user, const char* password, int32_t port, int32_t accessMethod)) \
  /* Makes an open work area current: the one current before, 0 when none has \
     this number (nothing changes then). */ \
  MXEX7_EXPORT(int16_t, kr_Select, (int32_t area)) \
  /* The work area of an open alias (compared exactly), 0 when none. */ \
  MXEX7_EXPORT(int16_t, kr_WorkArea, (const char* alias)) \
  /* The alias of a work area, a null pointer when none has this number. */ \
  MXEX7_EXPORT(const char*, kr_Alias, (int32_t area)) \
  /* Closes the current work area; none is current afterwards. The work \
     area is freed even when its server fails the close (that failure is \
     reported). */ \
  MXEX7_EXPORT(void, kr_Close, (void)) \
  /* Closes and frees every work area, also past one whose close fails; \
     returns 1, or 0 when a close failed (the first failure is reported). */ \
  MXEX7_EXPORT(int32_t, kr_CloseAll, (void)) \
  \
  /* ---- Engine operations on the current work area (local: the core \
     engine's zr_ function of the same name; server: the connection's request) ---- */ \
  /* The record count afterwards (server); the new record's number (local). */ \
  MXEX7_EXPORT(int32_t, kr_Append, (void)) \
  MXEX7_EXPORT(int32_t, kr_AppendBlank, (void)) \
  MXEX7_EXPORT(int32_t, kr_AppendFrom, (const char* fileName, int32_t sourceType, const char* scope)) \
  MXEX7_EXPORT(const char*, kr_BaseDate, (void)) \
  MXEX7_EXPORT(const char*, kr_BaseName, (void)) \
  MXEX7_EXPORT(int32_t, kr_BlobToFile, (const char* field, const char* fileName)) \
  MXEX7_EXPORT(int32_t, kr_Bof, (void)) \
  MXEX7_EXPORT(void, kr_CloseIndexes, (void)) \
  MXEX7_EXPORT(void, kr_Commit, (void)) \
  MXEX7_EXPORT(int32_t, kr_CommitLevel, (int32_t level)) \
  MXEX7_EXPORT(int32_t, kr_Count, (void)) \
  MXEX7_EXPORT(int32_t, kr_CopyFile, (const char* targetFile)) \
  MXEX7_EXPORT(int32_t, kr_CopyFileText, (const char* textFile, int32_t fileType)) \
  MXEX7_EXPORT(int32_t, kr_CopyStructure, (const char* fileName, const char* alias)) \
  MXEX7_EXPORT(int32_t, kr_CopyStructureExtended, (const char* fileName)) \
  MXEX7_EXPORT(int32_t, kr_CreateExec, (void)) \
  MXEX7_EXPORT(void, kr_CreateField, (const char* name, const char* type, int32_t length, int32_t decimals)) \
  MXEX7_EXPORT(int32_t, kr_CreateFrom, (const char* fileName, const char* alias, const char* structureFile, \
      int32_t tableType)) \
  MXEX7_EXPORT(int32_t, kr_DbfDecrypt, (void)) \
  MXEX7_EXPORT(int32_t, kr_DbfEncrypt, (void)) \
  MXEX7_EXPORT(const char*, kr_DBFilter, (void)) \
  /* Fills `list` with the locked record numbers: it must hold kr_LockCount() cells. \
     On a server's work area more locks than kr_LockCount last told fail. */ \
  MXEX7_EXPORT(void, kr_DBRlockList, (int32_t* list)) \
  /* Both code `length` bytes of `buffer` in place and return `buffer`. */ \
  MXEX7_EXPORT(char*, kr_Decrypt, (void* buffer, const char* password, int32_t length)) \
  MXEX7_EXPORT(char*, kr_Encrypt, (void* buffer, const char* password, int32_t length)) \
  MXEX7_EXPORT(void, kr_Delete, (void)) \
  MXEX7_EXPORT(int32_t, kr_Deleted, (void)) \
  MXEX7_EXPORT(const char*, kr_Descend, (const char* key)) \
  MXEX7_EXPORT(int32_t, kr_Empty, (const char* field)) \
  /* -1 (at the end) when no work area is current. */ \
  MXEX7_EXPORT(int32_t, kr_Eof, (void)) \
  MXEX7_EXPORT(int32_t, kr_EvalLogical, (const char* expression)) \
  MXEX7_EXPORT(double, kr_EvalNumeric, (const char* expression)) \
  MXEX7_EXPORT(const char*, kr_EvalString, (const char* expression)) \
  MXEX7_EXPORT(int32_t, kr_EvalTest, (const char* expression)) \
  MXEX7_EXPORT(const char*, kr_FieldName, (int32_t number)) \
  MXEX7_EXPORT(int32_t, kr_Flock, (void)) \
  MXEX7_EXPORT(int32_t, kr_Found, (void)) \
  /* Copies the blob into `buffer`, which must hold kr_GetBlobLength(field) bytes. \
     On a server's work area it copies no more than the length kr_GetBlobLength \
     last told for this field (nothing when it told none): a larger blob fails. */ \
  MXEX7_EXPORT(int32_t, kr_GetBlob, (const char* field, void* buffer)) \
  MXEX7_EXPORT(int32_t, kr_GetBlobLength, (const char* field)) \
  /* The field's stored bytes as text. */ \
  MXEX7_EXPORT(const char*, kr_GetByte, (const char* field)) \
  /* Field reads. A field is named by its name or "ALIAS->NAME"; such an alias, \
     when open in upper case, becomes the current work area. Texts and the date \
     are empty, numbers 0 when no work area is current. */ \
  MXEX7_EXPORT(int32_t, kr_GetDateJulian, (const char* field)) \
  MXEX7_EXPORT(const char*, kr_GetDateString, (const char* field)) \
  MXEX7_EXPORT(double, kr_GetDouble, (const char* field)) \
  MXEX7_EXPORT(int16_t, kr_GetInteger, (const char* field)) \
  MXEX7_EXPORT(int32_t, kr_GetLogical, (const char* field)) \
  MXEX7_EXPORT(int32_t, kr_GetLong, (const char* field)) \
  /* The memo text, word-wrapped at lineWidth when that is given; the library \
     keeps it (do not free it). */ \
  MXEX7_EXPORT(const char*, kr_GetMemo, (const char* field, int32_t lineWidth)) \
  MXEX7_EXPORT(const char*, kr_GetString, (const char* field)) \
  MXEX7_EXPORT(const char*, kr_GetTrimString, (const char* field)) \
  MXEX7_EXPORT(int32_t, kr_GetQueryBit, (int32_t recNo)) \
  /* Copies the record image (deletion mark first) into `buffer`, which must \
     hold kr_RecSize() bytes; on a server's work area a record of another \
     size than kr_RecSize last told fails and copies nothing. */ \
  MXEX7_EXPORT(void, kr_GetRecord, (void* buffer)) \
  MXEX7_EXPORT(const char*, kr_GetScope, (int32_t which)) \
  MXEX7_EXPORT(void, kr_Go, (int32_t recNo)) \
  MXEX7_EXPORT(void, kr_GoBottom, (void)) \
  MXEX7_EXPORT(void, kr_GoTop, (void)) \
  MXEX7_EXPORT(int16_t, kr_Index, (const char* fileName, const char* keyExpression, int32_t options, \
      int32_t descending, const char* condition)) \
  MXEX7_EXPORT(const char*, kr_IndexCondition, (void)) \
  MXEX7_EXPORT(int32_t, kr_IndexFlip, (void)) \
  MXEX7_EXPORT(const char*, kr_IndexKey, (void)) \
  MXEX7_EXPORT(const char*, kr_IndexKeyField, (void)) \
  MXEX7_EXPORT(const char*, kr_IndexName, (int32_t order)) \
  MXEX7_EXPORT(int16_t, kr_IndexType, (void)) \
  MXEX7_EXPORT(int32_t, kr_IsEncrypted, (int32_t which)) \
  MXEX7_EXPORT(int32_t, kr_KeyAdd, (const char* tagName)) \
  MXEX7_EXPORT(const char*, kr_KeyData, (void)) \
  MXEX7_EXPORT(int32_t, kr_KeyDrop, (const char* tagName)) \
  MXEX7_EXPORT(int32_t, kr_Locate, (const char* expression, int32_t direction, int32_t continueSearch)) \
  MXEX7_EXPORT(int32_t, kr_LockCount, (void)) \
  MXEX7_EXPORT(int32_t, kr_Locked, (int32_t recNo)) \
  MXEX7_EXPORT(int16_t, kr_OpenMode, (void)) \
  MXEX7_EXPORT(void, kr_OrderPosSet, (double position)) \
  MXEX7_EXPORT(int32_t, kr_OrderRecNo, (void)) \
  MXEX7_EXPORT(void, kr_Pack, (void)) \
  MXEX7_EXPORT(int32_t, kr_PutBlob, (const char* field, const void* data, int32_t size)) \
  /* Replaces the record with an image of kr_RecSize() bytes; on a server's \
     work area a record of another size than kr_RecSize last told fails and \
     sends nothing. */ \
  MXEX7_EXPORT(void, kr_PutRecord, (const void* record)) \
  MXEX7_EXPORT(int32_t, kr_Query, (const char* expression)) \
  MXEX7_EXPORT(int32_t, kr_QueryRecCount, (void)) \
  MXEX7_EXPORT(int32_t, kr_QuerySetExact, (int32_t exact)) \
  MXEX7_EXPORT(int32_t, kr_QueryTest, (const char* expression)) \
  MXEX7_EXPORT(void, kr_Recall, (void)) \
  MXEX7_EXPORT(int32_t, kr_RecNo, (void)) \
  MXEX7_EXPORT(int32_t, kr_RecSize, (void)) \
  MXEX7_EXPORT(void, kr_Reindex, (void)) \
  /* typeCode: KR_REPLACE_*; value points to the value of that type. */ \
  MXEX7_EXPORT(void, kr_Replace, (const char* field, int32_t typeCode, const void* value)) \
  MXEX7_EXPORT(int32_t, kr_Rlock, (int32_t recNo)) \
  MXEX7_EXPORT(int32_t, kr_RYOFilterActivate, (int32_t filter, int32_t operation)) \
  MXEX7_EXPORT(int16_t, kr_RYOFilterCopy, (void)) \
  MXEX7_EXPORT(int16_t, kr_RYOFilterCreate, (void)) \
  MXEX7_EXPORT(int32_t, kr_RYOFilterDestroy, (int32_t filter)) \
  MXEX7_EXPORT(int32_t, kr_RYOFilterGetBit, (int32_t filter, int32_t recNo)) \
  MXEX7_EXPORT(int32_t, kr_RYOFilterRestore, (const char* fileName)) \
  MXEX7_EXPORT(int32_t, kr_RYOFilterSave, (int32_t filter, const char* fileName)) \
  MXEX7_EXPORT(int32_t, kr_RYOFilterSetBit, (int32_t filter, int32_t recNo, int32_t on)) \
  MXEX7_EXPORT(int32_t, kr_RYOKeyAdd, (const char* tagName, const char* key)) \
  MXEX7_EXPORT(int32_t, kr_RYOKeyDrop, (const char* tagName)) \
  MXEX7_EXPORT(int32_t, kr_Seek, (const char* key)) \
  MXEX7_EXPORT(int32_t, kr_SeekBin, (const void* key, int32_t length)) \
  MXEX7_EXPORT(void, kr_SetFilter, (const char* expression)) \
  MXEX7_EXPORT(int16_t, kr_SetMemoBlockSize, (int32_t size)) \
  MXEX7_EXPORT(void, kr_SetPassword, (const char* password)) \
  MXEX7_EXPORT(void, kr_SetQueryBit, (int32_t recNo, int32_t value)) \
  /* Refused for a child that is not where the current work area is (local \
     beside a server's, or on another server). */ \
  MXEX7_EXPORT(void, kr_SetRelation, (int32_t childArea, const char* keyExpression)) \
  MXEX7_EXPORT(int32_t, kr_SetScope, (const char* low, const char* high)) \
  MXEX7_EXPORT(void, kr_Skip, (int32_t count)) \
  MXEX7_EXPORT(int32_t, kr_SysProp, (int32_t item, void* data)) \
  MXEX7_EXPORT(int32_t, kr_TagArea, (const char* tagName)) \
  MXEX7_EXPORT(int32_t, kr_TagDelete, (const char* tagName)) \
  MXEX7_EXPORT(const char*, kr_TagName, (int32_t order)) \
  MXEX7_EXPORT(void, kr_Unlock, (int32_t recNo)) \
  MXEX7_EXPORT(void, kr_Zap, (void)) \
  \
  /* ---- Engine-wide settings ---- */ \
  MXEX7_EXPORT(void, kr_SetCentury, (int32_t on)) \
  MXEX7_EXPORT(void, kr_SetDateFormat, (int32_t code)) \
  MXEX7_EXPORT(void, kr_SetDeleted, (int32_t on)) \
  /* Always returns 0. */ \
  MXEX7_EXPORT(int32_t, kr_SetEpoch, (int32_t baseYear)) \
  MXEX7_EXPORT(void, kr_SetExact, (int32_t on)) \
  MXEX7_EXPORT(void, kr_SetSoftSeek, (int32_t on)) \
  /* Kept by the work area and applied again by each of its opens. */ \
  MXEX7_EXPORT(void, kr_SetTranslate, (int32_t on)) \
  MXEX7_EXPORT(void, kr_SetTurboRead, (int32_t on)) \
  /* Local access only (a work area in server access calls nothing and gets 0). */ \
  MXEX7_EXPORT(int32_t, kr_ErrorLevel, (int32_t level)) \
  MXEX7_EXPORT(void*, kr_MemAlloc, (int32_t size)) \
  MXEX7_EXPORT(void, kr_MemDealloc, (void* block)) \
  /* Installs the caller's error record and function (see Failures above); \
     either may be null. Always returns 0. */ \
  MXEX7_EXPORT(int32_t, kr_SetErrorFunc, (KR_ERRORFUNC function, KR_ERRORINFO* info)) \
  MXEX7_EXPORT(int32_t, kr_SetGaugeFunc, (KR_GAUGEFUNC function)) \
  MXEX7_EXPORT(int32_t, kr_SetGaugeHook, (void* window)) \
  MXEX7_EXPORT(void, kr_SetLockTimeout, (int32_t seconds)) \
  MXEX7_EXPORT(int16_t, kr_SetStringType, (int32_t type)) \
  \
  /* ---- Operations of the work area itself ---- */ \
  /* Locks the current record: the lock result. */ \
  MXEX7_EXPORT(int32_t, kr_Edit, (void)) \
  /* Commits, then releases every lock of the work area. */ \
  MXEX7_EXPORT(void, kr_Post, (void)) \
  MXEX7_EXPORT(void, kr_PutDateString, (const char* field, const char* date)) \
  MXEX7_EXPORT(void, kr_PutDouble, (const char* field, double value)) \
  MXEX7_EXPORT(void, kr_PutInteger, (const char* field, int32_t value)) \
  MXEX7_EXPORT(void, kr_PutLogical, (const char* field, int32_t value)) \
  MXEX7_EXPORT(void, kr_PutLong, (const char* field, int32_t value)) \
  MXEX7_EXPORT(void, kr_PutMemo, (const char* field, const char* text)) \
  MXEX7_EXPORT(void, kr_PutString, (const char* field, const char* value)) \
  /* Sets and remembers the controlling order (0 natural). */ \
  MXEX7_EXPORT(int32_t, kr_SetOrder, (int32_t order)) \
  MXEX7_EXPORT(int32_t, kr_OrdSetFocus, (const char* tagName)) \
  /* The order number of the opened index; an .IDX file becomes the controlling order. */ \
  MXEX7_EXPORT(int32_t, kr_IndexOpen, (const char* fileName)) \
  MXEX7_EXPORT(int32_t, kr_IndexTag, (const char* fileName, const char* tagName, const char* keyExpression, \
      int32_t options, int32_t descending, const char* condition)) \
  MXEX7_EXPORT(void, kr_IndexClose, (void)) \
  /* The order last set through the work area. */ \
  MXEX7_EXPORT(int32_t, kr_IndexOrd, (void)) \
  MXEX7_EXPORT(double, kr_OrderPosGet, (void)) \
  /* Starts a table definition (kr_CreateField, kr_CreateExec) in the current \
     work-area object, which takes the new number; the current number stays. */ \
  MXEX7_EXPORT(int16_t, kr_CreateNew, (const char* fileName, const char* alias, int32_t tableType, \
      int32_t fieldCount)) \
  /* Rows are 0-based record numbers: -1 before the first record, the record \
     count after the last. */ \
  MXEX7_EXPORT(int32_t, kr_GetRowNo, (void)) \
  /* 0 on a record, 265923 before the first or after the last. */ \
  MXEX7_EXPORT(int32_t, kr_GoToRow, (int32_t row)) \
  /* Goes to `row`, skips `count`: the row reached. */ \
  MXEX7_EXPORT(int32_t, kr_GoSkip, (int32_t row, int32_t count)) \
  /* The record count, asked of the engine only after operations that change it. */ \
  MXEX7_EXPORT(int32_t, kr_RecCount, (void)) \
  /* The record count last asked, without asking again. */ \
  MXEX7_EXPORT(int32_t, kr_RecordCount, (void)) \
  /* The structure of the open table, served without asking the engine; \
     field names compare without regard to case; 0 or a null pointer for a \
     field the table lacks. The offset is 0-based in the record image. */ \
  MXEX7_EXPORT(int32_t, kr_FieldCount, (void)) \
  MXEX7_EXPORT(int32_t, kr_FieldDecimals, (const char* field)) \
  MXEX7_EXPORT(int32_t, kr_FieldNum, (const char* field)) \
  MXEX7_EXPORT(int32_t, kr_FieldOffset, (const char* field)) \
  MXEX7_EXPORT(const char*, kr_FieldType, (const char* field)) \
  MXEX7_EXPORT(int32_t, kr_FieldWidth, (const char* field)) \
  /* Settings of the work-area object. Access method and table name cannot \
     change while it is open. */ \
  MXEX7_EXPORT(const char*, kr_GetDatabaseName, (void)) \
  MXEX7_EXPORT(void, kr_SetDatabaseName, (const char* name)) \
  MXEX7_EXPORT(const char*, kr_GetTableName, (void)) \
  MXEX7_EXPORT(void, kr_SetTableName, (const char* name)) \
  /* The type of the table file database name + table name from its first \
     byte and its memo file: 0 none, 1 NTX, 2 FoxPro, 3 NZR; 2 when it cannot \
     be read. */ \
  MXEX7_EXPORT(int32_t, kr_GetTableType, (void)) \
  MXEX7_EXPORT(void, kr_SetTableType, (int32_t tableType)) \
  MXEX7_EXPORT(int32_t, kr_GetFetchCount, (void)) \
  MXEX7_EXPORT(void, kr_SetFetchCount, (int32_t count)) \
  MXEX7_EXPORT(void, kr_SetCacheSize, (int32_t size)) \
  /* Returns 1 for a non-zero flag, else 0. */ \
  MXEX7_EXPORT(int32_t, kr_UseCache, (int32_t on)) \
  /* Returns the previous flag. */ \
  MXEX7_EXPORT(int32_t, kr_SetDebug, (int32_t on)) \
  /* 0 local, 1 server. */ \
  MXEX7_EXPORT(void, kr_SetAccessMethod, (int32_t method)) \
  /* Refused for a work area that holds a table: it stays on its server. */ \
  MXEX7_EXPORT(void, kr_SetVantorConnection, (int32_t area, int32_t connection)) \
  MXEX7_EXPORT(void, kr_SetConnectionActive, (int32_t on)) \
  MXEX7_EXPORT(int32_t, kr_Connected, (void)) \
  \
  /* ---- Helpers ---- */ \
  /* "7.0.14.0". */ \
  MXEX7_EXPORT(const char*, kr_Version, (void)) \
  /* The parts of a path split at its last '/', '\\' or ':': the folder with \
     its separator, the file name, and the file name up to its first '.'. */ \
  MXEX7_EXPORT(const char*, kr_ExtractFilePath, (const char* path)) \
  MXEX7_EXPORT(const char*, kr_ExtractFileName, (const char* path)) \
  MXEX7_EXPORT(const char*, kr_ExtractFileTitle, (const char* path)) \
  /* Four bytes holding `value` in little-endian order. */ \
  MXEX7_EXPORT(const uint8_t*, kr_ConvertIntToByte, (int32_t value)) \
  /* Do nothing: kr_Open returns 0, kr_SendChar "x". */ \
  MXEX7_EXPORT(int32_t, kr_Open, (void)) \
  MXEX7_EXPORT(const char*, kr_SendChar, (void)) \
  MXEX7_EXPORT(void, kr_Test, (void)) \
  MXEX7_EXPORT(void, kr_Refresh, (void)) \
  MXEX7_EXPORT(void, kr_RefreshAll, (void)) \
  MXEX7_EXPORT(void, kr_IntToStr, (int32_t value)) \
  \
  /* ---- Server connections (handle: kr_con_InitConn) ---- */ \
  /* A new connection to "127.0.0.1", port 8121; 0 when none can be made. */ \
  MXEX7_EXPORT(int32_t, kr_con_InitConn, (void)) \
  MXEX7_EXPORT(void, kr_con_UnInitConn, (int32_t connection)) \
  MXEX7_EXPORT(int32_t, kr_con_GetActive, (int32_t connection)) \
  /* Connects and logs in, or logs out and disconnects. */ \
  MXEX7_EXPORT(void, kr_con_SetActive, (int32_t connection, int32_t on)) \
  MXEX7_EXPORT(const char*, kr_con_GetHost, (int32_t connection)) \
  MXEX7_EXPORT(void, kr_con_SetHost, (int32_t connection, const char* host)) \
  MXEX7_EXPORT(int32_t, kr_con_GetPort, (int32_t connection)) \
  MXEX7_EXPORT(void, kr_con_SetPort, (int32_t connection, int32_t port)) \
  /* The user name is kept upper-cased. */ \
  MXEX7_EXPORT(const char*, kr_con_GetUser, (int32_t connection)) \
  MXEX7_EXPORT(void, kr_con_SetUser, (int32_t connection, const char* user)) \
  MXEX7_EXPORT(const char*, kr_con_GetPassword, (int32_t connection)) \
  MXEX7_EXPORT(void, kr_con_SetPassword, (int32_t connection, const char* password)) \
  MXEX7_EXPORT(const char*, kr_con_GetServerName, (int32_t connection)) \
  MXEX7_EXPORT(void, kr_con_SetServerName, (int32_t connection, const char* name)) \
  MXEX7_EXPORT(const char*, kr_con_GetGroupName, (int32_t connection)) \
  MXEX7_EXPORT(void, kr_con_SetGroupName, (int32_t connection, const char* name)) \
  \
  /* ---- SQL queries (handle: kr_sql_InitQuery; fields count from 1) ---- */ \
  /* A new query in local access; 0 when none can be made. */ \
  MXEX7_EXPORT(int32_t, kr_sql_InitQuery, (void)) \
  MXEX7_EXPORT(void, kr_sql_UnInitQuery, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_AddTable, (int32_t query, const char* tableName, const char* alias, int32_t tableType, \
      const char* password, int32_t oemTranslate, const char* extraIndex)) \
  MXEX7_EXPORT(void, kr_sql_ClearTableList, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_SetSQL, (int32_t query, const char* sql)) \
  /* The SQL text, lines separated by CR LF. */ \
  MXEX7_EXPORT(const char*, kr_sql_GetSQL, (int32_t query)) \
  /* Open and execute: the open handle (> 0), else 0 with *errorText set to \
     the failure's text (null on success). */ \
  MXEX7_EXPORT(int32_t, kr_sql_Open, (int32_t query, const char** errorText)) \
  MXEX7_EXPORT(int32_t, kr_sql_ExecSQL, (int32_t query, const char** errorText)) \
  MXEX7_EXPORT(void, kr_sql_Close, (int32_t query)) \
  /* Local access: the folder of the tables when the name holds a "/" or a \
     ".", else the current folder; server access: the server's database. */ \
  MXEX7_EXPORT(const char*, kr_sql_GetDatabaseName, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_SetDatabaseName, (int32_t query, const char* name)) \
  MXEX7_EXPORT(int32_t, kr_sql_GetAccessMethod, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_SetAccessMethod, (int32_t query, int32_t method)) \
  MXEX7_EXPORT(int32_t, kr_sql_GetVantorConnection, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_SetVantorConnection, (int32_t query, int32_t connection)) \
  MXEX7_EXPORT(int32_t, kr_sql_GetFetchCount, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_SetFetchCount, (int32_t query, int32_t count)) \
  /* -1 for a handle that names no query. */ \
  MXEX7_EXPORT(int32_t, kr_sql_GetTableType, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_SetTableType, (int32_t query, int32_t tableType)) \
  MXEX7_EXPORT(void, kr_sql_SetDeleted, (int32_t query, int32_t on)) \
  /* Parameters by name; ticks count 100 ns from 1 January of year 1. */ \
  MXEX7_EXPORT(void, kr_sql_SetParamString, (int32_t query, const char* name, const char* value)) \
  MXEX7_EXPORT(void, kr_sql_SetParamInteger, (int32_t query, const char* name, int32_t value)) \
  MXEX7_EXPORT(void, kr_sql_SetParamBoolean, (int32_t query, const char* name, int32_t value)) \
  MXEX7_EXPORT(void, kr_sql_SetParamFloat, (int32_t query, const char* name, double value)) \
  MXEX7_EXPORT(void, kr_sql_SetParamDate, (int32_t query, const char* name, int64_t ticks)) \
  MXEX7_EXPORT(void, kr_sql_SetParamBlob, (int32_t query, const char* name, const void* data, int32_t size)) \
  MXEX7_EXPORT(void, kr_sql_SetParamNull, (int32_t query, const char* name)) \
  MXEX7_EXPORT(const char*, kr_sql_GetParamString, (int32_t query, const char* name)) \
  MXEX7_EXPORT(int32_t, kr_sql_GetParamInteger, (int32_t query, const char* name)) \
  MXEX7_EXPORT(int32_t, kr_sql_GetParamBoolean, (int32_t query, const char* name)) \
  MXEX7_EXPORT(double, kr_sql_GetParamFloat, (int32_t query, const char* name)) \
  /* Moving through the result rows. */ \
  MXEX7_EXPORT(void, kr_sql_First, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_Last, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_Next, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_Prior, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_MoveFirst, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_MoveLast, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_MoveNext, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_MovePrevious, (int32_t query)) \
  MXEX7_EXPORT(int32_t, kr_sql_MoveBy, (int32_t query, int32_t distance)) \
  MXEX7_EXPORT(int32_t, kr_sql_Bof, (int32_t query)) \
  MXEX7_EXPORT(int32_t, kr_sql_Eof, (int32_t query)) \
  MXEX7_EXPORT(int32_t, kr_sql_GetRecNo, (int32_t query)) \
  MXEX7_EXPORT(void, kr_sql_SetRecNo, (int32_t query, int32_t row)) \
  MXEX7_EXPORT(int32_t, kr_sql_RecCount, (int32_t query)) \
  MXEX7_EXPORT(int32_t, kr_sql_RecSize, (int32_t query)) \
  /* The result's structure. */ \
  MXEX7_EXPORT(int32_t, kr_sql_FieldCount, (int32_t query)) \
  /* Copies exactly bufferSize bytes (the name blank-padded or cut, no zero); \
     returns the name's length, at most bufferSize. */ \
  MXEX7_EXPORT(int32_t, kr_sql_FieldName, (int32_t query, int32_t field, char* buffer, int32_t bufferSize)) \
  MXEX7_EXPORT(const char*, kr_sql_FieldType, (int32_t query, int32_t field)) \
  MXEX7_EXPORT(int32_t, kr_sql_FieldWidth, (int32_t query, int32_t field)) \
  /* Values of the current row. kr_sql_GetString copies exactly bufferSize \
     bytes (blank-padded or cut, no zero) and returns bufferSize, 0 on failure; \
     kr_sql_GetBlob and kr_sql_GetMemo copy at most bufferSize bytes and \
     return how many. */ \
  MXEX7_EXPORT(int32_t, kr_sql_GetString, (int32_t query, int32_t field, char* buffer, int32_t bufferSize)) \
  MXEX7_EXPORT(int32_t, kr_sql_GetInteger, (int32_t query, int32_t field)) \
  MXEX7_EXPORT(int32_t, kr_sql_GetBoolean, (int32_t query, int32_t field)) \
  MXEX7_EXPORT(double, kr_sql_GetDouble, (int32_t query, int32_t field)) \
  MXEX7_EXPORT(int64_t, kr_sql_GetDate, (int32_t query, int32_t field)) \
  MXEX7_EXPORT(int32_t, kr_sql_GetBlobLength, (int32_t query, int32_t field)) \
  MXEX7_EXPORT(int32_t, kr_sql_GetBlob, (int32_t query, int32_t field, void* buffer, int32_t bufferSize)) \
  MXEX7_EXPORT(int32_t, kr_sql_GetMemo, (int32_t query, int32_t field, char* buffer, int32_t bufferSize))

#define MXEX7_EXPORT_COUNT 261

/* Declarations, and a pointer type per export (kr_Use_fn ...) for programs
 * that look them up with dlsym. */
#define MXEX7_DECLARE(result, name, params) MXEX7_API result name params;
#define MXEX7_POINTER_TYPE(result, name, params) typedef result(*name##_fn) params;
MXEX7_EXPORTS(MXEX7_DECLARE)
MXEX7_EXPORTS(MXEX7_POINTER_TYPE)
#undef MXEX7_DECLARE
#undef MXEX7_POINTER_TYPE

#ifdef __cplusplus
}
#endif

#endif
