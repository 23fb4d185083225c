// A stand-in for the SQL engine libmxesql7.so, for the tests of the query
// dataset: the nine dll_sql_ exports over local tables, read through the core
// engine, answering in the SQL interface's formats. It understands
// "SELECT * FROM <table>" (the table's live records, C, N, L, D and M fields),
// and runs UPDATE, INSERT, DELETE and PACK statements without changing
// anything, answering one changed row. Anything else fails as the engine fails. It
// keeps a log of the record and blob reads and of the parameters it received
// (standin_sql_Log), and the folder and settings of the last prepare
// (standin_sql_LastPrepare), so tests can see what a caller asked for.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mxe_engine.h"
#include "mxesql7.h"
#include "os/endian.h"

// C linkage and default visibility keep the dll_sql_ names unmangled and exported, so a loader
// finds them by name even when the rest of the build hides its symbols.
#define STANDIN_API extern "C" __attribute__((visibility("default")))

namespace {

namespace zr = vantor::zr;

// letter is the field type as the engine reports it. width is set only for C fields and is 0 for
// the others.
struct Column {
  std::string name;
  char letter;
  int32_t width;
};

// present false means a null value. Which of the other members holds the value depends on the
// column's letter.
struct Value {
  bool present = false;
  std::string text;  // C and M
  double number = 0;
  int32_t day = 0;   // D: day number, 1 January of year 1 is day 1
  bool truth = false;
};

// folder always ends in '/' once Prepare has set it. OpenSQL fills columns and rows again on each
// call.
struct Query {
  std::string folder;
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;
};

// Queries are keyed by the handle Prepare hands out. gLastHandle only counts up, so a handle is
// never reused, and it also makes each table alias unique.
std::map<int32_t, Query> gQueries;
int32_t gLastHandle = 0;
// The log grows until standin_sql_Log takes it.
std::string gLog;
std::string gLastPrepare;

// The engine's Julian day number of 1 January of year 1, less one.
constexpr int32_t kJulianBeforeDayOne = 1721425;

// The message is prefixed, cut to errLen - 1 characters and terminated; with errLen 10 only the
// first 9 characters of the prefix survive. The return value 1 is the failure code; every success
// path returns 0.
int32_t fail(char* errBuf, int32_t errLen, const std::string& message) {
  if (errBuf != nullptr && errLen > 0) {
    const std::string text = "VantorSQL Error. " + message;
    const size_t n = std::min(text.size(), size_t(errLen - 1));
    std::memcpy(errBuf, text.data(), n);
    errBuf[n] = '\0';
  }
  return 1;
}

// Empties the caller's error text so a success leaves no stale message behind. A non-null buffer
// must hold at least one byte.
void clear(char* errBuf) {
  if (errBuf != nullptr) errBuf[0] = '\0';
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = char(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Strips spaces and semicolons at both ends, so "SELECT * FROM people;" yields the table name
// "people" with no trailing ';'.
std::string trimmed(std::string_view text) {
  while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) || text.front() == ';')) text.remove_prefix(1);
  while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';')) text.remove_suffix(1);
  return std::string(text);
}

// Eight uppercase hex digits; a negative value wraps through unsigned, so 1 gives "00000001" and
// -1 gives "FFFFFFFF".
std::string hex8(int64_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08X", unsigned(value));
  return digits;
}

// C gets its width plus a terminator, D a 4-byte day number, N an 8-byte double and L 2 bytes. M
// and any other type take no room in the record; memo text is reached through ReadBlobData
// instead.
int32_t slotSize(const Column& column) {
  switch (column.letter) {
    case 'C': return column.width + 1;
    case 'D': return 4;
    case 'N': return 8;
    case 'L': return 2;
    default: return 0;
  }
}

