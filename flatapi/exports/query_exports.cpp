// Exports over SQL queries, by the handle kr_sql_InitQuery gave. An unknown
// handle does nothing and returns the neutral result; field numbers outside
// the result's fields read as 0 or a null pointer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/text.h"
#include "base/truth.h"
#include "exports/export_call.h"

using namespace flatapi;

namespace {

// .NET ticks: 100 ns steps from 1 January of year 1.
constexpr int64_t kTicksPerDay = 864'000'000'000;
// 24 × 60 × 60 × 1000. kTicksPerDay divided by this gives 10,000 ticks per millisecond, the factor
// kr_sql_GetDate multiplies by.
constexpr int64_t kMillisecondsPerDay = 86'400'000;
// Days from 1 January of year 1 to 30 December 1899, the day the dates count from.
constexpr int64_t kDaysBeforeDateZero = 693'593;

// The handle is looked up inside exportCall, so FindQuery runs under the same guard as body. body
// also receives state, so it can report or keep text.
template <typename Result, typename Body>
Result onQuery(std::string_view exportName, int32_t handle, Result neutral, Body&& body) noexcept {
  return exportCall(exportName, nullptr, neutral, [&](FlatLibrary& state) {
    SqlQuery* query = state.FindQuery(handle);
    return query != nullptr ? body(*query, state) : neutral;
  });
}

// The void form of onQuery: body runs only when the handle names a query.
template <typename Body>
void withQuery(std::string_view exportName, int32_t handle, Body&& body) noexcept {
  exportCall(exportName, nullptr, [&](FlatLibrary& state) {
    if (SqlQuery* query = state.FindQuery(handle)) body(*query, state);
  });
}

// Whether `field` names one of `count` fields; reported when it does not.
bool knownField(FlatLibrary& state, int32_t field, int32_t count) {
  // Field numbers count from 1. With count 3, fields 1 to 3 pass, while 0 and 4 are reported with
  // their number.
  if (field >= 1 && field <= count) return true;
  state.Fail("The query's result has no field " + std::to_string(field));
  return false;
}

// Whether the caller's buffer can take `size` bytes; reported when not.
bool usableBuffer(FlatLibrary& state, const void* buffer, int32_t size) {
  // Size 0 is rejected as well, so the copy helpers are only reached with a positive size and a
  // negative size never meets their size_t casts.
  if (buffer != nullptr && size > 0) return true;
  state.Fail("No buffer to copy into (a null pointer or a size below 1)");
  return false;
}

// Copies exactly `size` bytes: `text` cut to them or padded with blanks.
void copyPadded(const std::string& text, char* buffer, int32_t size) {
  // Example: "ID" into size 5 copies 2 bytes and then 3 blanks, giving "ID   ". No terminator is
  // written.
  const size_t length = std::min(text.size(), static_cast<size_t>(size));
  std::memcpy(buffer, text.data(), length);
  // length is at most size, so the blank count cannot go below zero.
  std::memset(buffer + length, ' ', static_cast<size_t>(size) - length);
}

// Runs Open or ExecSQL: the query's open handle, or 0 with the caught
// failure's own text handed back.
template <typename Run>
int32_t runQuery(std::string_view exportName, int32_t handle, const char** errorText, Run&& run) noexcept {
  // Cleared first, so a successful run leaves a null pointer rather than text from an earlier
  // call.
  if (errorText != nullptr) *errorText = nullptr;
  return exportCall(exportName, nullptr, int32_t{0}, [&](FlatLibrary& state) {
    SqlQuery* query = state.FindQuery(handle);
    try {
      // An unknown handle is thrown rather than returned, so it goes through the same catch and
      // its text also reaches errorText, unlike onQuery's silent neutral result.
      if (query == nullptr) throw ENotAvailable("No query has the handle " + std::to_string(handle));
      run(*query);
      // Reached only when run returned without throwing.
      return query->OpenHandle();
    } catch (...) {
      // caughtFailureText reads the failure being handled, so it must run inside the catch block.
      const std::string text = caughtFailureText();
      state.Fail(text);
      // Kept under the export's name so the pointer outlives this lambda.
      if (errorText != nullptr) *errorText = state.Texts().keep(exportName, text);
      return int32_t{0};
    }
  });
}

}  // namespace

