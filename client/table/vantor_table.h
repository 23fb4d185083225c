// TVantorTable: a dataset over one table of the core engine, held open as
// one engine work area. Locally (amLocal) it calls the engine bound in this
// process; in server mode (amServer) it sends the same operations through a
// ServerConnection. Every engine operation goes through one private
// dispatch method named eng_ and the operation; a public method selects the
// table's work area first, because the engine has one current work area for
// the whole process.
//
// Records live in two forms: the engine record image (byte 0 the deletion
// mark, every field as text at its offset) and the dataset record buffers
// of the base class (a flag byte and a native value per field, the
// calculated area, a cache of blob and memo values, the record number and
// bookmark flag). Reading converts image to buffer, posting buffer to image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server_api/server_connection.h"
#include "server_api/server_table_layout.h"
#include "table/environment_link.h"
#include "table/table_types.h"
#include "table/tag_structure.h"
#include "vcl/data_link.h"
#include "vcl/dataset.h"
#include "vcl/string_list.h"
#include "zr_api.h"

namespace vantor {

class TVnBlobStream;

// Value types of Replace, by the engine's type codes.
enum class TReplaceType : int16_t {
  rtShort = 1,       // pointer to a 32-bit integer (the engine reads its low half)
  rtLong = 2,        // pointer to a 32-bit integer
  rtDouble = 8,      // pointer to a double
  rtJulian = 32,     // pointer to a 32-bit Julian day number
  rtLogical = 128,   // pointer to a byte, non-zero for true
  rtText = 1024,     // zero-terminated 8-bit text
  rtText2 = 1025,
  rtDateText = 1056,  // a date as text in the program's short date format
  rtMemo = 3072,     // zero-terminated 8-bit text for a memo field
  rtBlobFile = 8192  // a file name: the blob is loaded from that file
};

class TVantorTable;

// Told when an open found index files whose tags may not hold the table's
// records (the engine's "rebuild the index", 800: a writer stopped
// half-way, or a pack whose new index file could not take its place); a
// walk or seek through such a tag can show a record twice or stand on
// another record. `message` is the engine's report. The table is open:
// the handler may rebuild the indexes (Reindex, on a table opened
// exclusively) or tell the user. A handler that raises fails the open.
using TVantorIndexDamagedEvent = std::function<void(TVantorTable& sender, const std::string& message)>;

// A table registers with the connection it uses as a TVantorConnectionUser,
// so the connection can close, reopen and finally let go of it.
class TVantorTable : public vcl::TDataSet, public TVantorConnectionUser {
 public:
  explicit TVantorTable(vcl::TComponent* owner = nullptr);
  ~TVantorTable() override;

  void Loaded() override;

  // --- What the connection asks of the tables that use it.
  bool Active() const noexcept override { return vcl::TDataSet::Active(); }
  void Open() override { vcl::TDataSet::Open(); }
  void Close() override { vcl::TDataSet::Close(); }
  bool IsTable() const override { return true; }
  // Leaves the connection (SetVantorConnection with none).
  void UnlinkConnection() override { SetVantorConnection(nullptr); }

  // --- Published properties
  ServerConnection* VantorConnection() const noexcept { return FVantorConnection; }
  void SetVantorConnection(ServerConnection* value);
  TAccessMethod AccessMethod() const noexcept { return FAccessMethod; }
  // Refused while the table is open.
  void SetAccessMethod(TAccessMethod value);
  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  // A folder (a name with '/') makes the table local; refused on an open
  // server table, which would otherwise change its access method unseen.
  void SetDatabaseName(const std::string& value);
  const std::string& TableName() const noexcept { return FTableName; }
  // Refused while a work area is held.
  void SetTableName(const std::string& value);
  TVantorTableType TableType() const noexcept { return FTableType; }
  void SetTableType(TVantorTableType value);
  TVantorCommitLevel CommitLevel() const noexcept { return FCommitLevel; }
  void SetCommitLevel(TVantorCommitLevel value);
  TEOFAction EOFAction() const noexcept { return FEOFAction; }
  void SetEOFAction(TEOFAction value) noexcept { FEOFAction = value; }
  bool Exclusive() const noexcept { return FExclusive; }
  void SetExclusive(bool value);
  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool value);
  bool TurboRead() const noexcept { return FTurboRead; }
  void SetTurboRead(bool value);
  bool OEMTranslate() const noexcept { return FTranslate; }
  void SetOEMTranslate(bool value);
  // The password of an encrypted table. Kept in memory only: nothing
  // stores, shows or logs it, and it is wiped when replaced or destroyed.
  bool HasPassword() const noexcept { return !FPassword.empty(); }
  void SetPassword(const std::string& value);
  int32_t FetchCount() const noexcept { return FFetchCount; }
  void SetFetchCount(int32_t value);
  const std::string& IndexName() const noexcept { return FIndexName; }
  // Raises on an open table when no order goes by `value`; a setter that
  // raises leaves IndexName and the engine's order as they were.
  void SetIndexName(const std::string& value);
  vcl::TIndexDefs& IndexDefs() noexcept { return FIndexDefs; }
  vcl::TStringList& ExtraIndexes() noexcept { return FExtraIndexes; }
  const std::string& ScopeBegin() const noexcept { return FScopeBegin; }
  const std::string& ScopeEnd() const noexcept { return FScopeEnd; }
  // True while a scope is in force. Turned off, the scope is lifted and
  // ScopeBegin and ScopeEnd keep naming it, for turning it on again; every
  // open puts it in force again. Turned on while it is on, the named scope
  // is put back where the engine holds another or none.
  bool Scoped() const noexcept { return FScoped; }
  void SetScopeBegin(const std::string& value);
  void SetScopeEnd(const std::string& value);
  void SetScoped(bool value);
  bool Sequenced() { return IsSequenced(); }
  void SetSequenced(bool value);
  TSequencedCount SequencedCount() const noexcept { return FSequencedCount; }
  void SetSequencedCount(TSequencedCount value) noexcept { FSequencedCount = value; }
  bool SpeedMode() const noexcept { return FSpeedMode; }
  void SetSpeedMode(bool value);
  const std::string& MasterFields() const { return FMasterLink.FieldNames(); }
  void SetMasterFields(const std::string& value);
  vcl::TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
  void SetMasterSource(vcl::TDataSource* value);
  std::string Version();
  // Without a handler, an open that finds damaged index files fails with
  // the engine's report (the table stays closed).
  TVantorIndexDamagedEvent OnIndexDamaged;

