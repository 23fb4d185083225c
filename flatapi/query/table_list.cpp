/*
 * Sets a table item's name and the alias it derives, and turns the list into the engine's table
 * list records, joining each item's extra indexes into one text.
 */
#include "query/table_list.h"

namespace flatapi {

void TVantorTableListItem::SetTableName(const std::string& name) {
  if (name == tableName_) return;
  tableName_ = name;
  if (!name.empty() && Alias.empty()) {
    const size_t dot = name.find('.');
    // "ORDERS.DBF" gives the alias "ORDERS", while a name without a dot leaves the alias empty.
    Alias = dot == std::string::npos ? std::string() : name.substr(0, dot);
  }
}

std::string TVantorTableListItem::DisplayName() const {
  return tableName_.empty() ? "Undefined" : tableName_ + " (" + Alias + ")";
}

std::vector<vantor::SqlTableListItem> TVantorTableList::ForConnection() const {
  std::vector<vantor::SqlTableListItem> items;
  items.reserve(items_.size());
  for (const TVantorTableListItem& item : items_) {
    items.push_back({item.TableName(), item.Alias, item.TableType, item.Password, item.OEMTranslate,
                     joinLines(item.ExtraIndexes)});
  }
  return items;
}

std::string joinLines(const vcl::TStringList& lines) {
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) {
    // The separator goes before every line but the first, so an empty list gives an empty text.
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace flatapi