// ---- Life and text ----

int32_t kr_sql_InitQuery(void) {
  // Returns the handle that every other kr_sql_ export takes, with 0 as the fallback value.
  return exportCall("kr_sql_InitQuery", nullptr, int32_t{0}, [](FlatLibrary& state) { return state.InitQuery(); });
}

void kr_sql_UnInitQuery(int32_t query) {
  // Calls UnInitQuery with the raw handle instead of going through withQuery, so FlatLibrary
  // itself decides what an unknown handle does.
  exportCall("kr_sql_UnInitQuery", nullptr, [&](FlatLibrary& state) { state.UnInitQuery(query); });
}

void kr_sql_AddTable(int32_t query, const char* tableName, const char* alias, int32_t tableType,
                     const char* password, int32_t oemTranslate, const char* extraIndex) {
  withQuery("kr_sql_AddTable", query, [&](SqlQuery& q, FlatLibrary&) {
    // Each text goes through textArgument and is copied into a std::string owned by the item.
    // oemTranslate is narrowed to 16 bits before != 0, so 65536 counts as false. tableType is cut
    // to 8 bits.
    q.AddTable(SqlTableListItem{std::string(textArgument(tableName)), std::string(textArgument(alias)),
                                static_cast<uint8_t>(tableType), std::string(textArgument(password)),
                                static_cast<int16_t>(oemTranslate) != 0, std::string(textArgument(extraIndex))});
  });
}

void kr_sql_ClearTableList(int32_t query) {
  withQuery("kr_sql_ClearTableList", query, [](SqlQuery& q, FlatLibrary&) { q.ClearTableList(); });
}

void kr_sql_SetSQL(int32_t query, const char* sql) {
  withQuery("kr_sql_SetSQL", query, [&](SqlQuery& q, FlatLibrary&) { q.SetSQL(std::string(textArgument(sql))); });
}

const char* kr_sql_GetSQL(int32_t query) {
  return onQuery("kr_sql_GetSQL", query, static_cast<const char*>(nullptr),
                 [](SqlQuery& q, FlatLibrary& state) { return state.Texts().keep("kr_sql_GetSQL", q.SQL()); });
}

int32_t kr_sql_Open(int32_t query, const char** errorText) {
  // Returns the query's open handle on success, or 0 with *errorText set to the failure text.
  return runQuery("kr_sql_Open", query, errorText, [](SqlQuery& q) { q.Open(); });
}

int32_t kr_sql_ExecSQL(int32_t query, const char** errorText) {
  return runQuery("kr_sql_ExecSQL", query, errorText, [](SqlQuery& q) { q.ExecSQL(); });
}

void kr_sql_Close(int32_t query) {
  withQuery("kr_sql_Close", query, [](SqlQuery& q, FlatLibrary&) { q.Close(); });
}

// ---- Properties ----

const char* kr_sql_GetDatabaseName(int32_t query) {
  return onQuery("kr_sql_GetDatabaseName", query, static_cast<const char*>(nullptr),
                 [](SqlQuery& q, FlatLibrary&) { return q.DatabaseName().c_str(); });
}

void kr_sql_SetDatabaseName(int32_t query, const char* name) {
  withQuery("kr_sql_SetDatabaseName", query,
            [&](SqlQuery& q, FlatLibrary&) { q.SetDatabaseName(std::string(textArgument(name))); });
}

int32_t kr_sql_GetAccessMethod(int32_t query) {
  // The 8-bit access method is widened for the caller.
  return onQuery("kr_sql_GetAccessMethod", query, int32_t{0},
                 [](SqlQuery& q, FlatLibrary&) { return int32_t{q.AccessMethod()}; });
}