  // --- Public properties
  const std::string& ErrorMsg() const noexcept { return FErrorMsg; }
  int16_t WorkArea() const noexcept { return iWA; }
  int16_t Handle() const noexcept { return iWA; }
  const std::string& DataPath() const noexcept { return FDataPath; }
  int32_t LocateIndexOrd() const noexcept { return FLocateIndexOrd; }
  void SetLocateIndexOrd(int32_t value) noexcept { FLocateIndexOrd = value; }
  bool OptimisticCommit() const noexcept { return FOptimisticCommit; }
  void SetOptimisticCommit(bool value) noexcept { FOptimisticCommit = value; }
  bool WriteBlobHeader() const noexcept { return FWriteBlobHdr; }
  void SetWriteBlobHeader(bool value);
  TVantorDatabaseBase* Database();
  int32_t RecCount();
  bool Exists();

  // --- Opening
  // Adopts a work area opened elsewhere; true when the table is then active.
  bool AssignWorkArea(int16_t WA);
  // DataPath + the file part of TableName, with ".DBF" when it has no extension.
  std::string GetFullTableName();
  // The driver type from the table's files (or the server), as
  // TableFilesOf tells it: the type whose driver opens the table with its
  // own index and memo file; also stored in TableType. A local table with
  // DBT memos (first byte 0x83 or 0x86) is of type 4, whose driver reads it
  // here, never of type 1, which none serves.
  TVantorTableType GetTableType();

  // --- Navigation
  void Go(int32_t value);
  void GoTop();
  void GoBottom();
  void Skip(int32_t value);
  void Next() override;
  void Prior() override;
  int MoveBy(int distance) override;
  void Resync(vcl::TResyncMode mode) override;
  // Seeks a key on the current order; refused without an open table or an order.
  bool Seek(const std::string& value);
  bool SeekBin(const std::string& value, int iLength);
  // Selects the work area and puts the engine on the dataset's record; false when closed.
  bool SyncEngineCursor();
  // The engine record number of the dataset's record (the engine's own in speed mode).
  int32_t RecNo();
  int CompareBookmarks(const vcl::TBookmark& first, const vcl::TBookmark& second) override;
  bool BookmarkValid(const vcl::TBookmark& bookmark) override { return !bookmark.empty(); }
  void SetRecNo(int value) override;

  // --- Orders
  void GetIndexNames(vcl::TStringList& list);
  std::string IndexKey();
  int32_t IndexOrd();
  void OpenExtraIndexes();
  bool SetScope(const std::string& low, const std::string& high);
  // The fields of a key expression, ';'-separated: UPPER(NAME)+DTOS(BORN) gives NAME;BORN.
  static std::string IndexKeyFieldList(std::string_view expression);

  // --- Searching and filtering
  bool Locate(std::string_view keyFields, const vcl::Variant& keyValues, vcl::TLocateOptions options) override;
  vcl::Variant Lookup(std::string_view keyFields, const vcl::Variant& keyValues,
                      std::string_view resultFields) override;
  int32_t Query(const std::string& value);
  int32_t QueryRecCount();
  std::string DBFilter();
  void SetFiltered(bool value) override;
  void SetFilterText(std::string text) override;

  // --- Records and fields at engine level
  bool IsEncrypted(int16_t iFileOrRec);
  void RefreshCount();
  int32_t Count();
  int16_t FieldWidth(const std::string& name);
  int32_t SysProp(uint16_t item, void* data);
  void Delete() override;
  void Cancel() override;

  // --- Record state and table information (0, false or empty on a closed table)
  int16_t VantorBOF();
  int16_t VantorEOF();
  bool Bof() override;
  bool Eof() override;
  // Copies the engine record image of the dataset's record into `record`;
  // refuses a buffer shorter than RecSize().
  void VantorGetRecord(std::span<uint8_t> record);
  std::string Alias();
  std::string BaseDate();
  std::string BaseName();
  int16_t VantorFieldCount();
  std::string FieldName(int16_t number);
  std::string FieldType(const std::string& name);
  int16_t FieldDecimals(const std::string& name);
  int16_t FieldNum(const std::string& name);
  int16_t FieldOffset(const std::string& name);
  // Raises on a closed table.
  int32_t RecSize();
  bool Deleted();