// Reads the table's live records and closes it again.
void readTable(Query& query, const std::string& table) {
  // Tries the default load first and falls back to a path beside this module. When neither works,
  // the error becomes OpenSQL's failure text.
  if (!vantor::EngineBinding.LoadDLLs() &&
      !vantor::EngineBinding.LoadDLLs(vantor::besideThisModule("../libmxe7.so"))) {
    throw std::runtime_error("Code: 8000. The core engine cannot be loaded");
  }
  std::string file = query.folder + table;
  // A table named without an extension gets ".dbf", so "people" opens "<folder>people.dbf".
  if (std::filesystem::path(table).extension().empty()) file += ".dbf";
  const std::string alias = "SQLSTANDIN" + std::to_string(gLastHandle);
  const int16_t area = zr::zr_UseEx(file.c_str(), alias.c_str(), ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL);
  if (area <= 0) throw std::runtime_error("Code: 9001. Table not found: " + table);
  zr::zr_Select(area);
  for (int16_t i = 1; i <= zr::zr_FieldCount(); ++i) {
    const std::string name = zr::zr_FieldName(i);
    // The descriptors end at their terminator, whatever the header's length says.
    if (name.empty() || static_cast<unsigned char>(name[0]) < ' ') break;
    const char letter = zr::zr_FieldType(name.c_str())[0];
    // Only C columns carry a width; the others report 0 in GetStructure.
    query.columns.push_back({name, letter, letter == 'C' ? zr::zr_FieldWidth(name.c_str()) : 0});
  }
  for (zr::zr_GoTop(); !zr::zr_Eof(); zr::zr_Skip(1)) {
    if (zr::zr_Deleted()) continue;
    std::vector<Value> row;
    for (const Column& column : query.columns) {
      const char* name = column.name.c_str();
      Value value;
      value.present = true;
      if (column.letter == 'C') value.text = zr::zr_GetTrimString(name);
      if (column.letter == 'N') value.number = zr::zr_GetDouble(name);
      if (column.letter == 'L') value.truth = zr::zr_GetLogical(name) != 0;
      if (column.letter == 'D') {
        const int32_t julian = zr::zr_GetDateJulian(name);
        // Example: Julian 1721426 becomes day 1, which is 1 January of year 1. A Julian value of 0
        // or less is an empty date and becomes 0, which recordOf writes as null.
        value.day = julian > 0 ? julian - kJulianBeforeDayOne : 0;
      }
      if (column.letter == 'M') {
        // The memo is copied into the row and then freed through the engine's own deallocator.
        char* memo = zr::zr_GetMemo(name, 0);
        value.text = memo != nullptr ? memo : "";
        if (memo != nullptr) zr::zr_MemDealloc(memo);
      }
      row.push_back(value);
    }
    query.rows.push_back(std::move(row));
  }
  // The table is closed again, so nothing stays open between calls; every later read is served
  // from rows.
  zr::zr_Close();
}

// The record of one row in the record buffer's layout.
std::string recordOf(const Query& query, const std::vector<Value>& row) {
  // Each column becomes one presence byte (1 or 0) followed by its slot. For example, C(10) takes
  // 1 + 11 bytes and N takes 1 + 8.
  std::string out;
  for (size_t i = 0; i < query.columns.size(); ++i) {
    const Column& column = query.columns[i];
    const Value& value = row[i];
    std::string slot(size_t(slotSize(column)), ' ');
    bool present = value.present;
    if (column.letter == 'C') {
      // The text is cut to the width, so the terminator always falls inside the width + 1 slot.
      const std::string text = value.text.substr(0, size_t(column.width));
      std::memcpy(slot.data(), text.data(), text.size());
      slot[text.size()] = '\0';
    } else if (column.letter == 'N') {
      uint64_t bits = 0;
      // The double's bits go out unchanged, in little-endian order.
      std::memcpy(&bits, &value.number, 8);
      os::store_le64(reinterpret_cast<uint8_t*>(slot.data()), bits);
    } else if (column.letter == 'L') {
      // True is stored as 0xFFFF and false as 0.
      os::store_le16(reinterpret_cast<uint8_t*>(slot.data()), value.truth ? 0xFFFF : 0);
    } else if (column.letter == 'D') {
      // A date before day 1 is written as null, and its slot stays filled with spaces.
      present = present && value.day >= 1;
      if (present) os::store_le32(reinterpret_cast<uint8_t*>(slot.data()), uint32_t(value.day));
    }
    out += char(present ? 1 : 0);
    out += slot;
  }
  return out;
}