void kr_sql_SetAccessMethod(int32_t query, int32_t method) {
  withQuery("kr_sql_SetAccessMethod", query,
            [&](SqlQuery& q, FlatLibrary&) { q.SetAccessMethod(static_cast<uint8_t>(method)); });
}

int32_t kr_sql_GetVantorConnection(int32_t query) {
  return onQuery("kr_sql_GetVantorConnection", query, int32_t{0},
                 [](SqlQuery& q, FlatLibrary& state) { return state.ConnectionHandle(q.Connection()); });
}

void kr_sql_SetVantorConnection(int32_t query, int32_t connection) {
  withQuery("kr_sql_SetVantorConnection", query, [&](SqlQuery& q, FlatLibrary& state) {
    // An unknown connection handle leaves the query's connection as it was.
    if (ServerConnection* found = state.FindConnection(connection)) q.SetConnection(found);
  });
}

int32_t kr_sql_GetFetchCount(int32_t query) {
  return onQuery("kr_sql_GetFetchCount", query, int32_t{0}, [](SqlQuery& q, FlatLibrary&) { return q.FetchCount(); });
}

void kr_sql_SetFetchCount(int32_t query, int32_t count) {
  withQuery("kr_sql_SetFetchCount", query, [&](SqlQuery& q, FlatLibrary&) { q.SetFetchCount(count); });
}

int32_t kr_sql_GetTableType(int32_t query) {
  // The fallback is -1, so it cannot clash with any 8-bit table type, which lies from 0 to 255.
  return onQuery("kr_sql_GetTableType", query, int32_t{-1},
                 [](SqlQuery& q, FlatLibrary&) { return int32_t{q.TableType()}; });
}

void kr_sql_SetTableType(int32_t query, int32_t tableType) {
  withQuery("kr_sql_SetTableType", query,
            [&](SqlQuery& q, FlatLibrary&) { q.SetTableType(static_cast<uint8_t>(tableType)); });
}

void kr_sql_SetDeleted(int32_t query, int32_t on) {
  // Any nonzero on turns the setting on.
  withQuery("kr_sql_SetDeleted", query, [&](SqlQuery& q, FlatLibrary&) { q.SetSetDeleted(on != 0); });
}

// ---- Parameters ----

namespace {

// Sets a parameter to the value `make` gives (made inside the export's guard).
template <typename Make>
void setParam(std::string_view exportName, int32_t query, const char* name, Make&& make) noexcept {
  withQuery(exportName, query,
            [&](SqlQuery& q, FlatLibrary&) { q.SetParam(trimBlanks(textArgument(name)), SqlParamValue(make())); });
}

}  // namespace

void kr_sql_SetParamString(int32_t query, const char* name, const char* value) {
  // The value is copied into a std::string before it is stored.
  setParam("kr_sql_SetParamString", query, name, [&] { return std::string(textArgument(value)); });
}

void kr_sql_SetParamInteger(int32_t query, const char* name, int32_t value) {
  setParam("kr_sql_SetParamInteger", query, name, [&] { return value; });
}

void kr_sql_SetParamBoolean(int32_t query, const char* name, int32_t value) {
  // Any nonzero value is stored as true.
  setParam("kr_sql_SetParamBoolean", query, name, [&] { return value != 0; });
}

void kr_sql_SetParamFloat(int32_t query, const char* name, double value) {
  setParam("kr_sql_SetParamFloat", query, name, [&] { return value; });
}

void kr_sql_SetParamDate(int32_t query, const char* name, int64_t ticks) {
  setParam("kr_sql_SetParamDate", query, name, [&] {
    // Whole days and the fraction apart, so the day count keeps its precision.
    return SqlDate{static_cast<double>(ticks / kTicksPerDay - kDaysBeforeDateZero) +
                   static_cast<double>(ticks % kTicksPerDay) / static_cast<double>(kTicksPerDay)};
  });
}

