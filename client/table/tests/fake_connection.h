// A connection that serves a small scripted table (NAME C(5), QTY N(3,0))
// and records every request a table sends it, for the dispatch tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "server_api/server_connection.h"
#include "vcl/streams.h"

namespace vantor_test {

// Serves navigation and fetch requests from an in-memory list of record images with a 1-based
// current record. Almost every server request appends its name to calls before it answers. The
// exceptions are the dataset list, Connected, the name and login accessors, SetDataBaseName and
// LastRefusal. Requests that are not scripted leave records and current untouched and answer 0,
// nullptr or -1.
class FakeConnection : public vantor::ServerConnection {
 public:
  // Written only by record(). A name appears once per call, so a test can count repeats as well as
  // check presence with made().
  std::vector<std::string> calls;       // every request, in order
  // RemoveDataSetFromList erases every copy of the pointer. Removing one that was never added does
  // nothing.
  std::vector<vantor::TVantorConnectionUser*> datasets;  // the registered users
  // Each image is nine bytes: one leading byte, then five for NAME and three for QTY. These widths
  // match the structure that vn_GetStructure reports.
  std::vector<std::string> records;      // record images of 9 bytes
  // A 1-based index into records. vn_Skip and vn_Go do not clamp it, so it can reach 0 or pass the
  // last record, and vn_Bof and vn_Eof then report that.
  int32_t current = 1;
  // No request writes this. A test sets it directly to choose what LastRefusal returns.
  std::string refusal;                   // what LastRefusal answers
  // vn_QuickUse sets this to 5. vn_Select replaces it and hands back the value it had before.
  int32_t area = 0;
  // Only Connected() reads this, so a test can clear it to see how a table behaves with no
  // connection.
  bool connected = true;

  // Three records, so vn_QuickUse and vn_RecCount both answer 3 until vn_AppendBlank adds one.
  FakeConnection() {
    records = {" Ada   42", " Bob    7", " Cy    99"};
  }

  // Scans the whole log linearly. It says nothing about the order of calls or how many times a
  // call was made.
  bool made(const std::string& call) const {
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  }

  void AddDataSetToList(vantor::TVantorConnectionUser* dataSet) override { datasets.push_back(dataSet); }
  // std::erase removes every element equal to dataSet, not just the first.
  void RemoveDataSetFromList(vantor::TVantorConnectionUser* dataSet) override { std::erase(datasets, dataSet); }
  bool Connected() const override { return connected; }
  const std::string& DataBaseName() const override { return databaseName_; }
  void SetDataBaseName(std::string name) override { databaseName_ = std::move(name); }
  const std::string& User() const override { return login_; }
  // Answers the same login_ string as User().
  const std::string& Password() const override { return login_; }

