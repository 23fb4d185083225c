// What the data-access components ask of a connection to a database server:
// the registration of the datasets that use it, its login and database
// name, and one request member per engine operation (vn_ followed by the
// operation's name). TVantorConnection, the server connection client,
// implements it; a table in server mode reaches its table only through it.
//
// Conventions of every member:
// - Texts are zero-terminated 8-bit (cp1252) texts. A text result lives in
//   the connection's answer buffer and stays valid only until its next
//   request: copy it at once. A text result may be null ("none").
// - Truth values are 16-bit: -1 for true, 0 for false.
// - A failed request goes to the connection's error path: with an OnError
//   handler it returns its default result (0, false, none), otherwise it
//   raises an exception. The few members that swallow failures say so.
// - The members that write or maintain the table (record writes, appends,
//   commits, deletes, pack, zap, rebuilds, new orders) return whether the
//   server's engine did the step (or the new record's or order's number, 0
//   for none); when it refused it, LastRefusal() holds its report. A
//   request that failed on its way (not connected, lost, timed out) is
//   such a refusal too, with or without an OnError handler.
// - The moves (vn_Go, vn_GoTop, vn_GoBottom, vn_Skip, vn_Seek, vn_SeekBin,
//   vn_Locate, vn_MultiTraverseTable) leave LastMoveRefusal() empty when
//   the move was made, and hold the server's report (or the request's
//   failure) when its engine could not make it; a block then ends with an
//   entry whose fetch result is 3. They leave LastRefusal() as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server_api/connection_user.h"
#include "vcl/component.h"
#include "vcl/dataset.h"

namespace vantor {

// One record of a block fetched from the server.
struct FetchList {
  uint8_t FetchResult = 0;  // 0 ok, 1 beginning of file, 2 end of file, 3 error
  int32_t RecNum = 0;       // engine record number
  int32_t RecOrdinal = 0;   // position in the current order
  uint8_t* Data = nullptr;  // the record image, allocated by the caller
  FetchList* Next = nullptr;
};

class ServerConnection : public vcl::TComponent {
 public:
  using vcl::TComponent::TComponent;

  // --- The datasets that use the connection, its state and its login.
  // A registered dataset is closed and let go when the connection ends.
  virtual void AddDataSetToList(TVantorConnectionUser* dataSet) = 0;
  virtual void RemoveDataSetFromList(TVantorConnectionUser* dataSet) = 0;
  // True while the socket is open; sends nothing.
  virtual bool Connected() const = 0;
  // The database name the connection's requests use; a table sets it.
  virtual const std::string& DataBaseName() const = 0;
  virtual void SetDataBaseName(std::string name) = 0;
  virtual const std::string& User() const = 0;
  virtual const std::string& Password() const = 0;

  // --- Files of a server database (names padded to 255 on the wire).
  virtual bool FileExists(const char* sDataBaseName, const char* sFileName) = 0;
  virtual bool DeleteFile(const char* sDataBaseName, const char* sFileName) = 0;

  // --- Opening: one request that opens the table and answers its sizes,
  // encryption flag, current order and index definitions (cleared first).
  // Returns the server work area, 0 on failure; iError > 0 and sError
  // carry a failure the server reported.
  virtual int16_t vn_QuickUse(const char* sDataBaseName, const char* sFileName, int16_t iOpenMode,
                              int16_t iRdeType, int32_t& FRowCount, int32_t& FFieldCount,
                              int32_t& FRecordSize, int16_t& FIsEncrypted, const std::string& FPassword,
                              bool FTurboRead, const char* FIndexName, int32_t FEpoch, int32_t FDateFormat,
                              int32_t FMemoBlockSize, bool FDeleted, bool FCentury, bool FSoftSeek,
                              bool FExact, bool FTranslate, bool FApplyEnvSettings,
                              const char* FIndexCondition, int32_t FCommitLevel, int32_t& FIndexOrd,
                              vcl::TIndexDefs& FIndexDefs, int32_t& iError, std::string& sError) = 0;
  // The structure of the current work area: five lines per field (name,
  // type letter, width, decimals, offset; the last three in hex). The offset
  // is the engine's (zr_FieldOffset): 1-based in the record image, whose
  // first byte is the deletion mark, so the first field stands at 2.
  // The stream is the connection's (do not free it); null after a failure.
  virtual vcl::TStream* vn_GetStructure() = 0;
  // The driver type of a table file; 0 when unknown or after a failure.
  virtual int16_t vn_GetTableType(const char* sDatabaseName, const char* sTableName) = 0;
  // Fetches up to FetchCount records moving from LastRecNo in the direction
  // of GetMode into the first ReadCount entries of FFetchRecs (whose Data
  // buffers hold iRecSize bytes each). Returns the fetch result of the last
  // record read; 0 after a failure.
  virtual int32_t vn_MultiTraverseTable(int32_t& ReadCount, bool FirstCrack, bool LastCrack, int32_t FEOFAction,
                                        vcl::TGetMode GetMode, vcl::TGetMode LastGetMode,
                                        uint8_t* LMXERecordBuffer, int32_t iRecSize, int32_t FetchCount,
                                        int32_t LastRecNo, std::vector<FetchList>& FFetchRecs) = 0;

