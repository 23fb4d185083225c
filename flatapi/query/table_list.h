// The tables a query names with their options (type, password, translation,
// extra index files), as the SQL engine takes them in its table list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/sql_formats.h"
#include "vcl/string_list.h"

namespace flatapi {

class TVantorTableListItem {
 public:
  const std::string& TableName() const noexcept { return tableName_; }
  // A new name also names the alias, while it has none: the name up to its
  // first ".".
  void SetTableName(const std::string& name);
  std::string Alias;
  uint8_t TableType = 2;
  std::string Password;
  bool OEMTranslate = false;
  vcl::TStringList ExtraIndexes;

  // "NAME (ALIAS)", or "Undefined" without a name.
  std::string DisplayName() const;

 private:
  std::string tableName_;
};

class TVantorTableList {
 public:
  TVantorTableListItem& Add() { return items_.emplace_back(); }
  void Clear() noexcept { items_.clear(); }
  int Count() const noexcept { return int(items_.size()); }
  const TVantorTableListItem& operator[](int index) const { return items_.at(size_t(index)); }

  // The items as the connection writes them into the SQL engine's table list.
  std::vector<vantor::SqlTableListItem> ForConnection() const;

 private:
  std::vector<TVantorTableListItem> items_;
};

// Lines joined by CR LF, without a line break after the last.
std::string joinLines(const vcl::TStringList& lines);

}  // namespace flatapi
