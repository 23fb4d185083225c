/* The entry points of the core engine (libmxe7.so): 184 `zr_` functions over
 * work areas, records, fields, orders and engine-wide settings. The engine
 * defines them; the data-access components, the SQL engine and the flat
 * interface bind them by name from the same list (MXE_ZR_ENTRY_POINTS), in
 * binding order.
 *
 * Conventions:
 * - Texts are zero-terminated cp1252 bytes. A text result belongs to the
 *   engine and stays valid until the next engine call: copy it at once.
 *   A failed text result is the empty text, never a null pointer.
 * - Work areas and order numbers are 16-bit, record numbers 32-bit.
 * - Truth values are 16-bit: callers pass -1 or 0, the engine tests for
 *   non-zero and returns -1 for true and 0 for false.
 * - A field is named by its name, "ALIAS->NAME", or its 1-based number
 *   written as decimal text ("3").
 * - One current work area and one set of settings for the whole process:
 *   select the area before each operation. Entry points marked "current"
 *   below work on the current work area.
 * - Failures come back as the result (0, false, empty text) and are reported
 *   by error number: the last error is kept, shown when the error level asks
 *   for it, and handed to the installed error function.
 * - Entry points that the engine does not serve yet report error 8150
 *   ("MXE Unsupported function : %s" with the entry point's name) and return
 *   0, false, 0.0, a null pointer or the empty text.
 */
#ifndef ZR_API_H
#define ZR_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Table types of zr_Use, zr_UseEx and zr_CreateNew. */
enum {
  ZR_TABLE_NONE = 0,    /* served as ZR_TABLE_FOX */
  ZR_TABLE_NTX = 1,     /* no driver serves it: the open fails */
  ZR_TABLE_FOX = 2,     /* libmxecdx7.so: CDX indexes, FPT memos */
  ZR_TABLE_NZR = 3,     /* libmxenzr7.so: NZR indexes, ZMT memos */
  ZR_TABLE_NZR_DBT = 4  /* libmxenzr7.so: NZR indexes, DBT memos */
};

/* Open modes of zr_Use and zr_UseEx. */
enum { ZR_OPEN_SHARED = 0, ZR_OPEN_READONLY = 1, ZR_OPEN_EXCLUSIVE = 2 };

/* Commit levels of zr_UseEx and zr_CommitLevel: full also flushes the
 * operating system's buffers after each commit; at normal a commit's changes
 * are in the file when it returns; at none, record changes made under the
 * file lock of a shared table may wait in the engine until the lock's
 * release (a change of the level writes them, or returns -1 when it cannot). */
enum { ZR_COMMIT_FULL = 0, ZR_COMMIT_NORMAL = 1, ZR_COMMIT_NONE = 2 };

/* Date formats of zr_SetDateFormat. The picture follows the century
 * setting (CCYY or YY). */
enum {
  ZR_DATE_AMERICAN = 0, /* MM/DD/YY */
  ZR_DATE_ANSI = 1,     /* YY.MM.DD */
  ZR_DATE_BRITISH = 2,  /* DD/MM/YY */
  ZR_DATE_FRENCH = 3,   /* DD/MM/YY */
  ZR_DATE_GERMAN = 4,   /* DD.MM.YY */
  ZR_DATE_ITALIAN = 5,  /* DD-MM-YY */
  ZR_DATE_SPANISH = 6,  /* DD-MM-YY */
  ZR_DATE_WINDOWS = 7,  /* the system's default: MM/DD/YY, as ZR_DATE_DEFAULT */
  ZR_DATE_DEFAULT = 99, /* the settings' default: MM/DD/YY */
  ZR_DATE_STORED = 999  /* CCYYMMDD, the form kept in the record */
};

/* Items of zr_SysProp. Read items ignore `data`; set items take the value
 * itself in `data` (cast to a pointer) and return the previous value. */