  // --- Work areas, records and fields of the current work area.
  // Makes uiBaseArea current (sends only when it changes); the previous one.
  virtual int32_t vn_Select(int32_t uiBaseArea) = 0;
  virtual int16_t vn_UseEx(const char* cpDataBaseName, const char* cpFileName, int16_t iOpenMode,
                           int16_t iRdeType, uint32_t uiMode) = 0;
  virtual uint16_t vn_WorkArea(const char* cpAlias) = 0;
  virtual const char* vn_Alias(uint16_t iWA) = 0;
  virtual void vn_Close() = 0;
  virtual int16_t vn_OpenMode() = 0;
  virtual const char* vn_BaseDate() = 0;
  virtual const char* vn_BaseName() = 0;
  virtual const char* vn_Version() = 0;
  virtual uint16_t vn_FieldCount() = 0;
  virtual uint16_t vn_FieldDecimals(const char* cpFieldName) = 0;
  virtual const char* vn_FieldName(uint16_t uiFieldNum) = 0;
  virtual uint16_t vn_FieldNum(const char* cpFieldName) = 0;
  virtual uint16_t vn_FieldOffset(const char* cpFieldName) = 0;
  virtual const char* vn_FieldType(const char* cpFieldName) = 0;
  virtual uint16_t vn_FieldWidth(const char* cpFieldName) = 0;
  virtual int32_t vn_RecCount() = 0;
  virtual int32_t vn_RecNo() = 0;
  virtual int32_t vn_RecSize() = 0;
  virtual int32_t vn_Count() = 0;

  // --- Navigation.
  // Returns the record's ordinal in the current order.
  virtual int32_t vn_Go(int32_t lRecNum) = 0;
  virtual void vn_GoTop() = 0;
  virtual void vn_GoBottom() = 0;
  virtual void vn_Skip(int32_t lNumRecs) = 0;
  virtual int16_t vn_Bof() = 0;
  // Failures are swallowed (false).
  virtual int16_t vn_Eof() = 0;
  virtual double vn_OrderPosGet() = 0;
  virtual void vn_OrderPosSet(double dPosition) = 0;
  virtual int32_t vn_OrderRecNo() = 0;

  // --- Record images, appending, deleting, locking.
  virtual void vn_GetRecord(uint8_t* cpRecord, int32_t iRecSize) = 0;
  virtual int16_t vn_PutRecord(const uint8_t* cpRecord, int32_t iRecSize) = 0;
  // The new record number.
  virtual int32_t vn_AppendBlank() = 0;
  // Failures are swallowed (false).
  virtual int16_t vn_AppendFrom(const char* cpFileName, int16_t iSourceType, const char* cpScopeExpr) = 0;
  virtual int16_t vn_Commit() = 0;
  virtual int16_t vn_Delete() = 0;
  virtual int16_t vn_Deleted() = 0;
  virtual int16_t vn_Recall() = 0;
  virtual int16_t vn_Rlock(int32_t lRecNum) = 0;
  virtual void vn_Unlock(int32_t lRecNum) = 0;
  // Failures are swallowed (false).
  virtual int16_t vn_Flock() = 0;
  virtual uint16_t vn_LockCount() = 0;
  virtual int16_t vn_Locked(int32_t lRecNum) = 0;
  virtual int16_t vn_Pack() = 0;
  virtual int16_t vn_Zap() = 0;
  // The server's report of the last write or maintenance step its engine
  // refused; empty after one it did, and when the server gave no reason.
  virtual const std::string& LastRefusal() const = 0;
  // The last move's refusal (see above); empty when it was made.
  virtual const std::string& LastMoveRefusal() const {
    static const std::string none;
    return none;
  }
  // The engine's error number of that report; 0 when none was given.
  virtual int32_t LastRefusalCode() const { return 0; }