void kr_sql_SetParamBlob(int32_t query, const char* name, const void* data, int32_t size) {
  setParam("kr_sql_SetParamBlob", query, name, [&] {
    // Bytes the caller says it has but does not hand over are no empty blob.
    if (data == nullptr && size > 0)
      throw EMXEInterfaceError("No data was given for the " + std::to_string(size) + " bytes of the blob parameter " +
                               trimBlanks(textArgument(name)));
    // A null pointer with size 0, or any size of 0 or below, leaves the blob empty.
    SqlBlob blob;
    if (data != nullptr && size > 0) blob.bytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    return blob;
  });
}

void kr_sql_SetParamNull(int32_t query, const char* name) {
  // std::monostate is the value stored for a null parameter.
  setParam("kr_sql_SetParamNull", query, name, [] { return std::monostate{}; });
}

const char* kr_sql_GetParamString(int32_t query, const char* name) {
  return onQuery("kr_sql_GetParamString", query, static_cast<const char*>(nullptr),
                 [&](SqlQuery& q, FlatLibrary& state) {
                   // The text form is copied into Texts() under the export's name before its
                   // pointer is returned.
                   return state.Texts().keep("kr_sql_GetParamString", q.ParamAsString(trimBlanks(textArgument(name))));
                 });
}

int32_t kr_sql_GetParamInteger(int32_t query, const char* name) {
  return onQuery("kr_sql_GetParamInteger", query, int32_t{0},
                 [&](SqlQuery& q, FlatLibrary&) { return q.ParamAsInteger(trimBlanks(textArgument(name))); });
}

int32_t kr_sql_GetParamBoolean(int32_t query, const char* name) {
  return onQuery("kr_sql_GetParamBoolean", query, int32_t{0}, [&](SqlQuery& q, FlatLibrary&) {
    // truthResult turns the parameter's truth value into the int32_t result, with 0 as the
    // fallback.
    return truthResult(q.ParamAsBoolean(trimBlanks(textArgument(name))));
  });
}

double kr_sql_GetParamFloat(int32_t query, const char* name) {
  return onQuery("kr_sql_GetParamFloat", query, 0.0,
                 [&](SqlQuery& q, FlatLibrary&) { return q.ParamAsFloat(trimBlanks(textArgument(name))); });
}

// ---- Moving ----

void kr_sql_First(int32_t query) { withQuery("kr_sql_First", query, [](SqlQuery& q, FlatLibrary&) { q.First(); }); }
void kr_sql_MoveFirst(int32_t query) {
  // The Move names call the same SqlQuery methods as the short names: First, Last, Next and Prior.
  withQuery("kr_sql_MoveFirst", query, [](SqlQuery& q, FlatLibrary&) { q.First(); });
}
void kr_sql_Last(int32_t query) { withQuery("kr_sql_Last", query, [](SqlQuery& q, FlatLibrary&) { q.Last(); }); }
void kr_sql_MoveLast(int32_t query) {
  withQuery("kr_sql_MoveLast", query, [](SqlQuery& q, FlatLibrary&) { q.Last(); });
}
void kr_sql_Next(int32_t query) { withQuery("kr_sql_Next", query, [](SqlQuery& q, FlatLibrary&) { q.Next(); }); }
void kr_sql_MoveNext(int32_t query) {
  withQuery("kr_sql_MoveNext", query, [](SqlQuery& q, FlatLibrary&) { q.Next(); });
}
void kr_sql_Prior(int32_t query) { withQuery("kr_sql_Prior", query, [](SqlQuery& q, FlatLibrary&) { q.Prior(); }); }
void kr_sql_MovePrevious(int32_t query) {
  withQuery("kr_sql_MovePrevious", query, [](SqlQuery& q, FlatLibrary&) { q.Prior(); });
}

int32_t kr_sql_MoveBy(int32_t query, int32_t distance) {
  // MoveBy's own result is returned, with 0 as the fallback.
  return onQuery("kr_sql_MoveBy", query, int32_t{0}, [&](SqlQuery& q, FlatLibrary&) { return q.MoveBy(distance); });
}