  // --- Record changes
  // In speed mode these append a blank record in the engine at once; else
  // the dataset's Append.
  void Append();
  void AppendBlank();
  void Commit();
  void VantorDelete();
  void Recall();
  // Writes a whole record image (RecSize() bytes) over the current record.
  // Both this and PutBinary post an edit or insert in progress first (a new
  // record is appended) and leave the dataset editing the record as written.
  void PutRecord(std::span<const uint8_t> record);
  // Typed replacements of a field's value of the current record.
  void Replace(const std::string& fieldName, TReplaceType type, const void* value);
  void Replace(const std::string& fieldName, int32_t value);
  void Replace(const std::string& fieldName, double value);
  void Replace(const std::string& fieldName, bool value);
  void Replace(const std::string& fieldName, const std::string& text);
  void Replace(const std::string& fieldName, const char* text);
  void Replace(const std::string& fieldName, char character);
  void ReplaceJulian(const std::string& fieldName, int32_t julianDay);
  void ReplaceMemo(const std::string& fieldName, const std::string& text);
  void ReplaceFromFile(const std::string& fieldName, const std::string& fileName);
  // The raw bytes of a field of the current record; refuses a buffer shorter
  // than the field. Returns the field's width.
  int32_t GetBinary(const std::string& field, std::span<uint8_t> buffer);
  // Writes the field's raw bytes from `buffer`, which must hold the field's width.
  void PutBinary(const std::string& field, std::span<const uint8_t> buffer);
  bool AppendFrom(const std::string& fileName, int16_t sourceType, const std::string& scopeExpression);

  // --- Blobs and memos
  // Copies the blob into `buffer`; refuses a buffer shorter than the blob.
  int32_t GetBlob(const std::string& fieldName, std::span<uint8_t> buffer);
  std::string GetBlob(const std::string& fieldName);
  int32_t GetBlobLength(const std::string& fieldName);
  int32_t PutBlob(const std::string& fieldName, const void* data, int32_t size);
  bool BlobToFile(const std::string& fieldName, const std::string& fileName);
  std::string GetMemo(const std::string& fieldName, int16_t lineWidth = 0);

  // --- Typed field reads: the engine's record in speed mode, else the dataset's field
  char GetByte(const std::string& fieldName);
  vcl::TDateTime GetDate(const std::string& fieldName);
  std::string GetDateString(const std::string& fieldName);
  double GetDouble(const std::string& fieldName);
  int32_t GetInteger(const std::string& fieldName);
  int16_t GetLogical(const std::string& fieldName);
  int32_t GetLong(const std::string& fieldName);
  std::string GetString(const std::string& fieldName);
  // GetString as zero-terminated text, valid until the next call on the table.
  const char* GetStringEx(const std::string& fieldName);
  std::string GetTrimString(const std::string& fieldName);
  int32_t GetDateJulian(const std::string& fieldName);
  bool Empty(const std::string& fieldName);

  // --- Expressions on the current record
  bool EvalLogical(const std::string& expression);
  double EvalNumeric(const std::string& expression);
  std::string EvalString(const std::string& expression);
  // The expression's type (3 logical); 0 when it is not valid.
  int16_t EvalTest(const std::string& expression);

  // --- Creating and copying tables
  bool CreateNew(const std::string& fileName, int16_t rdeType, int16_t numFields);
  void CreateField(const std::string& fieldName, const std::string& fieldType, int16_t fieldLen, int16_t fieldDec);
  bool CreateExec();
  bool CreateFrom(const std::string& newFileName, const std::string& structureFile, int16_t rdeType);
  bool CopyStructure(const std::string& fileName);
  // A structure table of four fields (FIELD_NAME, FIELD_TYPE, FIELD_LEN,
  // FIELD_DEC), one record per field; false when it cannot be created.
  bool CopyStructureExtended(const std::string& fileName);
  bool CopyFile(const std::string& toFileName);
  bool CopyFileExt(const std::string& toFileName);
  bool CopyFileText(const std::string& textFileName, int16_t fileType);
  void DeleteTable();
  void EmptyTable();

  // --- Encryption
  bool DbfEncrypt();
  bool DbfDecrypt();
  std::string Encrypt(const std::string& data, const std::string& password);
  std::string Decrypt(const std::string& data, const std::string& password);

  // --- Index files and tags
  int16_t Index(const std::string& fileName, const std::string& expression, int16_t options, bool descending,
                const std::string& forClause);
  int16_t IndexTag(const std::string& fileName, const std::string& tagName, const std::string& expression,
                   int16_t options, bool descending, const std::string& forClause);
  int16_t IndexOpen(const std::string& fileName);
  int16_t OpenIndexFile(const std::string& fileName) { return IndexOpen(fileName); }
  void AddIndex(const std::string& name, const std::string& fields, vcl::TIndexOptions options);
  // Creates the table from FieldDefs (or the fields) with the tags of
  // IndexDefs; the table is left closed.
  void CreateTable();
  void Reindex();
  void IndexClose();
  void CloseIndexes();
  void CloseIndexFile(const std::string& indexFile);
  // Refused on a shared table.
  void DeleteIndex(const std::string& indexFile);
  // Raises for an order the table does not have; returns `order`.
  int16_t SetOrder(int16_t order);
  int16_t TagArea(const std::string& tagName);
  std::string TagName(int16_t tagArea);
  std::string IndexFileName(int16_t order);
  std::string IndexKeyField();
  std::string IndexCondition();
  int16_t IndexType();
  int16_t IndexFlip();
  std::string IndexExt() const;
  int IndexFieldCount();
  int TagCount();
  // The orders of the table; null when the engine cannot describe them.
  const TTagStructure* TagInfo();
  double OrderPosGet();
  void OrderPosSet(double value);
  int32_t OrderRecNo();
  bool KeyAdd(const std::string& tagName);
  bool KeyDrop(const std::string& tagName);
  std::string KeyData();
  void SetExtraIndexes(const vcl::TStringList& value);