  // --- Field values of the current record.
  // Failures are swallowed (false).
  virtual int16_t vn_Empty(const char* sFieldName) = 0;
  virtual const char* vn_GetByte(const char* cpFieldName) = 0;
  virtual int32_t vn_GetDateJulian(const char* cpFieldName) = 0;
  virtual const char* vn_GetDateString(const char* cpFieldName) = 0;
  virtual double vn_GetDouble(const char* cpFieldName) = 0;
  // A value the type cannot hold is 0, with the server's refusal in
  // LastRefusal() (empty after any other read).
  virtual int16_t vn_GetInteger(const char* cpFieldName) = 0;
  virtual int16_t vn_GetLogical(const char* cpFieldName) = 0;
  virtual int32_t vn_GetLong(const char* cpFieldName) = 0;
  virtual const char* vn_GetString(const char* cpFieldName) = 0;
  virtual const char* vn_GetTrimString(const char* cpFieldName) = 0;
  // Sends the value by type code (1, 2, 8, 32, 128, 1024, 1025, 1056,
  // 3072); failures are raised, never sent to the error path.
  virtual int16_t vn_Replace(const char* cpFieldname, int16_t iDataType, const void* vpData) = 0;

  // --- Blobs and memos.
  // Copies at most `capacity` bytes of the blob into vpVar; the byte count.
  virtual int32_t vn_GetBlob(const char* cpFieldName, void* vpVar, int32_t capacity) = 0;
  virtual int32_t vn_GetBlobLength(const char* cpFieldName) = 0;
  // The bytes written.
  virtual int32_t vn_PutBlob(const char* cpFieldName, const void* vpVar, int32_t lSize) = 0;
  virtual int16_t vn_BlobToFile(const char* cpFieldName, const char* cpFileName, int32_t iRecNo) = 0;
  virtual const char* vn_GetMemo(const char* cpFieldName, uint16_t uiLineWidth) = 0;
  // Sends nothing: the memo text stays the connection's.
  virtual void vn_MemDealloc(void* vpPtr) = 0;

  // --- Expressions on the current record.
  virtual int16_t vn_EvalLogical(const char* sExpression) = 0;
  virtual double vn_EvalNumeric(const char* sExpression) = 0;
  virtual const char* vn_EvalString(const char* sExpression) = 0;
  virtual int16_t vn_EvalTest(const char* sExpression) = 0;

  // --- Orders, keys and scopes.
  // Failures are swallowed (0).
  virtual int16_t vn_Index(const char* cpFileName, const char* cpExpr, int16_t iOption, int16_t bDescend,
                           const char* cpCondition) = 0;
  // Failures are swallowed (0).
  virtual int16_t vn_IndexTag(const char* cpFileName, const char* cpTagName, const char* cpExpr,
                              int16_t iOption, int16_t bDescend, const char* cpCondition) = 0;
  virtual void vn_IndexClose() = 0;
  virtual void vn_CloseIndexes() = 0;
  // Failures are swallowed (none).
  virtual const char* vn_IndexCondition() = 0;
  // Failures are swallowed (false).
  virtual int16_t vn_IndexFlip() = 0;
  virtual const char* vn_IndexKey() = 0;
  virtual const char* vn_IndexKeyField() = 0;
  virtual const char* vn_IndexName(int16_t iIndex) = 0;
  virtual int16_t vn_IndexOpen(const char* cpFileName) = 0;
  virtual int16_t vn_IndexOrd() = 0;
  virtual int16_t vn_IndexType() = 0;
  virtual int16_t vn_SetOrder(int16_t iIndex) = 0;
  virtual int16_t vn_TagArea(const char* cpTagName) = 0;
  virtual const char* vn_TagName(int16_t iTagArea) = 0;
  virtual int16_t vn_Reindex() = 0;
  virtual int16_t vn_KeyAdd(const char* cpTagname) = 0;
  virtual const char* vn_KeyData() = 0;
  virtual int16_t vn_KeyDrop(const char* cpTagname) = 0;
  virtual const char* vn_Descend(const char* cpKeyString) = 0;
  // Failures are swallowed (false).
  virtual int16_t vn_Seek(const char* cpKeyValue) = 0;
  virtual int16_t vn_SeekBin(const char* cpKeyValue, uint16_t uiLength) = 0;
  virtual int16_t vn_Found() = 0;
  virtual int16_t vn_SetScope(const char* cpLowVal, const char* cpHighVal) = 0;
  virtual const char* vn_GetScope(int16_t iWhichScope) = 0;
  virtual int16_t vn_RYOKeyAdd(const char* cpTagname, const char* cpKey) = 0;
  virtual int16_t vn_RYOKeyDrop(const char* cpTagname) = 0;

