// The server twins of the core engine's entry points: vn_<EntryPoint> sends
// one request under its four-digit code, its arguments as fixed-width text
// fields, and converts the answer into the entry point's result type. A
// table in server mode calls these after selecting its work area.
//
// Every wrapper catches the failures of its request and reports them once
// through ClientError ("VantorConnection.<Name>", "<Name>" unless noted);
// the result is then 0, false or the empty text. Truth values are -1 and 0.
// The steps that write or maintain the table answer nothing when the
// server's engine did them, and "N", the engine's error number (8 hex
// digits) and its report when it refused: the wrapper returns false then
// and keeps the report for LastRefusal. Only an empty answer that truly
// came is "done": a request the transport failed (not connected, lost
// connection, time-out), with OnError assigned or not, fails the step with
// the transport's report kept as LastRefusal, and an answer that is neither
// empty nor a refusal fails it as an unexpected answer. An append and the
// creation of an order answer their number, and may put such a refusal
// behind a 0, and so may the reads of a field as a whole number (GetInteger,
// GetLong), whose value the type may not hold. The moves (Go, GoTop, GoBottom, Skip, Seek, SeekBin, Locate
// and the paging blocks) keep a refusal, or the transport's failure, for
// LastRefusal too, and clear it when the move was made.
// The members a table in server mode calls implement ServerConnection.
// Text results point into the connection's answer buffer and stay valid
// until the next request. Values longer than their field, and numbers that
// do not fit theirs, are refused before anything is sent. Wrappers that
// copy an answer into a caller's buffer take its capacity and copy no more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "session/vantor_session.h"
#include "zr_api.h"

namespace vantor {

class TVantorEngineRequests : public TVantorSession {
 public:
  // Requests without payload.
  int32_t vn_RecCount() override;
  int32_t vn_Append();
  int32_t vn_AppendBlank() override;
  int16_t vn_Bof() override;
  int16_t vn_Delete() override;
  int16_t vn_Deleted() override;
  int16_t vn_Eof() override;  // no report
  void vn_GoBottom() override;
  void vn_GoTop() override;
  int32_t vn_RecNo() override;
  int16_t vn_Commit() override;
  int32_t vn_RecSize() override;
  int32_t vn_Count() override;
  int32_t vn_QueryRecCount() override;
  int32_t vn_OrderRecNo() override;
  int16_t vn_Pack() override;
  int16_t vn_Zap() override;
  void vn_Close() override;
  double vn_OrderPosGet() override;
  int16_t vn_IndexOrd() override;
  int32_t vn_IndexCount();
  int32_t vn_IndexDescending();
  const char* vn_BaseDate() override;
  const char* vn_BaseName() override;
  void vn_CloseIndexes() override;
  int16_t vn_DbfDecrypt() override;
  int16_t vn_DbfEncrypt() override;
  const char* vn_DBFilter() override;
  int16_t vn_Reindex() override;
  int16_t vn_Flock() override;  // no report
  int16_t vn_Found() override;
  void vn_IndexClose() override;
  const char* vn_IndexCondition() override;  // no report
  int16_t vn_IndexType() override;
  const char* vn_IndexKey() override;
  const char* vn_IndexKeyField() override;
  int16_t vn_CreateExec() override;
  void vn_CloseAll();
  int16_t vn_IndexFlip() override;  // no report
  int16_t vn_Recall() override;
  const char* vn_KeyData() override;
  const char* vn_GetFields();
  uint16_t vn_LockCount() override;
  int16_t vn_RYOFilterCopy() override;
  int16_t vn_RYOFilterCreate() override;
  uint16_t vn_FieldCount() override;
  const char* vn_Version() override;
  int16_t vn_OpenMode() override;
  void vn_SetSystemCollation() override;
  void vn_SetMachineCollation() override;
  void vn_AddDudenCollation() override;
  void vn_AddOlmarCollation() override;
  int16_t vn_tps_BeginTransaction();
  int16_t vn_tps_Commit();
  int16_t vn_tps_RollBack();

  // Stream answers. vn_GetRecord copies exactly `iRecSize` bytes of the
  // record image; a shorter answer is a failure and leaves the buffer as it
  // was. vn_DBRlockList copies at most `capacity` bytes and returns how many.
  void vn_GetRecord(uint8_t* cpRecord, int32_t iRecSize) override;
  // The field structure of the current work area in ReadStream (five lines
  // per field); nullptr after a failure.
  vcl::TMemoryStream* vn_GetStructure() override;
  int32_t vn_DBRlockList(char* ulpArray, int32_t capacity);

