// TMXEInterface: the object behind one work area of the flat interface. It
// remembers how its table is reached (local access through the core engine,
// server access through a connection), the table's structure after the open,
// a cached record count and the state of its row emulation, and it makes its
// own work area current again before each operation (the engine and a
// connection keep one current work area for everybody). What it refuses
// itself it raises as EMXEInterfaceError; failures of the engine pass through.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "access/engine_access.h"
#include "base/failure.h"
#include "connection/connection_factory.h"

namespace flatapi {

// What a work-area object shares with the frame that owns it.
struct WorkAreaContext {
  ErrorChannel* errors = nullptr;
  const ConnectionFactory* connections = nullptr;
};

inline constexpr uint8_t kLocalAccess = 0;
inline constexpr uint8_t kServerAccess = 1;

// Results of GoToRow: on a record, off either end, and no work area to select.
inline constexpr int32_t kRowFound = 0;
inline constexpr int32_t kRowOutside = 265923;
inline constexpr int32_t kRowNoArea = 2147467259;

class TMXEInterface {
 public:
  TMXEInterface(std::string name, WorkAreaContext context);
  ~TMXEInterface();
  TMXEInterface(const TMXEInterface&) = delete;
  TMXEInterface& operator=(const TMXEInterface&) = delete;

  const std::string& Name() const { return name_; }
  // The number the library hands the caller for this work area, 0 when it
  // is not open: the engine's or the server's own number, unless another
  // work area of the library has that one already (a local and a server
  // table, or tables on two servers), and the frame renumbers it.
  int16_t Number() const { return number_; }
  void Renumber(int16_t number) { number_ = number; }
  // The number the engine or the server knows the work area by.
  int16_t HomeNumber() const { return homeNumber_; }
  // Whether both tables are reached the same way: through the engine, or
  // through one connection to one server.
  bool SharesHomeWith(const TMXEInterface& other) const {
    return accessMethod_ == other.accessMethod_ && (accessMethod_ == kLocalAccess || connection_ == other.connection_);
  }
  bool IsOpen() const { return open_; }
  const std::string& Alias() const { return alias_; }
  uint8_t AccessMethod() const { return accessMethod_; }

  // Makes this work area current in the engine or on the server: the number
  // it answers, 0 (reported) when the object has no work area.
  int32_t SelectStep();
  // Where the table lives: the engine, or the server of the connection in use.
  TableAccess& Access();
  // The engine for the operations only local access has; null in server access.
  EngineAccess* LocalEngine();

  // Runs op(Access()) after the select step; the type's neutral value (0,
  // 0.0, a null pointer, nothing) when the step yields 0.
  template <typename Op>
  auto Selected(Op&& op) -> decltype(op(std::declval<TableAccess&>()));

  // Opens the table: the work-area number, 0 or below when it failed.
  int16_t InternalOpen(const char* fileName, const char* alias, int16_t openMode, int16_t tableType);
  // Closes the table and leaves the object unopened, even when the engine
  // or the server fails the close (that failure is raised afterwards).
  void Close();

  // The structure kept from the open; names compare without regard to case.
  int32_t FieldCount();
  int32_t FieldNum(const char* field);
  int32_t FieldWidth(const char* field);
  int32_t FieldDecimals(const char* field);
  int32_t FieldOffset(const char* field);
  const char* FieldType(const char* field);

  // The record count: asked again only after operations that change it.
  int32_t RecCount();
  int32_t RecordCount() const { return recordCount_; }
  int32_t Append();
  int32_t AppendBlank();
  int16_t AppendFrom(const char* fileName, int16_t sourceType, const char* scope);
  void Pack();
  int32_t Query(const char* expression);
  void Recall();
  void Zap();
  int16_t CreateNew(const char* fileName, const char* alias, int16_t tableType, int16_t fieldCount);

  // The sizes the caller is told its buffers must hold, and the copies into
  // such buffers: from a server never more than the caller was last told
  // (the record size is known from the open, to which the structure adds
  // up; a blob whose length was never told gets nothing).
  int32_t RecSize();
  int32_t GetBlobLength(const char* field);
  int32_t LockCount();
  void GetRecord(void* buffer);
  int32_t GetBlob(const char* field, void* buffer);
  void DBRlockList(int32_t* list);
  // Writes the record image the caller filled by the record size it was told.
  void PutRecord(const void* record);
  // A field's text; from a server no longer than the field's width (the
  // record size for a field the structure does not name).
  const char* GetString(const char* field);

