// The rows of a query as text, for comparing them with another program's:
// the structure text gives each column's record letter and size, and the
// record buffer is decoded value by value into "NULL" or the value's text,
// one row per string with the values joined by '|'. SQLite's values are
// written the same way.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vcl/bcd.h"

namespace mxesql::testing {

using Rows = std::vector<std::string>;
using Columns = std::vector<std::pair<char, int32_t>>;

inline std::string numberText(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// The letter and size of each column of a structure text.
inline Columns parseStructure(const std::string& text) {
  Columns columns;
  size_t at = 0;
  while (at < text.size()) {
    const size_t nameEnd = text.find("\r\n", at);
    const char letter = text[nameEnd + 2];
    const int32_t size = static_cast<int32_t>(std::stoul(text.substr(nameEnd + 5, 4), nullptr, 16));
    columns.emplace_back(letter, size);
    at = text.find("\r\n", nameEnd + 5) + 2;
  }
  return columns;
}

// An amount given times 10000 in its shortest decimal form ("-8266.84").
inline std::string amountText(int64_t scaled) {
  const uint64_t magnitude = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string fraction = std::to_string(magnitude % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return (scaled < 0 ? "-" : "") + std::to_string(magnitude / 10000) + (fraction.empty() ? "" : "." + fraction);
}

// Dates (D) and date-times (T) read as day numbers (0001-01-01 is day 1),
// logical values as 1 and 0, currencies (Y) as their amounts.
inline Rows decodeRecords(const std::string& records, const Columns& columns) {
  Rows rows;
  const int32_t count = static_cast<int32_t>(std::stoul(records.substr(0, 8), nullptr, 16));
  size_t at = 8;
  for (int32_t r = 0; r < count; ++r) {
    at += 8;
    std::string row;
    for (const auto& [letter, size] : columns) {
      const bool present = records[at] != 0;
      const char* value = records.data() + at + 1;
      std::string text = "NULL";
      switch (letter) {
        case 'C': {
          if (present) text.assign(value, strnlen(value, static_cast<size_t>(size)));
          at += 1 + static_cast<size_t>(size) + 1;
          break;
        }
        case 'I':
        case 'D': {
          int32_t v;
          std::memcpy(&v, value, 4);
          if (present) text = std::to_string(v);
          at += 5;
          break;
        }
        case 'N':
        case 'T': {
          double v;
          std::memcpy(&v, value, 8);
          if (present) text = numberText(letter == 'T' ? v / 86400000.0 : v);
          at += 9;
          break;
        }
        case 'U': {
          int64_t v;
          std::memcpy(&v, value, 8);
          if (present) text = std::to_string(v);
          at += 9;
          break;
        }
        case 'Y': {
          int64_t scaled = 0;
          if (present) {
            if (!vcl::BCDToCurr(std::string_view(value, vcl::kBcdSize), scaled)) ADD_FAILURE() << "no amount";
            text = amountText(scaled);
          }
          at += 1 + vcl::kBcdSize;
          break;
        }
        case 'L': {
          int16_t v;
          std::memcpy(&v, value, 2);
          if (present) text = v != 0 ? "1" : "0";
          at += 3;
          break;
        }
        default: ADD_FAILURE() << "letter " << letter; return rows;
      }
      row += (row.empty() ? "" : "|") + text;
    }
    rows.push_back(row);
  }
  return rows;
}

// The text of column `c` of SQLite's current row.
inline std::string sqliteText(sqlite3_stmt* statement, int c) {
  switch (sqlite3_column_type(statement, c)) {
    case SQLITE_NULL: return "NULL";
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(statement, c));
    case SQLITE_FLOAT: return numberText(sqlite3_column_double(statement, c));
    default: return reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
  }
}

}  // namespace mxesql::testing
