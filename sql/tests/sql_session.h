// Calling libmxesql7.so in the tests through the data-access components'
// loader, as the program does: a session prepares one query over a folder and
// wraps the exports with buffers of the tests' own.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "binding/library_binding.h"
#include "loaders/sql_library.h"

namespace mxesql::testing {

// Loads the library beside the test program once.
inline bool loadSqlLibrary() {
  static const bool loaded = vantor::LoadSQLLibrary(vantor::besideThisModule(vantor::kSqlLibrary));
  return loaded;
}

// One parameter entry of the caller's stream.
inline std::string paramEntry(const std::string& name, int type, int kind, const std::string& data) {
  char header[13];
  std::snprintf(header, sizeof header, "%08X%02X%02X", static_cast<unsigned>(data.size()), type, kind);
  std::string padded = name;
  padded.resize(20, ' ');
  return header + padded + data;
}

template <typename T>
std::string bytesOf(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

struct Opened {
  int32_t result = 0;
  int32_t records = 0, fields = 0, recordSize = 0;
  std::string error;
};

class SqlSession {
 public:
  // `deleted`: non-zero hides deleted records; `readOnly`: non-zero opens the tables read-only;
  // `tableType`: 2 CDX, 3 NZR with ZMT memos, 4 NZR with DBT memos.
  explicit SqlSession(const std::string& folder, const std::string& params = {}, const std::string& tableList = {},
                      const char* password = "", int32_t deleted = 0, int32_t readOnly = 0, int32_t tableType = 2) {
    char error[4096];
    result = vantor::sql::dll_sql_Prepare(&query, tableType, password, 0, folder.c_str(), tableList.c_str(), deleted, -1, 64, nullptr,
                                          params.data(), static_cast<int32_t>(params.size()), readOnly, 1, error,
                                          sizeof error);
    prepareError = error;
  }
  ~SqlSession() {
    char error[256];
    vantor::sql::dll_sql_UnPrepareSQL(query, error, sizeof error);
  }

  Opened open(const std::string& sql) {
    Opened o;
    char error[8192];
    o.result = vantor::sql::dll_sql_OpenSQL(query, sql.c_str(), &o.records, &o.fields, &o.recordSize, error, sizeof error);
    o.error = error;
    return o;
  }

  // The rows-affected text, or the error text.
  std::string exec(const std::string& sql, const std::string& params = {}, int32_t* result = nullptr) {
    char out[8192];
    const int32_t r = vantor::sql::dll_sql_ExecSQL(query, sql.c_str(), params.data(), static_cast<int32_t>(params.size()),
                                                   out, sizeof out);
    if (result != nullptr) *result = r;
    return out;
  }

  // Closes the result; the statement stays prepared. The error text.
  std::string close() {
    char error[1024];
    vantor::sql::dll_sql_CloseSQL(query, error, sizeof error);
    return error;
  }

  std::string structure() {
    int32_t length = 0;
    char error[1024];
    vantor::sql::dll_sql_GetStructure(query, nullptr, &length, error, sizeof error);
    std::string text(static_cast<size_t>(length), '\0');
    vantor::sql::dll_sql_GetStructure(query, text.data(), &length, error, sizeof error);
    return text;
  }

  // The record buffer of `count` rows from `recNo` (sized by a first call).
  std::string records(int32_t recNo, int32_t count, int32_t* fetched = nullptr) {
    int32_t got = 0, bytes = 0;
    char error[1024];
    vantor::sql::dll_sql_GetRecord(query, nullptr, recNo, count, &got, &bytes, error, sizeof error);
    std::string buffer(static_cast<size_t>(bytes), '\0');
    vantor::sql::dll_sql_GetRecord(query, buffer.data(), recNo, count, &got, &bytes, error, sizeof error);
    if (fetched != nullptr) *fetched = got;
    return buffer.substr(0, static_cast<size_t>(bytes));
  }

  std::string blob(int32_t recNo, int32_t fieldNo) {
    int32_t length = 0;
    char error[1024];
    vantor::sql::dll_sql_ReadBlobData(query, nullptr, recNo, fieldNo, &length, error, sizeof error);
    std::string bytes(static_cast<size_t>(length), '\0');
    vantor::sql::dll_sql_ReadBlobData(query, bytes.data(), recNo, fieldNo, &length, error, sizeof error);
    return bytes;
  }

  int32_t query = 0;
  int32_t result = -1;
  std::string prepareError;
};

// The text values of column `column` (0-based) of every row of a record
// buffer whose columns are all C columns of the given sizes.
inline std::vector<std::string> textColumn(const std::string& records, const std::vector<int32_t>& sizes, size_t column) {
  std::vector<std::string> values;
  const int32_t count = static_cast<int32_t>(std::stoul(records.substr(0, 8), nullptr, 16));
  size_t at = 8;
  for (int32_t r = 0; r < count; ++r) {
    at += 8;
    for (size_t c = 0; c < sizes.size(); ++c) {
      const std::string slot = records.substr(at + 1, static_cast<size_t>(sizes[c]) + 1);
      if (c == column) values.push_back(records[at] == 0 ? std::string("<null>") : slot.substr(0, slot.find('\0')));
      at += 1 + static_cast<size_t>(sizes[c]) + 1;
    }
  }
  return values;
}

}  // namespace mxesql::testing