  // Requests with one text argument.
  int32_t vn_Query(const char* cpExpression);
  int32_t vn_GetBlobLength(const char* cpFieldName) override;
  const char* vn_GetByte(const char* cpFieldName) override;
  int32_t vn_GetDateJulian(const char* cpFieldName) override;
  const char* vn_GetDateString(const char* cpFieldName) override;
  double vn_GetDouble(const char* cpFieldName) override;
  int16_t vn_GetInteger(const char* cpFieldName) override;
  int16_t vn_GetLogical(const char* cpFieldName) override;
  int32_t vn_GetLong(const char* cpFieldName) override;
  const char* vn_GetString(const char* cpFieldName) override;
  const char* vn_GetTrimString(const char* cpFieldName) override;
  int16_t vn_KeyAdd(const char* cpTagname) override;
  int16_t vn_KeyDrop(const char* cpTagname) override;
  int16_t vn_Seek(const char* cpKeyValue) override;  // no report
  const char* vn_Descend(const char* cpKeyString) override;
  int16_t vn_TagArea(const char* cpTagName) override;
  int16_t vn_Empty(const char* sFieldName) override;  // no report
  int16_t vn_EvalLogical(const char* sExpression) override;
  double vn_EvalNumeric(const char* sExpression) override;
  const char* vn_EvalString(const char* sExpression) override;
  int16_t vn_EvalTest(const char* sExpression) override;
  void vn_SetPassword(const char* cpEncodeKey) override;  // not awaited
  int16_t vn_QueryTest(const char* cpExpression) override;
  uint16_t vn_WorkArea(const char* cpAlias) override;
  void vn_SetFields(const char* FFields);
  void vn_SetFilter(const char* cpExpression) override;  // not awaited
  int16_t vn_RYOFilterRestore(const char* cpFileName) override;
  int16_t vn_RYOKeyDrop(const char* cpTagname) override;
  uint16_t vn_FieldDecimals(const char* cpFieldName) override;
  uint16_t vn_FieldNum(const char* cpFieldName) override;
  uint16_t vn_FieldOffset(const char* cpFieldName) override;
  const char* vn_FieldType(const char* cpFieldName) override;
  uint16_t vn_FieldWidth(const char* cpFieldName) override;
  int32_t vn_TagDelete(const char* cpTagname);
  // The records the expression selects; RowCount receives the rows the
  // table then shows.
  int32_t vn_QueryRowCount(const char* cpExpression, int32_t& RowCount) override;
  // Copies at most `capacity` bytes of the blob to `vpVar`; returns how many.
  int32_t vn_GetBlob(const char* cpFieldName, void* vpVar, int32_t capacity) override;

  // Requests with one number or flag.
  int32_t vn_Go(int32_t lRecNum) override;
  int16_t vn_Rlock(int32_t lRecNum) override;
  void vn_SetSoftSeek(int16_t uiOnOff) override;
  void vn_SetExact(int16_t uiOnOff) override;
  int16_t vn_SetOrder(int16_t iIndex) override;
  void vn_SetDeleted(int16_t uiDeleted) override;
  void vn_Skip(int32_t lNumRecs) override;
  void vn_Unlock(int32_t lRecNum) override;
  int32_t vn_CommitLevel(int32_t iVal);
  const char* vn_TagName(int16_t iTagArea) override;
  const char* vn_IndexName(int16_t iIndex) override;
  const char* vn_Alias(uint16_t iWA) override;
  int16_t vn_GetQueryBit(int32_t lRecNum) override;
  const char* vn_GetScope(int16_t iWhichScope) override;
  void vn_SetCentury(int16_t uiOnOff) override;
  void vn_SetDateFormat(uint16_t uiDateType) override;
  void vn_OrderPosSet(double dPosition) override;
  void vn_SetTurboRead(int16_t uiOnOff) override;
  void vn_SetLockTimeout(int16_t iSeconds) override;  // not awaited
  int16_t vn_IsEncrypted(int16_t iFileOrRec) override;
  int16_t vn_Locked(int32_t lRecNum) override;
  void vn_SetTranslate(int16_t uiOnOff) override;  // not awaited
  uint16_t vn_SetEpoch(uint16_t uiBaseYear) override;
  uint16_t vn_SetMemoBlockSize(uint16_t uiBlockSize) override;
  int16_t vn_RYOFilterDestroy(int16_t iFilterHandle) override;
  const char* vn_FieldName(uint16_t uiFieldNum) override;
  int32_t vn_QuerySetExact(int32_t bSetQueryExact);