  // --- Queries, filters, record sets
  int16_t QueryTest(const std::string& expression);
  // The engine's record-by-record filter; empty text lifts it.
  void SetFilter(const vcl::Variant& value);
  bool FilterAlias(const std::string& aliasName, const std::string& fieldName);
  // The filter builder, modal over `parent` (the host's window, opaque
  // here); the expression built, empty when cancelled.
  std::string FilterDlg(void* parent, const std::string& expression, const std::string& caption, bool hasIndexList);
  bool GetQueryBit(int32_t recNo);
  void SetQueryBit(int32_t recNo, bool value);
  int16_t RYOFilterCreate();
  int16_t RYOFilterCopy();
  bool RYOFilterSetBit(int16_t filter, int32_t recNo, bool on);
  bool RYOFilterGetBit(int16_t filter, int32_t recNo);
  bool RYOFilterActivate(int16_t filter, int16_t boolOperation);
  bool RYOFilterDestroy(int16_t filter);
  bool RYOFilterSave(int16_t filter, const std::string& fileName);
  bool RYOFilterRestore(const std::string& fileName);
  // The record found (the dataset moves onto it), 0 when none.
  int32_t VantorLocate(const std::string& expression, bool backwards, bool continueSearch);
  int32_t VantorLocateNext();
  void SetRelation(int16_t childArea, const std::string& keyExpression);

  // --- Locks
  bool RLock(int32_t recNo);
  void Unlock(int32_t recNo);
  bool FLock();
  int16_t LockCount();
  bool Locked(int32_t recNo);

  // --- Pack and zap: refused on a shared table
  void Pack();
  void Zap();

  // --- Engine options
  // Tells the table's engine (this process's, or its server for this
  // connection) the date code and century of the program's date texts, for
  // an open table the environment's own settings do not reach.
  void ApplyDateSettings(const TVantorDateSettings& settings);
  void SetGaugeFunc(ZR_GAUGEFUNC function);
  void SetGaugeHook(void* window);
  void MemDealloc(void* block);
  int16_t OpenMode();
  void SetSystemCollation();
  void SetMachineCollation();
  void AddDudenCollation();
  void AddOlmarCollation();
  // Writes the visible records as comma-separated text in cp1252; the title
  // line when `titles` is set and the file is not appended to.
  void ExportCSV(const std::string& fileName, bool stringQuote, bool titles, bool append);

  // --- Seeks, keys, scopes and ranges
  bool FindKey(const vcl::Variant& keyValues);
  void FindNearest(const vcl::Variant& keyValues);
  bool Found();
  std::string Descend(const std::string& value);
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  void GotoCurrent(TVantorTable& table);
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void SetRange(const vcl::Variant& startValues, const vcl::Variant& endValues);
  void CancelRange();
  std::string GetScope(int16_t whichScope);
  bool RYOKeyAdd(const std::string& tagName, const std::string& keyValue);
  bool RYOKeyDrop(const std::string& tagName);
  // The key text the engine compares for the first of `keyValues`.
  static std::string KeyValueToText(const vcl::Variant& keyValues);

  bool GetFieldData(vcl::TField* field, void* buffer) override;
  void SetFieldData(vcl::TField* field, const void* buffer) override;
  std::unique_ptr<vcl::TBlobStream> CreateBlobStream(vcl::TField* field, vcl::TBlobStreamMode mode) override;
  vcl::TDataSource* GetDataSource() override { return MasterSource(); }