// Logs the entries of a parameter stream: name, type, kind and data length.
void logParams(const char* buffer, int32_t length) {
  // A null buffer or a negative length is read as an empty stream.
  std::string_view rest(buffer != nullptr ? buffer : "", buffer != nullptr ? size_t(std::max(length, 0)) : 0);
  // Each entry has a 32-byte header: 8 hex digits of size, 2 of type, 2 of kind and a 20-character
  // name, then size data bytes. Removing at most what remains ends the loop when a size runs past
  // the end.
  while (rest.size() >= 32) {
    const size_t size = std::strtoul(std::string(rest.substr(0, 8)).c_str(), nullptr, 16);
    gLog += "param " + trimmed(rest.substr(12, 20)) + " type " + std::string(rest.substr(8, 2)) + " kind " +
            std::string(rest.substr(10, 2)) + " bytes " + std::to_string(size) + "\n";
    rest.remove_prefix(std::min(rest.size(), 32 + size));
  }
}

Query* find(int32_t handle) {
  auto found = gQueries.find(handle);
  return found == gQueries.end() ? nullptr : &found->second;
}

}  // namespace

// The settings are recorded before the folder is checked, so even a failed prepare shows up in
// standin_sql_LastPrepare. A handle is given out only on success.
STANDIN_API int32_t dll_sql_Prepare(int32_t* query, int32_t, const char*, int32_t, const char* databaseName,
                                    const char*, int32_t deleted, int32_t century, int32_t memoBlockSize,
                                    const char*, const char* paramBuf, int32_t paramLen, int32_t, int32_t,
                                    char* errBuf, int32_t errLen) {
  clear(errBuf);
  gLastPrepare = std::string(databaseName != nullptr ? databaseName : "(null)") + " deleted " +
                 std::to_string(deleted) + " century " + std::to_string(century) + " memo " +
                 std::to_string(memoBlockSize);
  std::string folder = databaseName != nullptr ? databaseName : "";
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // The check uses the name as given, without the '/' added for the message.
  if (databaseName == nullptr || !std::filesystem::is_directory(databaseName)) {
    return fail(errBuf, errLen, "No such DataBaseName: " + folder);
  }
  logParams(paramBuf, paramLen);
  *query = ++gLastHandle;
  gQueries[*query].folder = folder;
  return 0;
}

// An unknown handle returns success with all counts at 0. Only "SELECT * FROM", in any case, is
// accepted, and each call re-reads the table from scratch.
STANDIN_API int32_t dll_sql_OpenSQL(int32_t handle, const char* sql, int32_t* recCount, int32_t* fieldCount,
                                    int32_t* recordSize, char* errBuf, int32_t errLen) {
  *recCount = *fieldCount = *recordSize = 0;
  clear(errBuf);
  Query* query = find(handle);
  if (query == nullptr) return 0;
  const std::string statement = trimmed(sql != nullptr ? sql : "");
  const std::string prefix = "SELECT * FROM ";
  if (upper(statement).rfind(prefix, 0) != 0) {
    return fail(errBuf, errLen, "Code: 573. Syntax error in: " + statement + " Detail");
  }
  query->columns.clear();
  query->rows.clear();
  try {
    readTable(*query, trimmed(statement.substr(prefix.size())));
  } catch (const std::exception& e) {
    return fail(errBuf, errLen, e.what());
  }
  *recCount = int32_t(query->rows.size());
  *fieldCount = int32_t(query->columns.size());
  // Example: a C(10) and an N column give (1 + 11) + (1 + 8) = 21 bytes per record.
  for (const Column& column : query->columns) *recordSize += 1 + slotSize(column);
  return 0;
}

// Any statement starting with one of the four verbs succeeds without touching a table. outBuf gets
// the changed-row count as 8 hex digits: 1 for a known handle and 0 otherwise. On a syntax failure
// the same buffer carries the error text.
STANDIN_API int32_t dll_sql_ExecSQL(int32_t handle, const char* sql, const char* paramBuf, int32_t paramLen,
                                    char* outBuf, int32_t outLen) {
  clear(outBuf);
  logParams(paramBuf, paramLen);
  const std::string statement = upper(trimmed(sql != nullptr ? sql : ""));
  for (const char* verb : {"UPDATE ", "INSERT ", "DELETE ", "PACK "}) {
    if (statement.rfind(verb, 0) == 0) {
      const std::string rows = hex8(find(handle) != nullptr ? 1 : 0);
      if (outBuf != nullptr && outLen > 0) std::snprintf(outBuf, size_t(outLen), "%s", rows.c_str());
      return 0;
    }
  }
  return fail(outBuf, outLen, "Code: 573. Syntax error in: " + statement + " Detail");
}

