// What a work area asks of the place its table lives: the core engine (local
// access) or a database server through a connection (server access). Each
// operation is the engine entry point of the same name (zr_<Name>) or the
// connection's request of that name (vn_<Name>), with the engine's argument
// and result types (but LockCount, 32-bit: a server counts up to 65,535
// locks, the engine's 16 bits fewer); texts belong to the callee and stay
// valid until its next call. The work area makes its table current (Select) before each operation
// that needs it; this layer never selects on its own.
#pragma once

#include <cstdint>
#include <string>

namespace flatapi {

// The operations both homes offer, in the engine's order:
// FLAT_TABLE_OPERATION(result, Name, params, args).
#define FLAT_TABLE_OPERATIONS(X) \
  X(int32_t, Append, (), ()) \
  X(int32_t, AppendBlank, (), ()) \
  X(int16_t, AppendFrom, (const char* fileName, int16_t sourceType, const char* scope), (fileName, sourceType, scope)) \
  X(const char*, BaseDate, (), ()) \
  X(const char*, BaseName, (), ()) \
  X(int16_t, BlobToFile, (const char* field, const char* fileName), (field, fileName)) \
  X(int16_t, Bof, (), ()) \
  X(int16_t, Close, (), ()) \
  X(int16_t, CloseIndexes, (), ()) \
  X(int16_t, Commit, (), ()) \
  X(int32_t, CommitLevel, (int16_t level), (level)) \
  X(int16_t, CopyFile, (const char* targetFile), (targetFile)) \
  X(int16_t, CopyFileText, (const char* textFile, int16_t fileType), (textFile, fileType)) \
  X(int16_t, CopyStructure, (const char* fileName, const char* alias), (fileName, alias)) \
  X(int16_t, CopyStructureExtended, (const char* fileName), (fileName)) \
  X(int32_t, Count, (), ()) \
  X(int16_t, CreateExec, (), ()) \
  X(void, CreateField, (const char* name, const char* type, int16_t length, int16_t decimals), \
    (name, type, length, decimals)) \
  X(int16_t, CreateFrom, (const char* fileName, const char* alias, const char* structureFile, int16_t tableType), \
    (fileName, alias, structureFile, tableType)) \
  X(int16_t, CreateNew, (const char* fileName, const char* alias, int16_t tableType, int16_t fieldCount), \
    (fileName, alias, tableType, fieldCount)) \
  X(int16_t, DbfDecrypt, (), ()) \
  X(int16_t, DbfEncrypt, (), ()) \
  X(const char*, DBFilter, (), ()) \
  X(char*, Decrypt, (void* buffer, const char* password, int32_t length), (buffer, password, length)) \
  X(int16_t, Delete, (), ()) \
  X(int16_t, Deleted, (), ()) \
  X(const char*, Descend, (const char* key), (key)) \
  X(int16_t, Empty, (const char* field), (field)) \
  X(int16_t, Eof, (), ()) \
  X(char*, Encrypt, (void* buffer, const char* password, int32_t length), (buffer, password, length)) \
  X(int16_t, EvalLogical, (const char* expression), (expression)) \
  X(double, EvalNumeric, (const char* expression), (expression)) \
  X(const char*, EvalString, (const char* expression), (expression)) \
  X(int16_t, EvalTest, (const char* expression), (expression)) \
  X(int16_t, FieldCount, (), ()) \
  X(int16_t, FieldDecimals, (const char* field), (field)) \
  X(const char*, FieldName, (int16_t number), (number)) \
  X(int16_t, FieldOffset, (const char* field), (field)) \
  X(const char*, FieldType, (const char* field), (field)) \
  X(int16_t, FieldWidth, (const char* field), (field)) \
  X(int16_t, Flock, (), ()) \
  X(int16_t, Found, (), ()) \
  X(int32_t, GetBlobLength, (const char* field), (field)) \
  X(const char*, GetByte, (const char* field), (field)) \
  X(int32_t, GetDateJulian, (const char* field), (field)) \
  X(const char*, GetDateString, (const char* field), (field)) \
  X(double, GetDouble, (const char* field), (field)) \
  X(int16_t, GetInteger, (const char* field), (field)) \
  X(int16_t, GetLogical, (const char* field), (field)) \
  X(int32_t, GetLong, (const char* field), (field)) \
  X(int16_t, GetQueryBit, (int32_t recNo), (recNo)) \
  X(const char*, GetScope, (int16_t which), (which)) \
  X(const char*, GetString, (const char* field), (field)) \
  X(const char*, GetTrimString, (const char* field), (field)) \
  X(int16_t, Go, (int32_t recNo), (recNo)) \
  X(int16_t, GoBottom, (), ()) \
  X(int16_t, GoTop, (), ()) \
  X(int16_t, Index, (const char* fileName, const char* keyExpression, int16_t options, int16_t descending, \
                     const char* condition), \
    (fileName, keyExpression, options, descending, condition)) \
  X(int16_t, IndexClose, (), ()) \
  X(const char*, IndexCondition, (), ()) \
  X(int16_t, IndexFlip, (), ()) \
  X(const char*, IndexKey, (), ()) \
  X(const char*, IndexKeyField, (), ()) \
  X(const char*, IndexName, (int16_t order), (order)) \
  X(int16_t, IndexOpen, (const char* fileName), (fileName)) \
  X(int16_t, IndexTag, (const char* fileName, const char* tagName, const char* keyExpression, int16_t options, \
                        int16_t descending, const char* condition), \
    (fileName, tagName, keyExpression, options, descending, condition)) \
  X(int16_t, IndexType, (), ()) \
  X(int16_t, IsEncrypted, (int16_t which), (which)) \
  X(int16_t, KeyAdd, (const char* tagName), (tagName)) \
  X(const char*, KeyData, (), ()) \
  X(int16_t, KeyDrop, (const char* tagName), (tagName)) \
  X(int32_t, Locate, (const char* expression, int16_t direction, int16_t continueSearch), \
    (expression, direction, continueSearch)) \
  X(int32_t, LockCount, (), ()) \
  X(int16_t, Locked, (int32_t recNo), (recNo)) \
  X(int16_t, OpenMode, (), ()) \
  X(int16_t, OrderPosSet, (double position), (position)) \
  X(int32_t, OrderRecNo, (), ()) \
  X(int16_t, Pack, (), ()) \
  X(int32_t, PutBlob, (const char* field, const void* data, int32_t size), (field, data, size)) \
  X(int32_t, Query, (const char* expression), (expression)) \
  X(int32_t, QueryRecCount, (), ()) \
  X(int32_t, QuerySetExact, (int32_t exact), (exact)) \
  X(int16_t, QueryTest, (const char* expression), (expression)) \
  X(int16_t, Recall, (), ()) \
  X(int32_t, RecCount, (), ()) \
  X(int32_t, RecNo, (), ()) \
  X(int32_t, RecSize, (), ()) \
  X(int16_t, Reindex, (), ()) \
  X(int16_t, Replace, (const char* field, int16_t typeCode, const void* value), (field, typeCode, value)) \
  X(int16_t, Rlock, (int32_t recNo), (recNo)) \
  X(int16_t, RYOFilterActivate, (int16_t filter, int16_t operation), (filter, operation)) \
  X(int16_t, RYOFilterCopy, (), ()) \
  X(int16_t, RYOFilterCreate, (), ()) \
  X(int16_t, RYOFilterDestroy, (int16_t filter), (filter)) \
  X(int16_t, RYOFilterGetBit, (int16_t filter, int32_t recNo), (filter, recNo)) \
  X(int16_t, RYOFilterRestore, (const char* fileName), (fileName)) \
  X(int16_t, RYOFilterSave, (int16_t filter, const char* fileName), (filter, fileName)) \
  X(int16_t, RYOFilterSetBit, (int16_t filter, int32_t recNo, int16_t on), (filter, recNo, on)) \
  X(int16_t, RYOKeyAdd, (const char* tagName, const char* key), (tagName, key)) \
  X(int16_t, RYOKeyDrop, (const char* tagName), (tagName)) \
  X(int16_t, Seek, (const char* key), (key)) \
  X(int16_t, SeekBin, (const void* key, int16_t length), (key, length)) \
  X(int16_t, Select, (int16_t area), (area)) \
  X(void, SetCentury, (int16_t on), (on)) \
  X(void, SetDateFormat, (int16_t code), (code)) \
  X(void, SetDeleted, (int16_t on), (on)) \
  X(int16_t, SetEpoch, (int16_t baseYear), (baseYear)) \
  X(void, SetExact, (int16_t on), (on)) \
  X(int16_t, SetFilter, (const char* expression), (expression)) \
  X(int16_t, SetMemoBlockSize, (int16_t size), (size)) \
  X(int16_t, SetOrder, (int16_t order), (order)) \
  X(int16_t, SetPassword, (const char* password), (password)) \
  X(void, SetQueryBit, (int32_t recNo, int16_t value), (recNo, value)) \
  X(int16_t, SetRelation, (int16_t childArea, const char* keyExpression), (childArea, keyExpression)) \
  X(int16_t, SetScope, (const char* low, const char* high), (low, high)) \
  X(void, SetSoftSeek, (int16_t on), (on)) \
  X(void, SetTranslate, (int16_t on), (on)) \
  X(void, SetTurboRead, (int16_t on), (on)) \
  X(int16_t, Skip, (int32_t count), (count)) \
  X(int32_t, SysProp, (int16_t item, void* data), (item, data)) \
  X(int16_t, TagArea, (const char* tagName), (tagName)) \
  X(int16_t, TagDelete, (const char* tagName), (tagName)) \
  X(const char*, TagName, (int16_t order), (order)) \
  X(int16_t, Unlock, (int32_t recNo), (recNo)) \
  X(int16_t, UseEx, (const char* fileName, const char* alias, int16_t openMode, int16_t tableType, \
                     int16_t commitLevel), \
    (fileName, alias, openMode, tableType, commitLevel)) \
  X(int16_t, Zap, (), ())

class TableAccess {
 public:
  virtual ~TableAccess() = default;

#define FLAT_TABLE_VIRTUAL(result, name, params, args) virtual result name params = 0;
  FLAT_TABLE_OPERATIONS(FLAT_TABLE_VIRTUAL)
#undef FLAT_TABLE_VIRTUAL

  // The memo text of a field (the callee's memory is released again).
  virtual std::string GetMemo(const char* field, int16_t lineWidth) = 0;

  // The copies into a caller's buffer, which holds what the caller was told
  // it must: `capacity` bytes of the record or the blob, `cells` lock
  // numbers. The engine fills it by sizes it knows itself; a server whose
  // answer says it needs more (for a record: another size at all) is
  // refused, and the buffer stays untouched.
  virtual int16_t GetRecord(void* buffer, int32_t capacity) = 0;
  virtual int32_t GetBlob(const char* field, void* buffer, int32_t capacity) = 0;
  virtual void DBRlockList(int32_t* list, int32_t cells) = 0;
  // Writes the record image the caller filled, `size` bytes as it was told;
  // a server is sent no byte beyond them.
  virtual int16_t PutRecord(const void* record, int32_t size) = 0;
};

}  // namespace flatapi