  // --- Queries, filters, record sets, relations.
  virtual int32_t vn_QueryRecCount() = 0;
  // Sets RowCount to the rows the query leaves; the query's result.
  virtual int32_t vn_QueryRowCount(const char* cpExpression, int32_t& RowCount) = 0;
  virtual int16_t vn_QueryTest(const char* cpExpression) = 0;
  virtual int16_t vn_GetQueryBit(int32_t lRecNum) = 0;
  virtual void vn_SetQueryBit(int32_t lRecNo, int16_t bValue) = 0;
  virtual void vn_SetFilter(const char* cpExpression) = 0;
  virtual const char* vn_DBFilter() = 0;
  // Sends nothing and answers false.
  virtual int16_t vn_FilterAlias(const char* cpAliasName, const char* cpFieldName) = 0;
  // Sends nothing and answers none.
  virtual const char* vn_FilterDlg(void* hwnd, const char* cpExpr, const char* cpCaption,
                                   int16_t bHasIndexList) = 0;
  virtual int32_t vn_Locate(const char* cpExpression, int16_t iDirection, int16_t bContinue) = 0;
  virtual int16_t vn_RYOFilterActivate(int16_t iFilterHandle, int16_t iBoolOperation) = 0;
  virtual int16_t vn_RYOFilterCopy() = 0;
  virtual int16_t vn_RYOFilterCreate() = 0;
  virtual int16_t vn_RYOFilterDestroy(int16_t iFilterHandle) = 0;
  virtual int16_t vn_RYOFilterGetBit(int16_t iFilterHandle, int32_t lRecNo) = 0;
  virtual int16_t vn_RYOFilterRestore(const char* cpFileName) = 0;
  virtual int16_t vn_RYOFilterSave(int16_t iFilterHandle, const char* cpFileName) = 0;
  virtual int16_t vn_RYOFilterSetBit(int16_t iFilterHandle, int32_t lRecNo, int16_t iOnOrOff) = 0;
  virtual void vn_SetRelation(uint16_t uiChildArea, const char* cpKeyExpr) = 0;

  // --- Creating and copying tables, encryption.
  virtual int16_t vn_CreateNew(const char* cpDataBaseName, const char* cpFileName, int16_t iRdeType,
                               int16_t iNumFields) = 0;
  virtual void vn_CreateField(const char* cpName, const char* cpType, int16_t iLength, int16_t iDecimals) = 0;
  virtual int16_t vn_CreateExec() = 0;
  // Failures are swallowed (false).
  virtual int16_t vn_CreateFrom(const char* cpFileName, const char* cpAlias, const char* cpStruFile,
                                int16_t iRDEType) = 0;
  virtual int16_t vn_CopyFile(const char* sToFileName) = 0;
  virtual int16_t vn_CopyFileText(const char* sTextFileName, int16_t iFileType) = 0;
  virtual int16_t vn_CopyStructure(const char* sFileName, const char* sAlias) = 0;
  virtual int16_t vn_DbfEncrypt() = 0;
  virtual int16_t vn_DbfDecrypt() = 0;
  virtual int16_t vn_IsEncrypted(int16_t iFileOrRec) = 0;
  virtual void vn_SetPassword(const char* cpEncodeKey) = 0;
  // The result is iLen bytes followed by a zero byte, in the answer buffer.
  virtual char* vn_Encrypt(const char* cpBuffer, const char* cpPassword, int32_t iLen) = 0;
  virtual char* vn_Decrypt(const char* cpBuffer, const char* cpPassword, int32_t iLen) = 0;

  // --- Settings of the server engine.
  virtual int32_t vn_SysProp(uint16_t uiSysItem, void* vpData) = 0;
  virtual void vn_SetCentury(int16_t uiOnOff) = 0;
  virtual void vn_SetDateFormat(uint16_t uiDateType) = 0;
  virtual void vn_SetDeleted(int16_t uiDeleted) = 0;
  virtual uint16_t vn_SetEpoch(uint16_t uiBaseYear) = 0;
  virtual void vn_SetExact(int16_t uiOnOff) = 0;
  virtual void vn_SetLockTimeout(int16_t iSeconds) = 0;
  virtual uint16_t vn_SetMemoBlockSize(uint16_t uiBlockSize) = 0;
  virtual void vn_SetSoftSeek(int16_t uiOnOff) = 0;
  virtual void vn_SetTranslate(int16_t uiOnOff) = 0;
  virtual void vn_SetTurboRead(int16_t uiOnOff) = 0;
  // Sends nothing.
  virtual void vn_SetStringType(uint16_t uiStringType) = 0;
  // Sends nothing.
  virtual void vn_SetGaugeHook(void* hwndGauge) = 0;
  virtual void vn_SetMachineCollation() = 0;
  virtual void vn_SetSystemCollation() = 0;
  virtual void vn_AddDudenCollation() = 0;
  virtual void vn_AddOlmarCollation() = 0;
};

}  // namespace vantor