  // Ignores the table name and every open option. It reports the scripted shape: a row count taken
  // from records, two fields, 9-byte records, no encryption and index order 0. Its return value of
  // 5 is also stored in area, so the next vn_Select hands back 5 as the previous area.
  int16_t vn_QuickUse(const char*, const char*, int16_t, int16_t, int32_t& rowCount, int32_t& fieldCount,
                      int32_t& recordSize, int16_t& encrypted, const std::string&, bool, const char*, int32_t, int32_t,
                      int32_t, bool, bool, bool, bool, bool, bool, const char*, int32_t, int32_t& indexOrd,
                      vcl::TIndexDefs& indexDefs, int32_t& error, std::string&) override {
    record("vn_QuickUse");
    rowCount = int32_t(records.size());
    fieldCount = 2;
    recordSize = 9;
    encrypted = 0;
    indexOrd = 0;
    indexDefs.Clear();
    error = 0;
    area = 5;
    return 5;
  }
  // Rebuilds structure_ on every call and returns a pointer to it. The connection keeps ownership,
  // and a later call overwrites what an earlier caller is still holding. Each field is five
  // newline-separated lines, beginning with its name, type and width.
  vcl::TStream* vn_GetStructure() override {
    record("vn_GetStructure");
    structure_.Clear();
    structure_.WriteText("NAME\nC\n5\n0\n2\nQTY\nN\n3\n0\n7\n");
    return &structure_;
  }
  // Fills entries with up to fetchCount consecutive records, starting from a record chosen by the
  // crack flags or by lastRecNo. It returns the FetchResult of the last entry filled. Example:
  // lastRecNo 2, mode not gmPrior or gmCurrent, fetchCount 5. The start is 3, only record 3
  // exists, so readCount is 1 and the result is 0. entries must already hold at least
  // max(fetchCount, 1) elements, because it is indexed without growing it.
  int32_t vn_MultiTraverseTable(int32_t& readCount, bool firstCrack, bool lastCrack, int32_t, vcl::TGetMode mode,
                                vcl::TGetMode, uint8_t*, int32_t recSize, int32_t fetchCount, int32_t lastRecNo,
                                std::vector<vantor::FetchList>& entries) override {
    record("vn_MultiTraverseTable");
    const int32_t count = int32_t(records.size());
    // gmPrior walks toward record 1. Every other mode walks toward the last record.
    const int step = mode == vcl::TGetMode::gmPrior ? -1 : 1;
    // firstCrack wins over lastCrack. gmCurrent re-reads lastRecNo itself, while any other mode
    // starts one step away from it.
    int32_t r = firstCrack ? 1 : lastCrack ? count : mode == vcl::TGetMode::gmCurrent ? lastRecNo : lastRecNo + step;
    readCount = 0;
    // Stops at fetchCount or as soon as the walk leaves 1..count, whichever comes first.
    while (readCount < fetchCount && r >= 1 && r <= count) {
      fill(entries[size_t(readCount++)], 0, r, recSize);
      // gmCurrent delivers exactly one record, whatever fetchCount asks for.
      if (mode == vcl::TGetMode::gmCurrent) break;
      r += step;
    }
    // When no record was in range, one entry is still filled: result 1 for gmPrior, 2 otherwise,
    // record number 0 and no data copied. For example, gmPrior from record 1 starts at 0 and lands
    // here.
    if (readCount == 0) fill(entries[size_t(readCount++)], mode == vcl::TGetMode::gmPrior ? 1 : 2, 0, recSize);
    // Is 0 whenever at least one record was read, because fill was given result 0 for each of
    // them.
    return entries[size_t(readCount - 1)].FetchResult;
  }
  // Swaps the work area and returns the one it replaces.
  int32_t vn_Select(int32_t baseArea) override {
    record("vn_Select");
    const int32_t before = area;
    area = baseArea;
    return before;
  }
  // Stores any recNo unchecked. An out-of-range value only fails later, when vn_GetRecord or
  // vn_PutRecord indexes records.
  int32_t vn_Go(int32_t recNo) override {
    record("vn_Go");
    current = recNo;
    return recNo;
  }
  // at() throws std::out_of_range when current is outside 1..records.size(), for example after
  // vn_Skip moves past the last record.
  void vn_GetRecord(uint8_t* target, int32_t size) override {
    record("vn_GetRecord");
    std::memcpy(target, records.at(size_t(current - 1)).data(), size_t(size));
  }
  // Replaces the current image with exactly size bytes, so the stored length follows the caller's
  // size. It always answers -1.
  int16_t vn_PutRecord(const uint8_t* image, int32_t size) override {
    record("vn_PutRecord");
    records.at(size_t(current - 1)).assign(reinterpret_cast<const char*>(image), size_t(size));
    return -1;
  }
  // Appends nine spaces and makes that record current. With the three starting records it returns
  // 4.
  int32_t vn_AppendBlank() override {
    record("vn_AppendBlank");
    records.emplace_back(9, ' ');
    current = int32_t(records.size());
    return current;
  }
  int32_t vn_RecCount() override {
    record("vn_RecCount");
    return int32_t(records.size());
  }
  int32_t vn_RecNo() override {
    record("vn_RecNo");
    return current;
  }
  // Moves to record 1 even when records is empty.
  void vn_GoTop() override {
    record("vn_GoTop");
    current = 1;
  }
  // With no records this sets current to 0, which vn_Bof then reports as true.
  void vn_GoBottom() override {
    record("vn_GoBottom");
    current = int32_t(records.size());
  }
  // Unclamped: from record 3, vn_Skip(1) gives 4, and vn_Eof then answers -1.
  void vn_Skip(int32_t count) override {
    record("vn_Skip");
    current += count;
  }
  // Answers the same alias for any work area.
  const char* vn_Alias(uint16_t) override {
    record("vn_Alias");
    return "ORDERS";
  }
  // Answers -1 for every record number, in range or not.
  int16_t vn_Rlock(int32_t) override {
    record("vn_Rlock");
    return -1;
  }
  // Answers -1 for true and 0 for false, the same convention vn_Bof uses.
  int16_t vn_Eof() override {
    record("vn_Eof");
    return current > int32_t(records.size()) ? -1 : 0;
  }
  int16_t vn_Bof() override {
    record("vn_Bof");
    return current < 1 ? -1 : 0;
  }

