// The handle registry of the exported interface: connections and their one
// query each, named by handles that are counters (never object addresses),
// one process-wide re-entrant lock, and the capture of the engine errors
// raised during each step. Every registry operation is one locked step: it
// runs under the lock, collects every SQL engine error reported meanwhile,
// and ends by raising them as one exception whose text lists them all,
// oldest first. A handle that names nothing makes an operation do nothing
// and return its neutral value.
#pragma once

#include <cstdint>
#include <exception>
#include <type_traits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connection.h"
#include "errors.h"
#include "params.h"
#include "result_field.h"
#include "sql_utils.h"

namespace mxesql {

class TQuery;

// One captured error.
struct TKDBErrorStruct {
  int32_t Code = 0;
  std::string MessageText;
  std::string Detail;
};

// A result column's record letter and value size, the same in every row.
struct TColumnLayout {
  char Letter = 0;
  int32_t Size = 0;
  TqvField* Field = nullptr;  // the column, valid for the step that asked for the layout
};

// One column's value in the current row, in the form the record buffer takes.
struct TRowValue {
  bool Null = false;
  std::string Text;    // C, V: the text, cut to the column's size
  double Float = 0;    // E, F, N
  int64_t Number = 0;  // I, U; L as -1 or 0; Y scaled by 10000; D, T as ticks
  TGuid Guid{};        // G
};

class Registry {
 public:
  static Registry& instance();

  // Runs `operation` as one locked step with error capture; raises the
  // collected errors (passwords of the live queries left out) when there are any.
  template <typename Operation>
  auto Step(Operation&& operation) -> decltype(operation());
  // True when the running step has collected an error, which it raises at
  // its end: a step of many parts stops there, as separate steps would.
  bool ErrorsCollected() const { return !collected_.empty(); }

  // Look-ups. Like every operation here they run inside a Step, which holds
  // the registry's lock for them: the lists they walk change only in steps.
  TKdbConnection* FindConnection(int32_t handle);
  TQuery* FindQuery(int32_t queryHandle);

  // Operations; see the exported interface for their roles.
  int32_t CreateConnection(uint8_t tableType, bool translate, bool deleted, bool century, const char* dateFormat,
                           int32_t memoBlockSize, int32_t commitLevel);
  int32_t OpenConnection(int32_t handle, const std::string& databaseName, const std::string& tableList, bool exclusive,
                         bool readOnly, const std::string& password);
  void CloseConnection(int32_t handle);
  void FreeConnection(int32_t handle);
  int32_t CreateQuery(int32_t handle);
  void FreeQuery(int32_t queryHandle);
  void SetQuerySQL(int32_t queryHandle, const char* text);
  void SetTableList(int32_t queryHandle, const char* text);
  int32_t OpenQuery(int32_t queryHandle, int32_t& recCount);
  int32_t ExecQuery(int32_t queryHandle, int32_t& rows);
  void CloseQuery(int32_t queryHandle);
  void QueryFirst(int32_t queryHandle);
  void QueryNext(int32_t queryHandle);
  void QueryMoveBy(int32_t queryHandle, int32_t n);
  int32_t QueryEof(int32_t queryHandle);
  int32_t GetQueryRecNo(int32_t queryHandle);
  int32_t GetQueryRecCount(int32_t queryHandle);
  int32_t GetQueryFieldCount(int32_t queryHandle);
  int32_t GetQueryFieldName(int32_t queryHandle, int32_t col, char* buffer, int32_t capacity);
  char GetQueryFieldType(int32_t queryHandle, int32_t col);
  int32_t GetQueryFieldSize(int32_t queryHandle, int32_t col);
  int32_t GetFieldIsNull(int32_t queryHandle, int32_t col);
  // Writes exactly `capacity` bytes: the text, blank-padded or cut; its length in them.
  int32_t GetFieldAsString(int32_t queryHandle, int32_t col, char* buffer, int32_t capacity);
  int32_t GetFieldAsInteger(int32_t queryHandle, int32_t col);
  int64_t GetFieldAsLargeInt(int32_t queryHandle, int32_t col);
  int32_t GetFieldAsBoolean(int32_t queryHandle, int32_t col);
  double GetFieldAsFloat(int32_t queryHandle, int32_t col);
  int64_t GetFieldAsCurrency(int32_t queryHandle, int32_t col);
  int64_t GetFieldAsDateTimeTicks(int32_t queryHandle, int32_t col);
  TGuid GetFieldAsGuid(int32_t queryHandle, int32_t col);
  // Every column's letter and size into `layout`, emptied first; none when
  // the query has no result.
  void GetQueryLayout(int32_t queryHandle, std::vector<TColumnLayout>& layout);
  // The room a step of the exports reads a result's layout and row values
  // into, kept from one call to the next so that a statement run again
  // needs no new one. Taken whole (a step inside a step finds it empty and
  // makes its own) and given back at the step's end.
  struct StepRoom {
    std::vector<TColumnLayout> layout;
    std::vector<TRowValue> values;
  };
  class StepRoomLease {
   public:
    explicit StepRoomLease(Registry& registry) : registry_(registry), room_(std::move(registry.stepRoom_)) {}
    ~StepRoomLease() { registry_.stepRoom_ = std::move(room_); }
    StepRoomLease(const StepRoomLease&) = delete;
    StepRoomLease& operator=(const StepRoomLease&) = delete;
    std::vector<TColumnLayout>& Layout() { return room_.layout; }
    std::vector<TRowValue>& Values() { return room_.values; }