enum {
  ZR_SYSPROP_SOFTSEEK = 1001,        /* read: soft seek on */
  ZR_SYSPROP_GET_EXACT = 1002,       /* read: exact key match on */
  ZR_SYSPROP_SET_EXACT = 1003,       /* set: exact key match */
  ZR_SYSPROP_DELETED = 1006,         /* read: deleted records hidden */
  ZR_SYSPROP_GET_OPTIMISTIC = 1008,  /* read: optimistic buffering on */
  ZR_SYSPROP_SET_OPTIMISTIC = 1009,  /* set: optimistic buffering */
  ZR_SYSPROP_BLOB_HEADER = 1305,     /* set: binary memos carry their header */
  ZR_SYSPROP_GET_LIKE_TRIM = 1402,   /* read: LIKE ignores the text's trailing blanks */
  ZR_SYSPROP_SET_LIKE_TRIM = 1403,   /* set: the same */
  ZR_SYSPROP_GET_ASCII_CASE = 1404,  /* read: UPPER/LOWER of OEM tables change a-z only */
  ZR_SYSPROP_SET_ASCII_CASE = 1405,  /* set: the same */
  ZR_SYSPROP_GET_STR_WIDTH = 1406,   /* read: STR's width when no argument or field gives one */
  ZR_SYSPROP_SET_STR_WIDTH = 1407,   /* set: the same, 1 to 128 */
  ZR_SYSPROP_GET_STR_DECIMALS = 1408, /* read: STR's decimals likewise */
  ZR_SYSPROP_SET_STR_DECIMALS = 1409, /* set: the same, 0 to 15 */
  ZR_SYSPROP_GET_ADDITIVE = 1410,    /* read: zr_Query adds to the query in force */
  ZR_SYSPROP_SET_ADDITIVE = 1411,    /* set: the same */
  /* Loose matching and any-order searching (both off by default) let more
   * tags answer zr_Query: with either on, a unique tag or a tag with a FOR
   * condition answers an equality condition from the keys it holds, and the
   * result counts as fully optimised (zr_QueryTest 2) although it can be a
   * subset of the matching records: a unique tag holds one record per key,
   * a FOR tag only the records its condition admits. CITY = 'X' over a
   * unique tag on CITY gives record 1 where records 1, 3 and 5 match. */
  ZR_SYSPROP_GET_QUERY_LOOSE = 1412, /* read: a tag may answer a field its key begins with */
  ZR_SYSPROP_SET_QUERY_LOOSE = 1413, /* set: the same */
  ZR_SYSPROP_GET_ANY_ORDER = 1414,   /* read: unique, FOR and custom tags may answer queries */
  ZR_SYSPROP_SET_ANY_ORDER = 1415,   /* set: the same */
  /* set, on the current area: 1 its appends from now on land as one; 0 ends
     that, keeping them; -1 ends it taking back every record appended since
     (as a failed zr_AppendFrom does). 1 when done, 0 after a report. */
  ZR_SYSPROP_GATHER_APPENDS = 1416,
  ZR_SYSPROP_ORDER_COUNT = 3000,     /* read: open orders of the current area */
  ZR_SYSPROP_DESCENDING = 3002       /* read: controlling order is descending */
};

/* What the engine hands its error function. `code` is the error number,
 * `text` the full message as the user would see it, `detail` what was wrong
 * in particular (a file or field name, the system's text), which `text`
 * already contains; either may be null. */
typedef struct ZR_ERRORINFO {
  int32_t code;
  int32_t area; /* the current work area when the error arose */
  const char* text;
  const char* detail;
} ZR_ERRORINFO;

/* An error function, installed by zr_SetErrorFunc, is called once per error
 * with the caller's record (or the engine's own when none was given), filled.
 * Its result matters for error 8200 only ("Waiting for lock..."), which the
 * engine reports before each new attempt while a record or header lock is
 * busy: a non-zero result ends the wait, and the waiting operation fails. */
