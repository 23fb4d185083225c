// The two formats a caller writes for the SQL engine, whether the statement
// runs in this process or on the server: the table list (per-table options)
// and the parameter records. Values that do not fit a field are refused,
// except parameter names, which travel with their first 20 characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// One table a query names, with its options.
struct SqlTableListItem {
  std::string TableName;
  std::string Alias;
  uint8_t TableType = 0;
  std::string Password;
  bool OEMTranslate = false;
  std::string ExtraIndexes;  // index file names, one per line (CR LF between lines)
};

// One query parameter: the platform's data type and parameter type ordinals
// and the value in its native parameter-buffer form.
struct SqlParam {
  std::string Name;
  uint8_t DataType = 0;
  uint8_t ParamType = 0;
  std::string Data;
};

// H8 of the record bytes, H8 of the count, then per item with a non-blank
// name: P64 name, P64 alias, H1 type, P8 password, YN translate, H8 length
// of the extra-index text and the text (all trimmed).
std::string WriteTableList(const std::vector<SqlTableListItem>& items);

// Per parameter: H8 data size, H2 data type, H2 parameter type (top bits
// cleared), the name padded or cut to 20, the data.
std::string WriteParamRecords(const std::vector<SqlParam>& params);

}  // namespace vantor