  // Every other request answers its default.
  bool FileExists(const char*, const char*) override { record("FileExists"); return 0; }
  // The requests from here down record their name and answer only a default. Apart from the
  // recording they change nothing on the connection.
  bool DeleteFile(const char*, const char*) override { record("DeleteFile"); return 0; }
  int16_t vn_GetTableType(const char*, const char*) override { record("vn_GetTableType"); return 0; }
  int16_t vn_UseEx(const char*, const char*, int16_t, int16_t, uint32_t) override { record("vn_UseEx"); return 0; }
  uint16_t vn_WorkArea(const char*) override { record("vn_WorkArea"); return 0; }
  void vn_Close() override { record("vn_Close"); }
  int16_t vn_OpenMode() override { record("vn_OpenMode"); return 0; }
  // String requests answer nullptr rather than text, so a caller that reads the result must handle
  // null.
  const char* vn_BaseDate() override { record("vn_BaseDate"); return nullptr; }
  const char* vn_BaseName() override { record("vn_BaseName"); return nullptr; }
  const char* vn_Version() override { record("vn_Version"); return nullptr; }
  uint16_t vn_FieldCount() override { record("vn_FieldCount"); return 0; }
  uint16_t vn_FieldDecimals(const char*) override { record("vn_FieldDecimals"); return 0; }
  const char* vn_FieldName(uint16_t) override { record("vn_FieldName"); return nullptr; }
  uint16_t vn_FieldNum(const char*) override { record("vn_FieldNum"); return 0; }
  uint16_t vn_FieldOffset(const char*) override { record("vn_FieldOffset"); return 0; }
  const char* vn_FieldType(const char*) override { record("vn_FieldType"); return nullptr; }
  uint16_t vn_FieldWidth(const char*) override { record("vn_FieldWidth"); return 0; }
  int32_t vn_RecSize() override { record("vn_RecSize"); return 0; }
  int32_t vn_Count() override { record("vn_Count"); return 0; }
  double vn_OrderPosGet() override { record("vn_OrderPosGet"); return 0; }
  void vn_OrderPosSet(double) override { record("vn_OrderPosSet"); }
  int32_t vn_OrderRecNo() override { record("vn_OrderRecNo"); return 0; }
  int16_t vn_AppendFrom(const char*, int16_t, const char*) override { record("vn_AppendFrom"); return 0; }
  // vn_Commit, vn_Delete, vn_Recall, vn_Pack, vn_Zap, vn_Replace and vn_Reindex answer -1, like
  // vn_PutRecord and vn_Rlock. None of them touches records or current.
  int16_t vn_Commit() override { record("vn_Commit"); return -1; }
  int16_t vn_Delete() override { record("vn_Delete"); return -1; }
  int16_t vn_Deleted() override { record("vn_Deleted"); return 0; }
  int16_t vn_Recall() override { record("vn_Recall"); return -1; }
  void vn_Unlock(int32_t) override { record("vn_Unlock"); }
  int16_t vn_Flock() override { record("vn_Flock"); return 0; }
  uint16_t vn_LockCount() override { record("vn_LockCount"); return 0; }
  int16_t vn_Locked(int32_t) override { record("vn_Locked"); return 0; }
  int16_t vn_Pack() override { record("vn_Pack"); return -1; }
  int16_t vn_Zap() override { record("vn_Zap"); return -1; }
  // Not logged to calls, unlike the requests around it.
  const std::string& LastRefusal() const override { return refusal; }
  int16_t vn_Empty(const char*) override { record("vn_Empty"); return 0; }
  // Field reads by name ignore the record images and answer zero or null. Record contents are
  // reachable only through vn_GetRecord and vn_MultiTraverseTable.
  const char* vn_GetByte(const char*) override { record("vn_GetByte"); return nullptr; }
  int32_t vn_GetDateJulian(const char*) override { record("vn_GetDateJulian"); return 0; }
  const char* vn_GetDateString(const char*) override { record("vn_GetDateString"); return nullptr; }
  double vn_GetDouble(const char*) override { record("vn_GetDouble"); return 0; }
  int16_t vn_GetInteger(const char*) override { record("vn_GetInteger"); return 0; }
  int16_t vn_GetLogical(const char*) override { record("vn_GetLogical"); return 0; }
  int32_t vn_GetLong(const char*) override { record("vn_GetLong"); return 0; }
  const char* vn_GetString(const char*) override { record("vn_GetString"); return nullptr; }
  const char* vn_GetTrimString(const char*) override { record("vn_GetTrimString"); return nullptr; }
  int16_t vn_Replace(const char*, int16_t, const void*) override { record("vn_Replace"); return -1; }
  int32_t vn_GetBlob(const char*, void*, int32_t) override { record("vn_GetBlob"); return 0; }
  int32_t vn_GetBlobLength(const char*) override { record("vn_GetBlobLength"); return 0; }
  int32_t vn_PutBlob(const char*, const void*, int32_t) override { record("vn_PutBlob"); return 0; }
  int16_t vn_BlobToFile(const char*, const char*, int32_t) override { record("vn_BlobToFile"); return 0; }
  const char* vn_GetMemo(const char*, uint16_t) override { record("vn_GetMemo"); return nullptr; }
  // Logs the call and frees nothing.
  void vn_MemDealloc(void*) override { record("vn_MemDealloc"); }
  int16_t vn_EvalLogical(const char*) override { record("vn_EvalLogical"); return 0; }
  double vn_EvalNumeric(const char*) override { record("vn_EvalNumeric"); return 0; }
  const char* vn_EvalString(const char*) override { record("vn_EvalString"); return nullptr; }
  int16_t vn_EvalTest(const char*) override { record("vn_EvalTest"); return 0; }
  int16_t vn_Index(const char*, const char*, int16_t, int16_t, const char*) override { record("vn_Index"); return 0; }
  int16_t vn_IndexTag(const char*, const char*, const char*, int16_t, int16_t, const char*) override { record("vn_IndexTag"); return 0; }
  void vn_IndexClose() override { record("vn_IndexClose"); }
  void vn_CloseIndexes() override { record("vn_CloseIndexes"); }
  const char* vn_IndexCondition() override { record("vn_IndexCondition"); return nullptr; }
  int16_t vn_IndexFlip() override { record("vn_IndexFlip"); return 0; }
  const char* vn_IndexKey() override { record("vn_IndexKey"); return nullptr; }
  const char* vn_IndexKeyField() override { record("vn_IndexKeyField"); return nullptr; }
  const char* vn_IndexName(int16_t) override { record("vn_IndexName"); return nullptr; }
  int16_t vn_IndexOpen(const char*) override { record("vn_IndexOpen"); return 0; }
  int16_t vn_IndexOrd() override { record("vn_IndexOrd"); return 0; }
  int16_t vn_IndexType() override { record("vn_IndexType"); return 0; }
  int16_t vn_SetOrder(int16_t) override { record("vn_SetOrder"); return 0; }
  int16_t vn_TagArea(const char*) override { record("vn_TagArea"); return 0; }
  const char* vn_TagName(int16_t) override { record("vn_TagName"); return nullptr; }
  int16_t vn_Reindex() override { record("vn_Reindex"); return -1; }
  int16_t vn_KeyAdd(const char*) override { record("vn_KeyAdd"); return 0; }
  const char* vn_KeyData() override { record("vn_KeyData"); return nullptr; }
  int16_t vn_KeyDrop(const char*) override { record("vn_KeyDrop"); return 0; }
  const char* vn_Descend(const char*) override { record("vn_Descend"); return nullptr; }
  int16_t vn_Seek(const char*) override { record("vn_Seek"); return 0; }
  int16_t vn_SeekBin(const char*, uint16_t) override { record("vn_SeekBin"); return 0; }
  int16_t vn_Found() override { record("vn_Found"); return 0; }
  int16_t vn_SetScope(const char*, const char*) override { record("vn_SetScope"); return 0; }
  const char* vn_GetScope(int16_t) override { record("vn_GetScope"); return nullptr; }
  int16_t vn_RYOKeyAdd(const char*, const char*) override { record("vn_RYOKeyAdd"); return 0; }
  int16_t vn_RYOKeyDrop(const char*) override { record("vn_RYOKeyDrop"); return 0; }
  int32_t vn_QueryRecCount() override { record("vn_QueryRecCount"); return 0; }
  int32_t vn_QueryRowCount(const char*, int32_t&) override { record("vn_QueryRowCount"); return 0; }
  int16_t vn_QueryTest(const char*) override { record("vn_QueryTest"); return 0; }
  int16_t vn_GetQueryBit(int32_t) override { record("vn_GetQueryBit"); return 0; }
  void vn_SetQueryBit(int32_t, int16_t) override { record("vn_SetQueryBit"); }
  void vn_SetFilter(const char*) override { record("vn_SetFilter"); }
  const char* vn_DBFilter() override { record("vn_DBFilter"); return nullptr; }
  int16_t vn_FilterAlias(const char*, const char*) override { record("vn_FilterAlias"); return 0; }
  const char* vn_FilterDlg(void*, const char*, const char*, int16_t) override { record("vn_FilterDlg"); return nullptr; }
  int32_t vn_Locate(const char*, int16_t, int16_t) override { record("vn_Locate"); return 0; }
  int16_t vn_RYOFilterActivate(int16_t, int16_t) override { record("vn_RYOFilterActivate"); return 0; }
  int16_t vn_RYOFilterCopy() override { record("vn_RYOFilterCopy"); return 0; }
  int16_t vn_RYOFilterCreate() override { record("vn_RYOFilterCreate"); return 0; }
  int16_t vn_RYOFilterDestroy(int16_t) override { record("vn_RYOFilterDestroy"); return 0; }
  int16_t vn_RYOFilterGetBit(int16_t, int32_t) override { record("vn_RYOFilterGetBit"); return 0; }
  int16_t vn_RYOFilterRestore(const char*) override { record("vn_RYOFilterRestore"); return 0; }
  int16_t vn_RYOFilterSave(int16_t, const char*) override { record("vn_RYOFilterSave"); return 0; }
  int16_t vn_RYOFilterSetBit(int16_t, int32_t, int16_t) override { record("vn_RYOFilterSetBit"); return 0; }
  void vn_SetRelation(uint16_t, const char*) override { record("vn_SetRelation"); }
  int16_t vn_CreateNew(const char*, const char*, int16_t, int16_t) override { record("vn_CreateNew"); return 0; }
  void vn_CreateField(const char*, const char*, int16_t, int16_t) override { record("vn_CreateField"); }
  int16_t vn_CreateExec() override { record("vn_CreateExec"); return 0; }
  int16_t vn_CreateFrom(const char*, const char*, const char*, int16_t) override { record("vn_CreateFrom"); return 0; }
  int16_t vn_CopyFile(const char*) override { record("vn_CopyFile"); return 0; }
  int16_t vn_CopyFileText(const char*, int16_t) override { record("vn_CopyFileText"); return 0; }
  int16_t vn_CopyStructure(const char*, const char*) override { record("vn_CopyStructure"); return 0; }
  int16_t vn_DbfEncrypt() override { record("vn_DbfEncrypt"); return 0; }
  int16_t vn_DbfDecrypt() override { record("vn_DbfDecrypt"); return 0; }
  int16_t vn_IsEncrypted(int16_t) override { record("vn_IsEncrypted"); return 0; }
  void vn_SetPassword(const char*) override { record("vn_SetPassword"); }
  char* vn_Encrypt(const char*, const char*, int32_t) override { record("vn_Encrypt"); return nullptr; }
  char* vn_Decrypt(const char*, const char*, int32_t) override { record("vn_Decrypt"); return nullptr; }
  int32_t vn_SysProp(uint16_t, void*) override { record("vn_SysProp"); return 0; }
  void vn_SetCentury(int16_t) override { record("vn_SetCentury"); }
  void vn_SetDateFormat(uint16_t) override { record("vn_SetDateFormat"); }
  void vn_SetDeleted(int16_t) override { record("vn_SetDeleted"); }
  uint16_t vn_SetEpoch(uint16_t) override { record("vn_SetEpoch"); return 0; }
  void vn_SetExact(int16_t) override { record("vn_SetExact"); }
  void vn_SetLockTimeout(int16_t) override { record("vn_SetLockTimeout"); }
  uint16_t vn_SetMemoBlockSize(uint16_t) override { record("vn_SetMemoBlockSize"); return 0; }
  void vn_SetSoftSeek(int16_t) override { record("vn_SetSoftSeek"); }
  void vn_SetTranslate(int16_t) override { record("vn_SetTranslate"); }
  void vn_SetTurboRead(int16_t) override { record("vn_SetTurboRead"); }
  void vn_SetStringType(uint16_t) override { record("vn_SetStringType"); }
  void vn_SetGaugeHook(void*) override { record("vn_SetGaugeHook"); }
  void vn_SetMachineCollation() override { record("vn_SetMachineCollation"); }
  void vn_SetSystemCollation() override { record("vn_SetSystemCollation"); }
  void vn_AddDudenCollation() override { record("vn_AddDudenCollation"); }
  void vn_AddOlmarCollation() override { record("vn_AddOlmarCollation"); }

 private:
  // Every logged request passes a string literal, which is copied into calls as a std::string.
  void record(const char* name) { calls.emplace_back(name); }
  // Sets both the record number and the ordinal to recNo, and copies recSize bytes of that
  // record's image. recNo 0 leaves entry.Data as it was. A recNo past records.size() is not
  // checked, because operator[] is used here.
  void fill(vantor::FetchList& entry, uint8_t result, int32_t recNo, int32_t recSize) {
    entry.FetchResult = result;
    entry.RecNum = recNo;
    entry.RecOrdinal = recNo;
    if (recNo >= 1) std::memcpy(entry.Data, records[size_t(recNo - 1)].data(), size_t(recSize));
  }

  // Set only through SetDataBaseName. It starts empty.
  std::string databaseName_;
  // User() and Password() both return this one string.
  std::string login_ = "user";
  // Owned here and reused by every vn_GetStructure call.
  vcl::TMemoryStream structure_;
};

}  // namespace vantor_test