   private:
    Registry& registry_;
    StepRoom room_;
  };
  // The row the cursor of `query` (found by FindQuery in the same step as
  // `layout`) stands on, read whole: its number and (with `withValues`) its
  // columns' values by `layout`; then the cursor moves on. False, with
  // nothing read, when the cursor stands after the last row. No query (a
  // handle that names none) never ends: every call gives row number 0 and no
  // values.
  bool ReadRow(TQuery* query, const std::vector<TColumnLayout>& layout, bool withValues, int32_t& recNo,
               std::vector<TRowValue>& values);
  int32_t GetBlobSize(int32_t queryHandle, int32_t col);
  int32_t ReadBlob(int32_t queryHandle, int32_t col, void* buffer, int32_t capacity);

  // Parameters: the name loses surrounding blanks and control characters and,
  // when it holds an at sign, its first character; a parameter of that name
  // is replaced by one of the setter's type.
  void SetParamNull(int32_t queryHandle, const std::string& name);
  void SetParamString(int32_t queryHandle, const std::string& name, const std::string& value);
  void SetParamInteger(int32_t queryHandle, const std::string& name, int32_t value);
  void SetParamLargeInt(int32_t queryHandle, const std::string& name, int64_t value);
  void SetParamCurrency(int32_t queryHandle, const std::string& name, int64_t value);
  void SetParamFloat(int32_t queryHandle, const std::string& name, double value);
  void SetParamBoolean(int32_t queryHandle, const std::string& name, bool value);
  // Ticks: 100-nanosecond units since 0001-01-01 00:00.
  void SetParamDateTime(int32_t queryHandle, const std::string& name, int64_t ticks);
  void SetParamMemo(int32_t queryHandle, const std::string& name, const std::string& value);
  void SetParamBlob(int32_t queryHandle, const std::string& name, const std::string& bytes);
  void SetParamGuid(int32_t queryHandle, const std::string& name, const TGuid& value);

  // The connection whose query this is; 0 when none.
  int32_t ConnectionOfQuery(int32_t queryHandle);

  std::recursive_mutex& Lock() { return lock_; }

  // Counters, for tests of the numbering.
  int32_t ConnectionCounter = 0;
  int32_t QueryCounter = 0;

 private:
  Registry() = default;
  ~Registry();
  void beginErrorCapture();
  // Restores the saved hook; then raises the collected errors, which replace
  // a failure of the step, or else the failure itself.
  void raiseAfterStep(std::exception_ptr failure);
  std::vector<std::string> liveSecrets();
  TKdbParam* replaceParam(TQuery& query, const std::string& name, uint8_t type);
  TqvField& column(TQuery& query, int32_t col);
  void readValue(TQuery& query, int32_t col, const TColumnLayout& layout, TRowValue& value);
  // The value read in place from the row's bytes (`stored`, null when the
  // value is); false when the typed read must do it.
  bool readStoredValue(const uint8_t* stored, const TqvField& field, const TColumnLayout& layout, TRowValue& value);

  std::recursive_mutex lock_;
  StepRoom stepRoom_;
  std::vector<std::unique_ptr<TKdbConnection>> connections_;
  std::vector<TKDBErrorStruct> collected_;
  ErrorCallback savedCallback_ = nullptr;
  int32_t savedLevel_ = 1;

  friend int32_t CollectErrorCallback(int32_t, const char*, const char*, int32_t);
};

// The capture callback: appends the error to the registry's queue.
int32_t CollectErrorCallback(int32_t code, const char* message, const char* detail, int32_t reserved);

// Replaces every occurrence of each secret by "***".
std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets);

template <typename Operation>
auto Registry::Step(Operation&& operation) -> decltype(operation()) {
  using Result = decltype(operation());
  std::lock_guard<std::recursive_mutex> guard(lock_);
  beginErrorCapture();
  std::exception_ptr failure;
  if constexpr (std::is_void_v<Result>) {
    try {
      operation();
    } catch (...) {
      failure = std::current_exception();
    }
    raiseAfterStep(failure);
  } else {
    Result result{};
    try {
      result = operation();
    } catch (...) {
      failure = std::current_exception();
    }
    raiseAfterStep(failure);
    return result;
  }
}

}  // namespace mxesql