// Each column becomes three CRLF-ended lines: its name, its letter and its width as 4 hex digits.
// A call with a null buffer reports the length; a later call copies at most *len bytes of it.
STANDIN_API int32_t dll_sql_GetStructure(int32_t handle, void* buffer, int32_t* len, char* errBuf, int32_t) {
  clear(errBuf);
  std::string text;
  if (Query* query = find(handle)) {
    for (const Column& column : query->columns) {
      char size[16];
      std::snprintf(size, sizeof size, "%04X", unsigned(column.width));
      text += column.name + "\r\n" + column.letter + "\r\n" + size + "\r\n";
    }
  }
  if (buffer == nullptr) {
    *len = int32_t(text.size());
  } else {
    *len = std::min(*len, int32_t(text.size()));
    std::memcpy(buffer, text.data(), size_t(*len));
  }
  return 0;
}

// The output starts with an 8-hex-digit count, followed by each row's 8-hex-digit number and its
// record; recNo is 1-based. The count is written last, once it is known. Example: recNo 2 with
// count 5 on 3 rows fetches 2 rows and starts "00000002". Only calls with a buffer are logged, so
// a size query leaves no trace.
STANDIN_API int32_t dll_sql_GetRecord(int32_t handle, void* buffer, int32_t recNo, int32_t count, int32_t* fetched,
                                      int32_t* bytes, char* errBuf, int32_t) {
  clear(errBuf);
  *fetched = 0;
  std::string out = hex8(0);
  if (Query* query = find(handle)) {
    for (int32_t row = recNo; row <= int32_t(query->rows.size()) && *fetched < count; ++row, ++*fetched) {
      out += hex8(row) + recordOf(*query, query->rows[size_t(row - 1)]);
    }
  }
  out.replace(0, 8, hex8(*fetched));
  *bytes = int32_t(out.size());
  if (buffer != nullptr) {
    std::memcpy(buffer, out.data(), out.size());
    gLog += "GetRecord " + std::to_string(recNo) + " " + std::to_string(count) + "\n";
  }
  return 0;
}

// An unknown handle, or a record or field out of range, gives length 0. A null buffer reports the
// text's size; otherwise up to *len bytes are copied, with no terminator added.
STANDIN_API int32_t dll_sql_ReadBlobData(int32_t handle, void* buffer, int32_t recNo, int32_t fieldNo, int32_t* len,
                                         char* errBuf, int32_t) {
  clear(errBuf);
  Query* query = find(handle);
  if (query == nullptr || recNo < 1 || recNo > int32_t(query->rows.size()) || fieldNo < 1 ||
      fieldNo > int32_t(query->columns.size())) {
    *len = 0;
    return 0;
  }
  const std::string& blob = query->rows[size_t(recNo - 1)][size_t(fieldNo - 1)].text;
  if (buffer == nullptr) {
    *len = int32_t(blob.size());
  } else {
    std::memcpy(buffer, blob.data(), std::min(blob.size(), size_t(*len)));
    gLog += "ReadBlobData " + std::to_string(recNo) + " " + std::to_string(fieldNo) + "\n";
  }
  return 0;
}

STANDIN_API int32_t dll_sql_RecCount(int32_t handle, int32_t* recCount, char* errBuf, int32_t) {
  clear(errBuf);
  Query* query = find(handle);
  *recCount = query != nullptr ? int32_t(query->rows.size()) : 0;
  return 0;
}

// Closing drops the rows but keeps the handle and its folder; only UnPrepareSQL forgets the
// handle.
STANDIN_API int32_t dll_sql_CloseSQL(int32_t handle, char* errBuf, int32_t) {
  clear(errBuf);
  if (Query* query = find(handle)) query->rows.clear();
  return 0;
}

STANDIN_API int32_t dll_sql_UnPrepareSQL(int32_t handle, char* errBuf, int32_t) {
  clear(errBuf);
  gQueries.erase(handle);
  gLog += "UnPrepare\n";
  return 0;
}

// The folder and settings of the last prepare.
STANDIN_API const char* standin_sql_LastPrepare(void) { return gLastPrepare.c_str(); }

// The log since the last call, which empties it.
STANDIN_API const char* standin_sql_Log(void) {
  // The static string keeps the returned pointer valid until the next call.
  static std::string taken;
  taken = std::move(gLog);
  gLog.clear();
  return taken.c_str();
}