  // Requests with several fields.
  int16_t vn_AppendFrom(const char* cpFileName, int16_t iSourceType, const char* cpScopeExpr) override;  // no report
  int16_t vn_BlobToFile(const char* cpFieldName, const char* cpFileName, int32_t iRecNo) override;
  const char* vn_GetMemo(const char* cpFieldName, uint16_t uiLineWidth) override;
  int32_t vn_Locate(const char* cpExpression, int16_t iDirection, int16_t bContinue) override;
  int16_t vn_Index(const char* cpFileName, const char* cpExpr, int16_t iOption, int16_t bDescend,
                   const char* cpCondition) override;  // no report
  int16_t vn_CopyFile(const char* sToFileName) override;
  int16_t vn_CopyFileText(const char* sTextFileName, int16_t iFileType) override;
  void vn_CreateField(const char* cpName, const char* cpType, int16_t iLength, int16_t iDecimals) override;
  int16_t vn_CreateFrom(const char* cpFileName, const char* cpAlias, const char* cpStruFile,
                        int16_t iRDEType) override;  // no report
  int16_t vn_CreateNew(const char* cpDataBaseName, const char* cpFileName, int16_t iRdeType,
                       int16_t iNumFields) override;
  // `vpData` is the item's value itself, as the engine's zr_SysProp takes it.
  int32_t vn_SysProp(uint16_t uiSysItem, void* vpData) override;
  int16_t vn_IndexTag(const char* cpFileName, const char* cpTagName, const char* cpExpr, int16_t iOption,
                      int16_t bDescend, const char* cpCondition) override;  // no report
  int16_t vn_SetScope(const char* cpLowVal, const char* cpHighVal) override;
  int32_t vn_PutMemo(const char* cpFieldName, const char* vpData);
  void vn_SetQueryBit(int32_t lRecNo, int16_t bValue) override;  // not awaited
  int16_t vn_SeekBin(const char* cpKeyValue, uint16_t uiLength) override;
  void vn_SetRelation(uint16_t uiChildArea, const char* cpKeyExpr) override;
  int16_t vn_RYOFilterActivate(int16_t iFilterHandle, int16_t iBoolOperation) override;
  int16_t vn_RYOFilterGetBit(int16_t iFilterHandle, int32_t lRecNo) override;
  int16_t vn_RYOFilterSave(int16_t iFilterHandle, const char* cpFileName) override;
  int16_t vn_RYOFilterSetBit(int16_t iFilterHandle, int32_t lRecNo, int16_t iOnOrOff) override;
  int16_t vn_RYOKeyAdd(const char* cpTagname, const char* cpKey) override;
  int16_t vn_IndexOpen(const char* cpFileName) override;
  void vn_EnvSettings(int32_t Epoch, int32_t DateFormat, int32_t MemoBlockSize, int16_t Deleted,
                      int16_t Century, int16_t SoftSeek, int16_t Exact);
  int16_t vn_CopyStructure(const char* sFileName, const char* sAlias) override;
  int16_t vn_CopyStructureExtended(const char* cpFileName);
  int16_t vn_GetTableType(const char* sDatabaseName, const char* sTableName) override;

  // Requests whose payload is built in WriteStream.
  int32_t vn_PutBlob(const char* cpFieldName, const void* vpVar, int32_t lSize) override;
  int16_t vn_PutRecord(const uint8_t* cpRecord, int32_t iRecSize) override;
  // Catches only an answer that is neither "done" nor a refusal (reported
  // as "Replace"): a failure leaves as the frame layer's report. Value
  // bytes by type: 1, 2, 32 four bytes (a 16-bit value of type 1 widened);
  // 8 eight; 128 one; 1024, 1025, 1056, 3072 the zero-terminated text.
  int16_t vn_Replace(const char* cpFieldname, int16_t iDataType, const void* vpData) override;
  // Send `iLen` bytes of the buffer with the password (at most 255 bytes,
  // padded with zero bytes); return ReadStream's memory holding the first
  // `iLen` bytes of the answer and a zero byte. An answer shorter than
  // `iLen` is a failure (nullptr).
  char* vn_Decrypt(const char* cpBuffer, const char* cpPassword, int32_t iLen) override;
  char* vn_Encrypt(const char* cpBuffer, const char* cpPassword, int32_t iLen) override;