int32_t kr_sql_Bof(int32_t query) {
  return onQuery("kr_sql_Bof", query, int32_t{0}, [](SqlQuery& q, FlatLibrary&) { return truthResult(q.Bof()); });
}

int32_t kr_sql_Eof(int32_t query) {
  return onQuery("kr_sql_Eof", query, int32_t{0}, [](SqlQuery& q, FlatLibrary&) { return truthResult(q.Eof()); });
}

int32_t kr_sql_GetRecNo(int32_t query) {
  return onQuery("kr_sql_GetRecNo", query, int32_t{0}, [](SqlQuery& q, FlatLibrary&) { return q.RecNo(); });
}

void kr_sql_SetRecNo(int32_t query, int32_t row) {
  withQuery("kr_sql_SetRecNo", query, [&](SqlQuery& q, FlatLibrary&) { q.SetRecNo(row); });
}

int32_t kr_sql_RecCount(int32_t query) {
  // RecCount reports SqlQuery::RecordCount.
  return onQuery("kr_sql_RecCount", query, int32_t{0}, [](SqlQuery& q, FlatLibrary&) { return q.RecordCount(); });
}

int32_t kr_sql_RecSize(int32_t query) {
  return onQuery("kr_sql_RecSize", query, int32_t{0}, [](SqlQuery& q, FlatLibrary&) { return q.RecordSize(); });
}

// ---- Structure ----

int32_t kr_sql_FieldCount(int32_t query) {
  return onQuery("kr_sql_FieldCount", query, int32_t{0}, [](SqlQuery& q, FlatLibrary&) { return q.FieldCount(); });
}

int32_t kr_sql_FieldName(int32_t query, int32_t field, char* buffer, int32_t bufferSize) {
  return onQuery("kr_sql_FieldName", query, int32_t{0}, [&](SqlQuery& q, FlatLibrary& state) {
    // knownField runs first, so an unknown field is reported and the buffer is not checked.
    // Nothing is written unless both checks pass.
    if (!knownField(state, field, q.FieldCount()) || !usableBuffer(state, buffer, bufferSize)) return int32_t{0};
    const std::string& name = q.FieldName(field);
    copyPadded(name, buffer, bufferSize);
    // Returns the name's length, capped at the buffer: "AMOUNT" gives 4 into size 4, and 6 into
    // size 10 with 4 blanks after it.
    return static_cast<int32_t>(std::min(name.size(), static_cast<size_t>(bufferSize)));
  });
}

const char* kr_sql_FieldType(int32_t query, int32_t field) {
  return onQuery("kr_sql_FieldType", query, static_cast<const char*>(nullptr),
                 [&](SqlQuery& q, FlatLibrary& state) -> const char* {
                   // On success the pointer refers to the query's own type string.
                   return knownField(state, field, q.FieldCount()) ? q.FieldType(field).c_str() : nullptr;
                 });
}

int32_t kr_sql_FieldWidth(int32_t query, int32_t field) {
  return onQuery("kr_sql_FieldWidth", query, int32_t{0}, [&](SqlQuery& q, FlatLibrary& state) {
    return knownField(state, field, q.FieldCount()) ? q.FieldWidth(field) : 0;
  });
}

// ---- Values of the current row ----

namespace {

// body(query) for a field of the dataset; `neutral` for another number.
template <typename Result, typename Body>
Result onValue(std::string_view exportName, int32_t query, int32_t field, Result neutral, Body&& body) noexcept {
  return onQuery(exportName, query, neutral, [&](SqlQuery& q, FlatLibrary& state) {
    // Values are checked against DataFieldCount, while the structure exports above check against
    // FieldCount.
    return knownField(state, field, q.DataFieldCount()) ? body(q, state) : neutral;
  });
}

}  // namespace

int32_t kr_sql_GetString(int32_t query, int32_t field, char* buffer, int32_t bufferSize) {
  return onValue("kr_sql_GetString", query, field, int32_t{0}, [&](SqlQuery& q, FlatLibrary& state) {
    if (!usableBuffer(state, buffer, bufferSize)) return int32_t{0};
    copyPadded(q.FieldAsString(field), buffer, bufferSize);
    // Returns bufferSize rather than the text's length, because copyPadded fills every byte of the
    // buffer.
    return bufferSize;
  });
}