 protected:
  // --- Dataset slots
  vcl::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(vcl::TRecordBuffer& buffer) override;
  vcl::TGetResult GetRecord(vcl::TRecordBuffer buffer, vcl::TGetMode mode, bool doCheck) override;
  int GetRecordSize() override { return FRecInfoOfs; }
  void InternalInitRecord(vcl::TRecordBuffer buffer) override;
  void GetBookmarkData(vcl::TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(vcl::TRecordBuffer buffer, const void* data) override;
  vcl::TBookmarkFlag GetBookmarkFlag(vcl::TRecordBuffer buffer) override;
  void SetBookmarkFlag(vcl::TRecordBuffer buffer, vcl::TBookmarkFlag flag) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(vcl::TRecordBuffer buffer) override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() override { return FCursorOpen; }
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(vcl::TRecordBuffer buffer, bool append) override;
  void InternalRefresh() override;
  bool GetCanModify() override { return !FReadOnly; }
  int GetRecordCount() override;
  int GetRecNo() override;
  bool IsSequenced() override;
  void ClearCalcFields(vcl::TRecordBuffer buffer) override;
  void ClearBuffers() override;
  void UpdateIndexDefs() override;
  void DoAfterOpen() override;
  void DoBeforeEdit() override;
  void DoBeforeInsert() override;
  void DoAfterInsert() override;
  void DoAfterCancel() override;
  void DoAfterScroll() override;
  void DoOnNewRecord() override;
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

  virtual void BeforeMove();
  virtual void AfterMove();

 private:
  friend class TVnBlobStream;
  class AreaRestore;

  // The cached value of a blob or memo field of one record buffer.
  struct BlobCacheEntry {
    int32_t size;
    uint8_t* data;       // size + 1 bytes ending in a zero byte, or none
    char reference[10];  // the field's reference in the record image
    char spare[10];
    uint8_t modified;    // 255: written by a blob stream, to be stored
    uint8_t loaded;      // 255: read from the engine for this record
  };

  // --- Dispatch: one method per engine operation, local or server.
  bool server() const noexcept { return FAccessMethod == TAccessMethod::amServer; }
  // Why the last step that writes or maintains the table was refused: the
  // engine's first report since it began (on a server, the server's
  // report); empty when none was given.
  std::string EngineFailureReport();
  ServerConnection& connection();
  std::string eng_Alias(int16_t area);
  // The new record number; 0 when the engine refused the append.
  int32_t eng_AppendBlank();
  int16_t eng_AppendFrom(const char* fileName, int16_t sourceType, const char* scope);
  const char* eng_BaseDate();
  const char* eng_BaseName();
  int16_t eng_BlobToFile(const char* field, const char* fileName);
  int16_t eng_Bof();
  void eng_Close();
  void eng_CloseIndexes();
  int16_t eng_Commit();
  int16_t eng_CopyFile(const char* target);
  int16_t eng_CopyFileText(const char* textFile, int16_t fileType);
  int16_t eng_CopyStructure(const char* fileName, const char* alias);
  int32_t eng_Count();
  int16_t eng_CreateExec();
  void eng_CreateField(const char* name, const char* type, int16_t length, int16_t decimals);
  int16_t eng_CreateFrom(const char* fileName, const char* alias, const char* structureFile, int16_t tableType);
  int16_t eng_CreateNew(const char* fileName, const char* alias, int16_t tableType, int16_t fieldCount);
  int16_t eng_DbfDecrypt();
  int16_t eng_DbfEncrypt();
  const char* eng_DBFilter();
  char* eng_Decrypt(char* buffer, const char* password, int32_t length);
  int16_t eng_Delete();
  int16_t eng_Deleted();
  int16_t eng_DeleteFile(const char* fileName);
  const char* eng_Descend(const char* key);
  int16_t eng_Empty(const char* field);
  int16_t eng_Eof();
  char* eng_Encrypt(char* buffer, const char* password, int32_t length);
  int16_t eng_EvalLogical(const char* expression);
  double eng_EvalNumeric(const char* expression);
  const char* eng_EvalString(const char* expression);
  int16_t eng_EvalTest(const char* expression);
  int16_t eng_FieldCount();
  int16_t eng_FieldDecimals(const char* field);
  const char* eng_FieldName(int16_t number);
  int16_t eng_FieldNum(const char* field);
  int16_t eng_FieldOffset(const char* field);
  const char* eng_FieldType(const char* field);
  int16_t eng_FieldWidth(const char* field);
  int16_t eng_FileExists(const char* fileName);
  int16_t eng_FilterAlias(const char* alias, const char* field);
  const char* eng_FilterDlg(void* window, const char* expression, const char* caption, int16_t hasIndexList);
  int16_t eng_Flock();
  int16_t eng_Found();
  // At most `capacity` bytes reach `target` on a server; the engine is
  // given a buffer at least as long as the blob by every caller.
  int32_t eng_GetBlob(const char* field, void* target, int32_t capacity);
  int32_t eng_GetBlobLength(const char* field);
  const char* eng_GetByte(const char* field);
  int32_t eng_GetDateJulian(const char* field);
  const char* eng_GetDateString(const char* field);
  double eng_GetDouble(const char* field);
  int16_t eng_GetInteger(const char* field);
  int16_t eng_GetLogical(const char* field);
  int32_t eng_GetLong(const char* field);
  const char* eng_GetMemo(const char* field, int16_t lineWidth);
  int16_t eng_GetQueryBit(int32_t recNo);
  void eng_GetRecord(uint8_t* target);
  const char* eng_GetScope(int16_t which);
  const char* eng_GetString(const char* field);
  const char* eng_GetTrimString(const char* field);
  void eng_Go(int32_t recNo);
  void eng_GoBottom();
  void eng_GoTop();
  int16_t eng_Index(const char* fileName, const char* key, int16_t options, bool descending, const char* condition);
  void eng_IndexClose();
  const char* eng_IndexCondition();
  int16_t eng_IndexFlip();
  const char* eng_IndexKey();
  const char* eng_IndexKeyField();
  const char* eng_IndexName(int16_t order);
  int16_t eng_IndexOpen(const char* fileName);
  int16_t eng_IndexOrd();
  int16_t eng_IndexTag(const char* fileName, const char* tagName, const char* key, int16_t options,
                       bool descending, const char* condition);
  int16_t eng_IndexType();
  int16_t eng_IsEncrypted(int16_t which);
  int16_t eng_KeyAdd(const char* tagName);
  const char* eng_KeyData();
  int16_t eng_KeyDrop(const char* tagName);
  int32_t eng_Locate(const char* expression, int16_t direction, bool continueSearch);
  int16_t eng_LockCount();
  int16_t eng_Locked(int32_t recNo);
  void eng_MemDealloc(void* block);
  int16_t eng_OpenMode();
  double eng_OrderPosGet();
  void eng_OrderPosSet(double position);
  int32_t eng_OrderRecNo();
  int16_t eng_Pack();
  int32_t eng_PutBlob(const char* field, const void* data, int32_t size);
  int16_t eng_PutRecord(const uint8_t* record);
  int32_t eng_Query(const char* expression);
  int32_t eng_QueryRecCount();
  int16_t eng_QueryTest(const char* expression);
  int16_t eng_Recall();
  int32_t eng_RecCount();
  int32_t eng_RecNo();
  int32_t eng_RecSize();
  int16_t eng_Reindex();
  int16_t eng_Replace(const char* field, int16_t typeCode, const void* value);
  int16_t eng_Rlock(int32_t recNo);
  int16_t eng_RYOFilterActivate(int16_t filter, int16_t operation);
  int16_t eng_RYOFilterCopy();
  int16_t eng_RYOFilterCreate();
  int16_t eng_RYOFilterDestroy(int16_t filter);
  int16_t eng_RYOFilterGetBit(int16_t filter, int32_t recNo);
  int16_t eng_RYOFilterRestore(const char* fileName);
  int16_t eng_RYOFilterSave(int16_t filter, const char* fileName);
  int16_t eng_RYOFilterSetBit(int16_t filter, int32_t recNo, int16_t on);
  int16_t eng_RYOKeyAdd(const char* tagName, const char* key);
  int16_t eng_RYOKeyDrop(const char* tagName);
  int16_t eng_Seek(const char* key);
  int16_t eng_SeekBin(const char* key, int16_t length);
  int32_t eng_Select(int16_t area);
  void eng_SetFilter(const char* expression);
  void eng_SetGaugeFunc(ZR_GAUGEFUNC function);
  void eng_SetGaugeHook(void* window);
  int16_t eng_SetOrder(int16_t order);
  void eng_SetPassword(const char* password);
  void eng_SetQueryBit(int32_t recNo, bool value);
  void eng_SetRelation(int16_t childArea, const char* keyExpression);
  void eng_SetSoftSeek(bool on);
  int16_t eng_SetScope(const char* low, const char* high);
  void eng_SetStringType(int16_t type);
  void eng_SetTranslate(bool on);
  void eng_SetTurboRead(bool on);
  void eng_Skip(int32_t count);
  int32_t eng_SysProp(int16_t item, void* data);
  int16_t eng_TagArea(const char* tagName);
  int16_t eng_TagCount();
  const char* eng_TagName(int16_t order);
  void eng_Unlock(int32_t recNo);
  int16_t eng_UseEx(const char* first, const char* second, int16_t openMode, int16_t tableType, int16_t commitLevel);
  const char* eng_Version();
  int16_t eng_WorkArea(const char* alias);
  int16_t eng_Zap();

  // --- Open and close
  [[noreturn]] void RaiseTableError(const std::string& text);
  // Raises the component's error for a step the engine refused: `what`,
  // then on a line of its own the engine's report. A refused write,
  // commit or maintenance step is never passed over, whatever the error
  // level or error function.
  [[noreturn]] void RaiseEngineFailure(const std::string& what);
  void CheckEngineStep(bool done, const char* what) {
    if (!done) RaiseEngineFailure(what);
  }
  // Around each move of the engine: BeginMove forgets the reports so far;
  // CheckMove raises `what` with the engine's (or the server's) report when
  // the move was not made.
  void BeginMove();
  void CheckMove(const char* what);
  // Whether deleted records disappear from view: the engine hides them, or
  // the current order's condition leaves them out.
  bool DeletedRecordsHidden();
  // Whether record `recNo` is deleted while deleted records are hidden (a
  // bookmark to a record another user deleted since): no record the dataset
  // may stand on. Moves the engine only, off the dataset's record.
  bool HiddenDeletedRecord(int32_t recNo);
  // Deletes the engine's current record, commits, and raises unless the
  // record is then marked deleted.
  void DeleteEngineRecord();
  // The engine's report of a damaged tag among those since the open began; empty when none.
  std::string IndexDamageReported();
  void RefreshDefinitions();
  std::string MakeAlias(const std::string& tableName);
  int16_t DriverTypeOf() const;
  int16_t OpenModeOf() const;
  void ApplyEnvSettings();
  void OpenWorkArea();
  void OpenServerWorkArea(int16_t driverType, int16_t openMode);
  // Reads the server table's structure once and checks it, with the field
  // count and record size, before anything is sized from them; a layout
  // no DBF table has closes the server's work area and raises.
  void ReadServerLayout();
  void DescribeEngineField(int index, std::string& name, std::string& type, int& width, int& decimals,
                           int& offset);
  void CreateDefaultFields();
  void LayOutRecordBuffers();

  // --- Record buffers
  uint8_t* slotOf(vcl::TField* field, vcl::TRecordBuffer buffer) const;
  vcl::TRecordBuffer fieldReadBuffer() const;
  BlobCacheEntry* blobEntries(vcl::TRecordBuffer buffer) const;
  BlobCacheEntry* BlobCacheEntryOf(vcl::TField* field) const;
  static void resetEntry(BlobCacheEntry& entry);
  // A blob field's new value, kept in its cache entry as the field's value
  // until the post stores it or a cancel drops it: no read of the engine's
  // over it (a copy of `size` bytes is taken). A memo text longer than the
  // engine stores is refused, and the field keeps its value.
  void keepBlobChange(vcl::TField* field, BlobCacheEntry& entry, const void* bytes, int32_t size);
  void releaseBlobCache(vcl::TRecordBuffer buffer);
  int32_t recordNumberOf(vcl::TRecordBuffer buffer) const;
  void setRecordInfo(vcl::TRecordBuffer buffer, int32_t recNo, vcl::TBookmarkFlag flag);
  void ReadEngineRecord(vcl::TRecordBuffer buffer);
  // Converts the buffer's values into `image`; throws before touching the
  // engine when a value does not fit its field.
  void BuildEngineImage(vcl::TRecordBuffer buffer, std::vector<uint8_t>& image);
  void WriteEngineRecord(vcl::TRecordBuffer buffer);
  // Appends a blank record and stores `buffer` in it (with its changed
  // memos and blobs when `withBlobs`), committed. A step that raises takes
  // the new record back before the failure goes on: no live record of a
  // failed post stays, blank or half-written, whatever the engine kept.
  void StoreNewRecord(vcl::TRecordBuffer buffer, bool withBlobs);
  void TakeBackNewRecord(int32_t recNo, vcl::TRecordBuffer buffer) noexcept;
  void WriteModifiedBlobs(vcl::TRecordBuffer buffer);
  bool HasModifiedBlobs(vcl::TRecordBuffer buffer);

  // --- Fetching
  vcl::TGetResult FetchBlock(bool firstCrack, bool lastCrack, vcl::TGetMode mode);
  void EnsureFetchBuffers();
  void FreeFetchBuffers();
  bool AcceptedByFilter(vcl::TRecordBuffer buffer);
  int32_t GetRecOrdinal();

  // --- Orders, locate and the master link
  void RefreshMasterLink();
  void MasterChanged();
  void MasterDisabled();
  std::string MasterKeyText();
  std::string KeyFieldByIndex(int n);
  // Seeks the first key value on the current order, which `restore`
  // puts back as it was noted there (with exact matching) before it returns.
  bool SeekByKey(const std::vector<vcl::TField*>& fields, const vcl::Variant& keyValues, AreaRestore& restore,
                 vcl::TLocateOptions options);
  // Puts the scope ScopeBegin and ScopeEnd name in force in the engine, as
  // an open does while Scoped is on; Scoped then tells whether the engine
  // took it (the bounds stay named either way).
  void ApplyNamedScope();
  // Puts the dataset filter `text` in force as the engine's query when
  // `filtered`, else lifts the query; nothing when the table is closed.
  void ApplyFilterText(const std::string& text, bool filtered);

  // --- Folder and database
  std::string ResolveDataPath();
  void UpdateDataPath();
  // Locally the name of the existing file that `name` means without regard
  // to case (the name itself when none exists); on a server `name` as given.
  std::string ExistingFileName(const std::string& name);
  // The existing local file `file` names in any letter case, nothing when
  // there is none. Raises with the system's reason when its folder cannot
  // be listed: the file may be there, and a step that went on without it
  // would leave it behind (an index its writes no longer keep).
  std::optional<std::filesystem::path> LocalFileInAnyCase(const std::filesystem::path& file);

  // --- Guards of the engine-level operations
  // Raises "Cannot perform this operation on a closed table" unless a work area is held.
  void CheckOpen();
  // Raises on a read-only table while no error function is installed.
  void CheckWritable();
  // Raises unless the dataset is being edited or inserted (speed mode passes).
  void CheckEditState();
  // Raises unless the table has a current order.
  void CheckActiveOrder();
  // Raises on a shared table while no error function is installed.
  void CheckExclusive();
  // Raises unless the dataset holds a current record.
  void CheckNotEmpty();
  // The engine stands on the dataset's record afterwards; false when closed.
  bool SyncGuard() { return SyncEngineCursor(); }
  // Selects the work area; false when the table is not open.
  bool SelectIfOpen();
  // The engine's record image of the dataset's record, read afresh.
  void ReadCurrentImage();
  // Before a write of the engine's record that the dataset then reads back:
  // an edit or insert in progress is posted and the record edited again as
  // stored, so that the read-back drops nothing of it (none in speed mode).
  void PostPendingEdit();
  // Looks a field up by name for the raw-byte accesses: its offset in the
  // image and its width; raises when there is no such field.
  std::pair<int32_t, int32_t> FieldBytes(const std::string& field);
  void RefreshOrders();
  // The table stands in natural order because the order IndexName names is
  // not open (its tags could not be read, or it went with a failed
  // rebuild): IndexName says so.
  void ForgetIndexName();
  // The order IndexName `value` names (opening its index file where it is
  // one of its own); 0 when there is none.
  int16_t OrderOfIndexName(const std::string& value);
  // Makes `order` the engine's order; raises when the engine walks another.
  void SelectOrder(int16_t order);
  // Closes the order of an index file (and deletes the file when asked).
  void RemoveIndexFile(const std::string& indexFile, bool deleteFile);
  void ExtraIndexesChanged();
  void EnterSetKey(TVantorRangeSet range, bool clear);
  // Seeks `key` on the current order and moves the dataset onto the record
  // found; a nearest search lands on the next greater key too. True when
  // the key was found exactly.
  bool SeekKeyText(const std::string& key, bool nearest);
  bool GotoKeyValue(bool nearest);
  void RecordRangeValue(vcl::TField* field);
  void WriteCSVRecords(std::string& out, const std::string& quote);
  std::string CSVValue(int index, const std::string& quote);

  // Fields of the component.
  bool FIndirectlyAssigned = false;
  TVantorCommitLevel FCommitLevel = TVantorCommitLevel::clNormal;
  vcl::TStringList FStructList;
  std::vector<ServerFieldLayout> FServerFields;  // FStructList read and checked
  std::string FLastIndexNameVar, FLastScopeVar;
  int32_t FFetchCount = 50;
  int32_t FFetchLastRec = 0;
  vcl::TGetMode FFetchSavedDirection = vcl::TGetMode::gmCurrent;
  int32_t FFetchReadCount = -1;
  std::vector<FetchList> FFetchRecs;
  std::vector<std::unique_ptr<uint8_t[]>> FFetchData;  // the Data of each entry
  // EngineReportsSoFar() when the move under way began.
  uint64_t FReportsBeforeMove = 0;
  // The server's report that ended the last block early; empty when none.
  std::string FFetchFailure;
  int32_t FRecNo = 0;
  int32_t fFRecOrdinal = -1;
  std::string LLocateExpression;
  bool LLocateDirection = false;
  bool FAddingIndex = false;
  TVantorRangeSet FRangeSet = TVantorRangeSet::rsNone;
  vcl::Variant FRangeStart, FRangeEnd;
  std::string FStringEx;
  TTagStructure m_TagInfo;
  bool FCachedUpdates = false;
  bool FCountNeedsRefresh = true;
  bool FCentury = true, FExact = false, FSoftSeek = false;
  TVantorDateFrmt FDateFormat = TVantorDateFrmt::dfAmerican;
  // The code the engine (or the server) is told for FDateFormat.
  int16_t FEngineDateCode = 0;
  bool FTranslate = false;
  int32_t FMemoBlockSize = 0;
  std::string FErrorMsg;
  int32_t FErrorFunc = -1;
  int32_t FRecSize = 0;
  int32_t FEpoch = 1980;
  int32_t FErrorLevel = 1;
  bool FDeleted = false;
  TEOFAction FEOFAction = TEOFAction::eaMoveLast;
  int32_t FRowCount = -1, FRecCount = -1;
  TSequencedCount FSequencedCount = TSequencedCount::scRawCount;
  std::string FDatabaseName;
  TVantorDatabaseBase* FDatabase = nullptr;
  TVantorTableType FTableType = TVantorTableType::ttZRFOX;
  bool FTurboRead = false;
  bool FApplyEnvSettings = false;
  // The program's date settings, where the environment's settings are not
  // meant for this table's access method.
  std::optional<TVantorDateSettings> FProgramDates;
  std::string FPassword;
  int16_t iWA = 0;
  std::string FScopeBegin, FScopeEnd;
  bool FScoped = false;
  bool FSpeedMode = false;
  std::string FDataPath;
  bool FSequenced = true;
  vcl::TStringList FExtraIndexes;
  vcl::TIndexDefs FIndexDefs{this};
  vcl::TMasterDataLink FMasterLink{this};
  int32_t FRecBufSize = 0, FRecInfoOfs = 0, FBlobCacheOfs = 0, FCalcFieldsOfs = 0;
  int32_t FBlobCount = 0;
  std::string FTableName;
  bool FExclusive = false, FReadOnly = false;
  std::vector<TFieldInfo> LFieldOffsets;
  bool FCursorOpen = false;
  bool FFirstCrack = false, FLastCrack = false;
  std::string FIndexName;
  bool FAppending = false;
  int32_t FOldRec = 0;
  bool FWriteBlobHdr = true;
  std::vector<uint8_t> LMXERecordBuffer;
  // The engine's image of the record the last WriteEngineRecord wrote, as
  // it read it before the write.
  std::vector<uint8_t> FImageBeforeWrite;
  // Set when a move or read of the engine (or of the server) raised or
  // served nothing, cleared by the next read that ends with a record or an
  // end: an empty dataset then shows no record of the table rather than an
  // empty table, and an Edit there (which the dataset base makes an insert)
  // raises.
  bool FReadFailed = false;
  bool LOpeningTable = false;
  std::string FFilterStr;
  bool FFiltered = false;
  vcl::TRecordBuffer LFilterRecordBuffer = nullptr;
  int32_t FMXEFieldCount = 0;
  int32_t FLocateIndexOrd = 0;
  int32_t FIndexOrd = 0;
  std::string FIndexCondition;
  bool FOptimisticCommit = true;
  TAccessMethod FAccessMethod = TAccessMethod::amLocal;
  bool FIsEncrypted = false;
  bool FUpdateLockList = true;
  ServerConnection* FVantorConnection = nullptr;
  // Set while the server's record pointer may stand elsewhere than the
  // dataset's record (a fetched block moves it on); cleared by eng_Go.
  bool FServerCursorAway = false;
  // The engine's report of damaged index files from the open under way,
  // for DoAfterOpen to pass on; empty when there was none.
  std::string FIndexDamage;
  std::vector<std::string> FFieldName, FFieldType;
  std::vector<int32_t> FFieldWidth, FFieldDecimals, FFieldOffset;
  int32_t FFieldCount = 0;
};

}  // namespace vantor