  // Engine entry points without a request: they answer at once.
  int32_t vn_ErrorLevel(int16_t) { return 0; }
  int16_t vn_FilterAlias(const char*, const char*) override { return 0; }
  const char* vn_FilterDlg(void*, const char*, const char*, int16_t) override { return nullptr; }
  int16_t vn_GetBitMap(const char*, void*) { return 0; }
  void* vn_MemAlloc(int32_t) { return nullptr; }
  void vn_MemDealloc(void*) override {}
  void vn_SetStringType(uint16_t) override {}
  int32_t vn_SetErrorFunc(ZR_ERRORFUNC, ZR_ERRORINFO*) { return 0; }
  void vn_SetGaugeHook(void*) override {}

  const std::string& LastRefusal() const override { return lastRefusal_; }
  const std::string& LastMoveRefusal() const override { return moveRefusal_; }
  int32_t LastRefusalCode() const override { return lastRefusalCode_; }

 protected:
  // The answer of a text request, cut at its first NUL byte.
  std::string_view xmit(std::string_view code, std::string_view payload);
  // A text request whose answer is not awaited.
  void xmitNoWait(std::string_view code, std::string_view payload);
  // A zero-terminated argument as a view; a null pointer is the empty text.
  static std::string_view arg(const char* text) { return text ? std::string_view(text) : std::string_view(); }
  static int16_t truth(bool value) { return value ? -1 : 0; }
  // Reads the answer of a write or maintenance step (see above): true when
  // it was done; keeps the report of a refusal, forgets it otherwise.
  // `failuresBefore` is ClientFailures() before the request was sent.
  int16_t stepDone(std::string_view answer, uint32_t failuresBefore);
  // A step sent as a text request, and one whose payload is in WriteStream.
  int16_t step(std::string_view code, std::string_view payload);
  int16_t streamStep(std::string_view code);
  // A move sent as a text request: its answer; a refusal in it (from its
  // first "N" on) or the transport's failure is kept for LastRefusal.
  std::string_view move(std::string_view code, std::string_view payload);
  // Keeps the transport's failure as the refusal when ClientError reported
  // one since `failuresBefore`; true then.
  bool transportFailedSince(uint32_t failuresBefore);
  // Keeps `answer` as the refusal when it is one ("N", 8 hex digits, the
  // report); true then.
  bool keptRefusal(std::string_view answer);
  void keepRefusal(std::string text) { lastRefusal_ = std::move(text); }
  // Runs a move's request: inside, LastRefusal is the move's own, which
  // afterwards is LastMoveRefusal, and the last step's refusal is kept.
  template <typename Body>
  decltype(auto) asMove(Body&& body) {
    struct Guard {
      TVantorEngineRequests& self;
      std::string step;
      int32_t stepCode;
      ~Guard() {
        self.moveRefusal_ = std::move(self.lastRefusal_);
        self.lastRefusal_ = std::move(step);
        self.lastRefusalCode_ = stepCode;
      }
    } guard{*this, std::exchange(lastRefusal_, {}), std::exchange(lastRefusalCode_, 0)};
    return std::forward<Body>(body)();
  }
  void forgetRefusal() {
    lastRefusal_.clear();
    lastRefusalCode_ = 0;
  }
  // The number of the order an index or tag request made; keeps the refusal
  // that may follow a 0.
  int16_t orderMade(std::string_view answer);
  // A field read as a whole number (GetInteger, GetLong, reported as
  // `name`); keeps the refusal that may follow a 0, forgets the last one
  // otherwise.
  int32_t wholeNumberRead(const char* name, std::string_view code, const char* cpFieldName);

  // Runs `body`; any failure is reported as ClientError(context, message)
  // and gives `fallback`.
  template <typename R, typename Body>
  R reported(const std::string& context, const std::string& message, R fallback, Body&& body) {
    try {
      return body();
    } catch (...) {
      ClientError(context, message);
      return fallback;
    }
  }
  // The usual report: "VantorConnection.<name>" with "<name>".
  template <typename R, typename Body>
  R reported(const char* name, R fallback, Body&& body) {
    return reported(std::string("VantorConnection.") + name, name, fallback, std::forward<Body>(body));
  }
  template <typename Body>
  void reportedVoid(const char* name, Body&& body) {
    reported(name, 0, [&] {
      body();
      return 0;
    });
  }
  // Failures give `fallback` without a report.
  template <typename R, typename Body>
  static R silent(R fallback, Body&& body) {
    try {
      return body();
    } catch (...) {
      return fallback;
    }
  }

 private:
  std::string lastRefusal_;
  int32_t lastRefusalCode_ = 0;
  std::string moveRefusal_;
};

}  // namespace vantor