int32_t kr_sql_GetInteger(int32_t query, int32_t field) {
  return onValue("kr_sql_GetInteger", query, field, int32_t{0},
                 [&](SqlQuery& q, FlatLibrary&) { return q.FieldAsInteger(field); });
}

int32_t kr_sql_GetBoolean(int32_t query, int32_t field) {
  return onValue("kr_sql_GetBoolean", query, field, int32_t{0},
                 [&](SqlQuery& q, FlatLibrary&) { return truthResult(q.FieldAsBoolean(field)); });
}

double kr_sql_GetDouble(int32_t query, int32_t field) {
  return onValue("kr_sql_GetDouble", query, field, 0.0,
                 [&](SqlQuery& q, FlatLibrary&) { return q.FieldAsFloat(field); });
}

int64_t kr_sql_GetDate(int32_t query, int32_t field) {
  return onValue("kr_sql_GetDate", query, field, int64_t{0}, [&](SqlQuery& q, FlatLibrary&) -> int64_t {
    const std::optional<SqlDate> date = q.FieldAsDate(field);
    // A missing date or a day count of 0 or below gives 0, so day 0 itself also reads as 0.
    if (!date || date->days <= 0) return 0;
    const double whole = std::floor(date->days);
    // Day 1 is 1 January of year 1.
    const auto dayNumber = static_cast<int64_t>(whole) + kDaysBeforeDateZero + 1;
    // The fraction is rounded to the nearest millisecond: 0.5 × 86,400,000 = 43,200,000.
    const auto milliseconds = static_cast<int64_t>(std::llround((date->days - whole) * kMillisecondsPerDay));
    // Continuing the example: (693,594 × 86,400,000 + 43,200,000) × 10,000 = 693,594 ×
    // 864,000,000,000 + 432,000,000,000, the ticks that kr_sql_SetParamDate turns back into 1.5.
    return ((dayNumber - 1) * kMillisecondsPerDay + milliseconds) * 10'000;
  });
}

int32_t kr_sql_GetBlobLength(int32_t query, int32_t field) {
  return onValue("kr_sql_GetBlobLength", query, field, int32_t{0}, [&](SqlQuery& q, FlatLibrary&) {
    const std::optional<std::string> blob = q.FieldBlob(field);
    // A missing blob gives 0, and a blob longer than INT32_MAX is reported as INT32_MAX.
    return blob ? static_cast<int32_t>(std::min<size_t>(blob->size(), INT32_MAX)) : 0;
  });
}

namespace {

int32_t copyBlob(std::string_view exportName, int32_t query, int32_t field, void* buffer, int32_t bufferSize) {
  return onValue(exportName, query, field, int32_t{0}, [&](SqlQuery& q, FlatLibrary& state) {
    const std::optional<std::string> blob = q.FieldBlob(field);
    // A missing blob is checked first, so it returns 0 without a buffer report.
    if (!blob || !usableBuffer(state, buffer, bufferSize)) return int32_t{0};
    // Copies at most bufferSize bytes, with no padding or terminator: a 10-byte blob into 4 bytes
    // returns 4.
    const size_t count = std::min(blob->size(), static_cast<size_t>(bufferSize));
    std::memcpy(buffer, blob->data(), count);
    return static_cast<int32_t>(count);
  });
}

}  // namespace

int32_t kr_sql_GetBlob(int32_t query, int32_t field, void* buffer, int32_t bufferSize) {
  return copyBlob("kr_sql_GetBlob", query, field, buffer, bufferSize);
}

int32_t kr_sql_GetMemo(int32_t query, int32_t field, char* buffer, int32_t bufferSize) {
  // A memo is copied in the same way as a blob, byte for byte, with no terminator added.
  return copyBlob("kr_sql_GetMemo", query, field, buffer, bufferSize);
}
