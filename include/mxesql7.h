/* The C interface of the SQL engine libmxesql7.so: nine functions over query
 * handles. A caller prepares a query over a folder of tables, opens a SELECT
 * or executes other statements on it, reads the structure, runs of records
 * and single blobs of the result, closes it and finally unprepares it.
 *
 * Every function returns 0 on success and 1 on failure and never lets an
 * exception out. Texts are zero-terminated cp1252 bytes. Error buffers are
 * cleared on entry; on failure they receive "VantorSQL Error. " and the
 * message, cut to their capacity (which counts the terminating zero). A
 * handle that names no live query behaves as an empty query. Record and
 * field numbers are 1-based. The layouts of the structure text, the record
 * runs, the table list and the parameter stream are the SQL interface
 * formats of the library's documentation. */
#ifndef MXESQL7_H
#define MXESQL7_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The nine exports in binding order: MXESQL_ENTRY(result, name, params). */
#define MXESQL_ENTRY_POINTS(MXESQL_ENTRY) \
  /* The result's columns as text; without a buffer *len receives the text's length. */ \
  MXESQL_ENTRY(int32_t, dll_sql_GetStructure, \
      (int32_t query, void* buffer, int32_t* len, char* errBuf, int32_t errLen)) \
  /* Up to count rows from recNo on; without a buffer only *bytes is computed. */ \
  MXESQL_ENTRY(int32_t, dll_sql_GetRecord, \
      (int32_t query, void* buffer, int32_t recNo, int32_t count, int32_t* fetched, \
       int32_t* bytes, char* errBuf, int32_t errLen)) \
  /* Creates a connection over the folder databaseName and its one query. */ \
  MXESQL_ENTRY(int32_t, dll_sql_Prepare, \
      (int32_t* query, int32_t tableType, const char* password, int32_t translate, \
       const char* databaseName, const char* tableList, int32_t deleted, int32_t century, \
       int32_t memoBlockSize, const char* dateFormat, const char* paramBuf, int32_t paramLen, \
       int32_t readOnly, int32_t commitLevel, char* errBuf, int32_t errLen)) \
  MXESQL_ENTRY(int32_t, dll_sql_OpenSQL, \
      (int32_t query, const char* sql, int32_t* recCount, int32_t* fieldCount, \
       int32_t* recordSize, char* errBuf, int32_t errLen)) \
  /* outBuf receives the affected row count as hexadecimal text, or the error text. */ \
  MXESQL_ENTRY(int32_t, dll_sql_ExecSQL, \
      (int32_t query, const char* sql, const char* paramBuf, int32_t paramLen, char* outBuf, \
       int32_t outLen)) \
  MXESQL_ENTRY(int32_t, dll_sql_CloseSQL, (int32_t query, char* errBuf, int32_t errLen)) \
  MXESQL_ENTRY(int32_t, dll_sql_UnPrepareSQL, (int32_t query, char* errBuf, int32_t errLen)) \
  /* With a buffer copies at most *len bytes of the blob; without one *len receives its size. */ \
  MXESQL_ENTRY(int32_t, dll_sql_ReadBlobData, \
      (int32_t query, void* buffer, int32_t recNo, int32_t fieldNo, int32_t* len, char* errBuf, \
       int32_t errLen)) \
  MXESQL_ENTRY(int32_t, dll_sql_RecCount, \
      (int32_t query, int32_t* recCount, char* errBuf, int32_t errLen))

#define MXESQL_ENTRY_COUNT 9

#define MXESQL_DECLARE(result, name, params) result name params;
#define MXESQL_POINTER_TYPE(result, name, params) typedef result(*name##_fn) params;
MXESQL_ENTRY_POINTS(MXESQL_DECLARE)
MXESQL_ENTRY_POINTS(MXESQL_POINTER_TYPE)
#undef MXESQL_DECLARE
#undef MXESQL_POINTER_TYPE

#ifdef __cplusplus
}
#endif

#endif