  // Rows: 0-based record numbers, -1 before the first, the count after the last.
  int32_t GetRowNo();
  int32_t GoToRow(int32_t row);
  int32_t GoSkip(int32_t row, int32_t count);

  int32_t Edit();
  void Post();
  void Replace(const char* field, int16_t typeCode, const void* value);
  int32_t SetOrder(int16_t order);
  int32_t OrdSetFocus(const char* tagName);
  int32_t IndexOpen(const char* fileName);
  int32_t IndexTag(const char* fileName, const char* tagName, const char* keyExpression, int16_t options,
                   bool descending, const char* condition);
  void IndexClose();
  int32_t IndexOrd();
  void OrderPosSet(double position);
  double OrderPosGet();
  void SetTranslate(bool on);
  void SetTurboRead(bool on);

  // Settings of the object.
  void SetAccessMethod(uint8_t method);
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name);
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& name);
  void SetTableType(uint8_t tableType) { tableType_ = tableType; }
  int32_t GetTableType();
  int32_t FetchCount() const { return fetchCount_; }
  void SetFetchCount(int32_t count);
  void SetCacheSize(int32_t size) { cacheSize_ = size; }
  void SetUseCache(bool on) { useCache_ = on; }
  // Returns the previous flag.
  bool SetDebug(bool on);

  // The connection in use: attached by the frame or made for itself.
  // Another connection is refused while the object holds a work area,
  // which lives on the server it was opened or created on.
  ServerConnection* Connection() const { return connection_; }
  void AttachConnection(ServerConnection* connection);
  // Forgets a connection that is being freed.
  void ForgetConnection(const ServerConnection* connection);

 private:
  struct Field {
    std::string name;
    std::string type;
    int32_t width = 0;
    int32_t decimals = 0;
    int32_t offset = 0;
  };

  // Makes the own connection when none is in use; `required` when the work
  // area cannot go on without one (server access).
  void EnsureConnection(bool required);
  ServerTableRequests& Server();
  void ReadStructure(int32_t fieldCount);
  void ReadServerStructure(int32_t fieldCount);
  const Field* FindField(const char* field) const;
  int32_t LocalGoToRow(int32_t row);
  void RefetchCount() { countCached_ = false; }
  // The record count after an append that answered `result`; returns it.
  int32_t CountAppended(int32_t result);
  void ReportNoWorkArea();
  void ForgetToldSizes();

  static constexpr int32_t kNoRowAsked = -55555;

  std::string name_;
  WorkAreaContext context_;

  bool countCached_ = false;
  int32_t cacheSize_ = 20;
  int32_t recordSize_ = 0;
  int32_t recordLength_ = 0;
  int16_t currentOrder_ = 0;
  int32_t recordCount_ = 0;
  std::string databaseName_;
  std::string tableName_;
  std::string alias_;
  uint8_t tableType_ = 2;
  bool turboRead_ = false;
  bool useCache_ = false;
  bool debug_ = false;
  int16_t number_ = 0;
  int16_t homeNumber_ = 0;
  int32_t fetchCount_ = 800;
  uint8_t accessMethod_ = kLocalAccess;
  bool translate_ = false;
  double orderPosition_ = 0;

  // Settings of a connection the object makes for itself.
  std::string ownPassword_;
  std::string ownHost_ = "127.0.0.1";
  std::string ownUser_;
  int32_t ownPort_ = 8121;
  std::string ownServerName_;
  std::string ownGroupName_;
  ServerConnection* connection_ = nullptr;
  std::unique_ptr<ServerConnection> ownConnection_;

  bool open_ = false;
  int32_t lastRowAsked_ = kNoRowAsked;
  int32_t lastRowResult_ = 0;
  std::vector<Field> fields_;
  // The names of fields_ in server access, told to the requests at each select.
  std::shared_ptr<const std::vector<std::string>> fieldNames_;

  // What the caller was told its buffers must hold.
  int32_t toldRecordSize_ = 0;
  std::map<std::string, int32_t> toldBlobLengths_;  // by upper-cased field name
  int32_t toldLockCount_ = 0;
};

template <typename Op>
auto TMXEInterface::Selected(Op&& op) -> decltype(op(std::declval<TableAccess&>())) {
  using Result = decltype(op(std::declval<TableAccess&>()));
  if (SelectStep() <= 0) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      return Result{};
    }
  }
  return op(Access());
}

}  // namespace flatapi