typedef int32_t (*ZR_ERRORFUNC)(ZR_ERRORINFO* info);

/* A progress function, installed by zr_SetGaugeFunc: percent 0 to 100. */
typedef int32_t (*ZR_GAUGEFUNC)(int32_t percent);

/* One order as zr_TagInfo describes it. Truth values are non-zero for true.
 * The texts belong to the engine, valid until the next engine call. */
typedef struct ZR_TAGINFO {
  int32_t active;         /* the controlling order */
  int32_t order;          /* order number */
  int32_t hasParentIndex; /* belongs to the table's structural index */
  int32_t unique;
  int32_t descending;
  int32_t ryo;            /* a custom order kept by zr_RYOKeyAdd/Drop */
  const char* name;
  const char* keyExpression;
  const char* condition;
} ZR_TAGINFO;

/* The caller's record for zr_TagInfo: `count` cells at `tags`. */
typedef struct ZR_TAGSINFO {
  int32_t count;
  ZR_TAGINFO* tags;
} ZR_TAGSINFO;

/* The 184 entry points in binding order: MXE_ZR_ENTRY(result, name, params).
 * Where the callers leave a type open the natural C type is used and noted. */
#define MXE_ZR_ENTRY_POINTS(MXE_ZR_ENTRY) \
  /* Collation: the engine compares keys in byte order. */ \
  MXE_ZR_ENTRY(void, zr_AddDudenCollation, (void)) \
  MXE_ZR_ENTRY(void, zr_AddOlmarCollation, (void)) \
  /* Alias of an open area; empty for a closed one. */ \
  MXE_ZR_ENTRY(const char*, zr_Alias, (int16_t area)) \
  /* Appends a copy of the current record (current); the new record number, 0 on failure. */ \
  MXE_ZR_ENTRY(int32_t, zr_Append, (void)) \
  /* mode 2 or more: a busy lock fails at once and silently. */ \
  MXE_ZR_ENTRY(int32_t, zr_AppendEx, (int16_t mode)) \
  /* Appends a blank record and stands on it; the new record number, 0 on failure. */ \
  MXE_ZR_ENTRY(int32_t, zr_AppendBlank, (void)) \
  MXE_ZR_ENTRY(int32_t, zr_AppendBlankEx, (int16_t mode)) \
  MXE_ZR_ENTRY(int16_t, zr_AppendFrom, (const char* fileName, int16_t sourceType, const char* scope)) \
  /* Header date of the table in the date picture, and the table's file name. */ \
  MXE_ZR_ENTRY(const char*, zr_BaseDate, (void)) \
  MXE_ZR_ENTRY(const char*, zr_BaseName, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_BlobToFile, (const char* field, const char* fileName)) \
  MXE_ZR_ENTRY(int16_t, zr_Bof, (void)) \
  /* Closes the current area; truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_Close, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_CloseAll, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_CloseIndexes, (void)) \
  /* Writes the changed record and the header after appends; truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_Commit, (void)) \
  /* Sets the current area's commit level; returns the previous one. */ \
  MXE_ZR_ENTRY(int32_t, zr_CommitLevel, (int16_t level)) \
  MXE_ZR_ENTRY(int16_t, zr_CopyFile, (const char* targetFile)) \
  MXE_ZR_ENTRY(int16_t, zr_CopyFileText, (const char* textFile, int16_t fileType)) \
  MXE_ZR_ENTRY(int16_t, zr_CopyStructure, (const char* fileName, const char* alias)) \
  MXE_ZR_ENTRY(int16_t, zr_CopyStructureExtended, (const char* fileName)) \
  MXE_ZR_ENTRY(int32_t, zr_Count, (void)) \
  /* Creates the table defined since zr_CreateNew and leaves it open and current; truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_CreateExec, (void)) \
  /* type: the type letter as text (C, N, F, D, L, M, G). */ \
  MXE_ZR_ENTRY(void, zr_CreateField, (const char* name, const char* type, int16_t length, int16_t decimals)) \
  MXE_ZR_ENTRY(int16_t, zr_CreateFrom, (const char* fileName, const char* alias, const char* structureFile, int16_t tableType)) \
  /* Starts a table definition; the area number (above 0) that zr_CreateExec opens. */ \
  MXE_ZR_ENTRY(int16_t, zr_CreateNew, (const char* fileName, const char* alias, int16_t tableType, int16_t fieldCount)) \
  /* As zr_CreateNew, with the commit level of the table once open. */ \
  MXE_ZR_ENTRY(int16_t, zr_CreateNewEx, (const char* fileName, const char* alias, int16_t tableType, int16_t fieldCount, int16_t commitLevel)) \
  MXE_ZR_ENTRY(int16_t, zr_DbfDecrypt, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_DbfEncrypt, (void)) \
  MXE_ZR_ENTRY(const char*, zr_DBFilter, (void)) \
  /* Fills the caller's array (zr_LockCount cells) with the locked record numbers. */ \
  MXE_ZR_ENTRY(void, zr_DBRlockList, (int32_t* list)) \
  MXE_ZR_ENTRY(char*, zr_Decrypt, (void* buffer, const char* password, int32_t length)) \
  /* Marks the current record deleted; truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_Delete, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_Deleted, (void)) \
  MXE_ZR_ENTRY(const char*, zr_Descend, (const char* key)) \
  /* True when the field is blank (numbers: blank text; logicals: no T/F/Y/N). */ \
  MXE_ZR_ENTRY(int16_t, zr_Empty, (const char* field)) \
  MXE_ZR_ENTRY(int16_t, zr_Eof, (void)) \
  MXE_ZR_ENTRY(char*, zr_Encrypt, (void* buffer, const char* password, int32_t length)) \
  /* 0: errors are only kept; 1 or more: they are also shown. Returns the previous level. */ \
  MXE_ZR_ENTRY(int32_t, zr_ErrorLevel, (int16_t level)) \
  MXE_ZR_ENTRY(int16_t, zr_EvalLogical, (const char* expression)) \
  MXE_ZR_ENTRY(double, zr_EvalNumeric, (const char* expression)) \
  MXE_ZR_ENTRY(const char*, zr_EvalString, (const char* expression)) \
  /* Result type of an expression: 3 logical, 0 invalid. */ \
  MXE_ZR_ENTRY(int16_t, zr_EvalTest, (const char* expression)) \
  MXE_ZR_ENTRY(int16_t, zr_FieldCount, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_FieldDecimals, (const char* field)) \
  /* Name of field n (from 1); empty when there is none. */ \
  MXE_ZR_ENTRY(const char*, zr_FieldName, (int16_t number)) \
  /* Number of the field, 0 when there is none. */ \
  MXE_ZR_ENTRY(int16_t, zr_FieldNum, (const char* field)) \
  /* 1-based offset of the field in the record image (byte 0 is the deletion mark). */ \
  MXE_ZR_ENTRY(int16_t, zr_FieldOffset, (const char* field)) \
  /* The type letter as a one-letter text. */ \
  MXE_ZR_ENTRY(const char*, zr_FieldType, (const char* field)) \
  MXE_ZR_ENTRY(int16_t, zr_FieldWidth, (const char* field)) \
  MXE_ZR_ENTRY(int16_t, zr_FilterAlias, (const char* alias, const char* field)) \
  /* owner: the window that owns the dialog. */ \
  MXE_ZR_ENTRY(const char*, zr_FilterDlg, (void* owner, const char* expression, const char* caption, int16_t hasIndexList)) \
  /* Closes every area and forgets the settings' changes. */ \
  MXE_ZR_ENTRY(void, zr_FinalizeSession, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_Flock, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_Found, (void)) \
  MXE_ZR_ENTRY(int32_t, zr_GetBlob, (const char* field, void* buffer)) \
  MXE_ZR_ENTRY(int32_t, zr_GetBlobLength, (const char* field)) \
  /* The field's raw bytes as text. */ \
  MXE_ZR_ENTRY(const char*, zr_GetByte, (const char* field)) \
  MXE_ZR_ENTRY(int16_t, zr_GetCommitLevel, (void)) \
  /* Julian day number of a date field; 0 when blank. */ \
  MXE_ZR_ENTRY(int32_t, zr_GetDateJulian, (const char* field)) \
  /* A date field in the date picture. */ \
  MXE_ZR_ENTRY(const char*, zr_GetDateString, (const char* field)) \
  MXE_ZR_ENTRY(double, zr_GetDouble, (const char* field)) \
  MXE_ZR_ENTRY(int16_t, zr_GetInteger, (const char* field)) \
  MXE_ZR_ENTRY(int16_t, zr_GetLogical, (const char* field)) \
  MXE_ZR_ENTRY(int32_t, zr_GetLong, (const char* field)) \
  /* The memo text, the caller's to free with zr_MemDealloc. */ \
  MXE_ZR_ENTRY(char*, zr_GetMemo, (const char* field, int16_t lineWidth)) \
  MXE_ZR_ENTRY(int16_t, zr_GetQueryBit, (int32_t recNo)) \
  /* Copies the record image (zr_RecSize bytes) into the caller's buffer; truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_GetRecord, (void* buffer)) \
  /* which: 0 the low bound, 1 the high bound. */ \
  MXE_ZR_ENTRY(const char*, zr_GetScope, (int16_t which)) \
  /* A field's text as it stands (numbers right-aligned, dates CCYYMMDD). */ \
  MXE_ZR_ENTRY(const char*, zr_GetString, (const char* field)) \
  MXE_ZR_ENTRY(const char*, zr_GetTrimString, (const char* field)) \
  MXE_ZR_ENTRY(const char*, zr_GetXML, (void)) \
  /* Navigation of the current area; truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_Go, (int32_t recNo)) \
  MXE_ZR_ENTRY(int16_t, zr_GoBottom, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_GoTop, (void)) \
  /* descending: truth. Result: the new order number, 0 on failure. */ \
  MXE_ZR_ENTRY(int16_t, zr_Index, (const char* fileName, const char* keyExpression, int16_t options, int16_t descending, const char* condition)) \
  MXE_ZR_ENTRY(int16_t, zr_IndexClose, (void)) \
  MXE_ZR_ENTRY(const char*, zr_IndexCondition, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_IndexFlip, (void)) \
  MXE_ZR_ENTRY(const char*, zr_IndexKey, (void)) \
  MXE_ZR_ENTRY(const char*, zr_IndexKeyField, (void)) \
  MXE_ZR_ENTRY(const char*, zr_IndexName, (int16_t order)) \
  MXE_ZR_ENTRY(int16_t, zr_IndexOpen, (const char* fileName)) \
  MXE_ZR_ENTRY(int16_t, zr_IndexOrd, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_IndexTag, (const char* fileName, const char* tagName, const char* keyExpression, int16_t options, int16_t descending, const char* condition)) \
  MXE_ZR_ENTRY(int16_t, zr_IndexType, (void)) \
  /* which: 0 the table file, else the current record. */ \
  MXE_ZR_ENTRY(int16_t, zr_IsEncrypted, (int16_t which)) \
  MXE_ZR_ENTRY(int16_t, zr_IsNull, (const char* field)) \
  MXE_ZR_ENTRY(int16_t, zr_KeyAdd, (const char* tagName)) \
  MXE_ZR_ENTRY(const char*, zr_KeyData, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_KeyDrop, (const char* tagName)) \
  MXE_ZR_ENTRY(int16_t, zr_KeyLength, (void)) \
  /* continueSearch: truth. Result: the record found, 0 when none. */ \
  MXE_ZR_ENTRY(int32_t, zr_Locate, (const char* expression, int16_t direction, int16_t continueSearch)) \
  /* Records in the current area's lock list. */ \
  MXE_ZR_ENTRY(int16_t, zr_LockCount, (void)) \
  /* True when recNo (0: the file) is locked, by this area or by another user. */ \
  MXE_ZR_ENTRY(int16_t, zr_Locked, (int32_t recNo)) \
  MXE_ZR_ENTRY(void*, zr_MemAlloc, (int32_t size)) \
  MXE_ZR_ENTRY(void, zr_MemDealloc, (void* block)) \
  MXE_ZR_ENTRY(void*, zr_MemRealloc, (void* block, int32_t size)) \
  /* 0 shared, 1 read-only, 2 exclusive. */ \
  MXE_ZR_ENTRY(int16_t, zr_OpenMode, (void)) \
  MXE_ZR_ENTRY(double, zr_OrderPosGet, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_OrderPosSet, (double position)) \
  MXE_ZR_ENTRY(int32_t, zr_OrderRecNo, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_Pack, (void)) \
  /* Bytes written. */ \
  MXE_ZR_ENTRY(int32_t, zr_PutBlob, (const char* field, const void* data, int32_t size)) \
  /* Replaces the current record with an image of zr_RecSize bytes; truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_PutRecord, (const void* record)) \
  /* Field writes of the current record; truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_PutString, (const char* field, const char* value)) \
  MXE_ZR_ENTRY(int16_t, zr_PutMemo, (const char* field, const char* text)) \
  /* A date in the date picture. */ \
  MXE_ZR_ENTRY(int16_t, zr_PutDateString, (const char* field, const char* date)) \
  MXE_ZR_ENTRY(int16_t, zr_PutInteger, (const char* field, int16_t value)) \
  MXE_ZR_ENTRY(int16_t, zr_PutLong, (const char* field, int32_t value)) \
  /* value: truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_PutLogical, (const char* field, int16_t value)) \
  MXE_ZR_ENTRY(int16_t, zr_PutDouble, (const char* field, double value)) \
  MXE_ZR_ENTRY(int32_t, zr_Query, (const char* expression)) \
  MXE_ZR_ENTRY(int32_t, zr_QueryRecCount, (void)) \
  MXE_ZR_ENTRY(int32_t, zr_QuerySetExact, (int32_t exact)) \
  MXE_ZR_ENTRY(int16_t, zr_QueryTest, (const char* expression)) \
  MXE_ZR_ENTRY(int16_t, zr_Recall, (void)) \
  MXE_ZR_ENTRY(int32_t, zr_RecCount, (void)) \
  /* Current record number; record count + 1 at the end. */ \
  MXE_ZR_ENTRY(int32_t, zr_RecNo, (void)) \
  /* Bytes of the record image, deletion mark included. */ \
  MXE_ZR_ENTRY(int32_t, zr_RecSize, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_Reindex, (void)) \
  /* typeCode: a value type of mxe_driver.h (1 int16, 2 int32, 8 double, 128 logical, \
     1024 text, 1056 date text, 3072 memo); value points to the value. Truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_Replace, (const char* field, int16_t typeCode, const void* value)) \
  /* Locks a record (0: the current one) and adds it to the lock list; truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_Rlock, (int32_t recNo)) \
  MXE_ZR_ENTRY(int16_t, zr_RYOFilterActivate, (int16_t filter, int16_t operation)) \
  MXE_ZR_ENTRY(int16_t, zr_RYOFilterCopy, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_RYOFilterCreate, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_RYOFilterDestroy, (int16_t filter)) \
  MXE_ZR_ENTRY(int16_t, zr_RYOFilterGetBit, (int16_t filter, int32_t recNo)) \
  MXE_ZR_ENTRY(int16_t, zr_RYOFilterRestore, (const char* fileName)) \
  MXE_ZR_ENTRY(int16_t, zr_RYOFilterSave, (int16_t filter, const char* fileName)) \
  MXE_ZR_ENTRY(int16_t, zr_RYOFilterSetBit, (int16_t filter, int32_t recNo, int16_t on)) \
  MXE_ZR_ENTRY(int16_t, zr_RYOKeyAdd, (const char* tagName, const char* key)) \
  MXE_ZR_ENTRY(int16_t, zr_RYOKeyDrop, (const char* tagName)) \
  MXE_ZR_ENTRY(int16_t, zr_Seek, (const char* key)) \
  MXE_ZR_ENTRY(int16_t, zr_SeekBin, (const void* key, int16_t length)) \
  /* Makes an open area current; returns its number, 0 when it is not open. */ \
  MXE_ZR_ENTRY(int16_t, zr_Select, (int16_t area)) \
  MXE_ZR_ENTRY(void, zr_SetCentury, (int16_t on)) \
  MXE_ZR_ENTRY(void, zr_SetCollationRule, (int16_t rule)) \
  /* code: ZR_DATE_*. */ \
  MXE_ZR_ENTRY(void, zr_SetDateFormat, (int16_t code)) \
  MXE_ZR_ENTRY(void, zr_SetDeleted, (int16_t on)) \
  /* Base year for two-digit years, 100 to 2999; returns the previous one. */ \
  MXE_ZR_ENTRY(int16_t, zr_SetEpoch, (int16_t baseYear)) \
  /* Installs (null: removes) the error function; info is the record it is \
     called with (null: the engine's own). Returns the function installed \
     before (null: none), so that a caller can pass reports on to it. */ \
  MXE_ZR_ENTRY(ZR_ERRORFUNC, zr_SetErrorFunc, (ZR_ERRORFUNC function, ZR_ERRORINFO* info)) \
  MXE_ZR_ENTRY(void, zr_SetExact, (int16_t on)) \
  MXE_ZR_ENTRY(int16_t, zr_SetFilter, (const char* expression)) \
  /* Returns 1 installed, 0 removed. */ \
  MXE_ZR_ENTRY(int32_t, zr_SetGaugeFunc, (ZR_GAUGEFUNC function)) \
  MXE_ZR_ENTRY(int32_t, zr_SetGaugeHook, (void* window)) \
  /* The number of files the process may keep open; returns the number granted. */ \
  MXE_ZR_ENTRY(int32_t, zr_SetHandles, (int32_t count)) \
  /* Seconds a lock request waits; 0 counts as 1. */ \
  MXE_ZR_ENTRY(void, zr_SetLockTimeout, (int16_t seconds)) \
  MXE_ZR_ENTRY(void, zr_SetMachineCollation, (void)) \
  /* Block size of new memo files; returns the previous one. */ \
  MXE_ZR_ENTRY(int16_t, zr_SetMemoBlockSize, (int16_t size)) \
  /* Sets the controlling order (0 natural); truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_SetOrder, (int16_t order)) \
  MXE_ZR_ENTRY(int16_t, zr_SetPassword, (const char* password)) \
  MXE_ZR_ENTRY(void, zr_SetQueryBit, (int32_t recNo, int16_t value)) \
  MXE_ZR_ENTRY(int16_t, zr_SetRelation, (int16_t childArea, const char* keyExpression)) \
  MXE_ZR_ENTRY(int16_t, zr_SetScope, (const char* low, const char* high)) \
  MXE_ZR_ENTRY(void, zr_SetSoftSeek, (int16_t on)) \
  /* 1: texts are ANSI (cp1252). Returns the previous type. */ \
  MXE_ZR_ENTRY(int16_t, zr_SetStringType, (int16_t type)) \
  MXE_ZR_ENTRY(void, zr_SetTranslate, (int16_t on)) \
  MXE_ZR_ENTRY(void, zr_SetTurboRead, (int16_t on)) \
  MXE_ZR_ENTRY(int16_t, zr_Skip, (int32_t count)) \
  /* Folder of the drivers' user-function files, ending with '/'. */ \
  MXE_ZR_ENTRY(void, zr_SetUDFPath, (const char* folder)) \
  /* Delimiter of delimited text files: the first character of the text. */ \
  MXE_ZR_ENTRY(void, zr_SetUserDelimiter, (const char* delimiter)) \
  MXE_ZR_ENTRY(const char*, zr_GetUDFPath, (void)) \
  /* item: ZR_SYSPROP_*; data: the value of a set item. */ \
  MXE_ZR_ENTRY(int32_t, zr_SysProp, (int16_t item, void* data)) \
  /* Order number of a tag; the controlling order for a null or empty name. */ \
  MXE_ZR_ENTRY(int16_t, zr_TagArea, (const char* tagName)) \
  MXE_ZR_ENTRY(int16_t, zr_TagCount, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_TagDelete, (const char* tagName)) \
  /* Fills info->tags (info->count cells); truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_TagInfo, (ZR_TAGSINFO* info)) \
  MXE_ZR_ENTRY(const char*, zr_TagName, (int16_t order)) \
  /* Releases record recNo, or every lock of the area for 0; truth. */ \
  MXE_ZR_ENTRY(int16_t, zr_Unlock, (int32_t recNo)) \
  /* Opens a table and stands on its first record: the new area (current), \
     below 1 on failure. */ \
  MXE_ZR_ENTRY(int16_t, zr_Use, (const char* fileName, const char* alias, int16_t openMode, int16_t tableType)) \
  MXE_ZR_ENTRY(int16_t, zr_UseEx, (const char* fileName, const char* alias, int16_t openMode, int16_t tableType, int16_t commitLevel)) \
  MXE_ZR_ENTRY(const char*, zr_Version, (void)) \
  /* Area of an open alias (case-insensitive), 0 when none. */ \
  MXE_ZR_ENTRY(int16_t, zr_WorkArea, (const char* alias)) \
  MXE_ZR_ENTRY(int16_t, zr_Zap, (void)) \
  MXE_ZR_ENTRY(const char*, zr_GetSystemLocale, (void)) \
  MXE_ZR_ENTRY(const char*, zr_GetSystemCharOrder, (void)) \
  MXE_ZR_ENTRY(void, zr_SetSystemCollation, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_GetDateFormat, (void)) \
  /* Copies the table's header (at most size bytes) into buffer; its header length, 0 on failure. */ \
  MXE_ZR_ENTRY(int32_t, zr_DBFHeader, (void* buffer, int32_t size)) \
  MXE_ZR_ENTRY(int16_t, zr_GetTranslate, (void)) \
  MXE_ZR_ENTRY(int16_t, zr_GetCentury, (void)) \
  /* Files the current area keeps open, and their descriptors. */ \
  MXE_ZR_ENTRY(int32_t, zr_GetHandleCount, (void)) \
  MXE_ZR_ENTRY(void, zr_GetHandles, (int32_t* handles, int32_t size))

#define MXE_ZR_ENTRY_COUNT 184

/* Declarations of the entry points, and a pointer type per entry point
 * (zr_Use_fn ...) for bindings that look them up by name. */
#define MXE_ZR_DECLARE(result, name, params) result name params;
#define MXE_ZR_POINTER_TYPE(result, name, params) typedef result(*name##_fn) params;
MXE_ZR_ENTRY_POINTS(MXE_ZR_DECLARE)
MXE_ZR_ENTRY_POINTS(MXE_ZR_POINTER_TYPE)
#undef MXE_ZR_DECLARE
#undef MXE_ZR_POINTER_TYPE

#ifdef __cplusplus
}
#endif

#endif
