/*
 * Builds in-memory indexes over an engine table from each record's key text. Build walks the table
 * from its top, reads every record into an entry of record number and key text, keeps the longest
 * key as KeyLength, sorts the entries and leaves the table on its first record before the base
 * Build runs. DefineFields maps a field list onto the table's field layout.
 */
#include "mxe_memory_index.h"

#include <algorithm>

#include "engine/mxe_engine.h"
#include "mxe_table.h"
#include "sql_utils.h"

namespace mxesql {

namespace zr = vantor::zr;

std::vector<std::string> splitFieldList(const std::string& fieldList) {
  TIndexItem cut;
  cut.SetKeyExpression(fieldList);
  // The cut upper-cases; the names are looked up ignoring case anyway.
  return cut.KeyFields;
}

TMxeMemoryIndex::TMxeMemoryIndex(TMemoryIndexes* owner, TMxeTable* table) : TMemIndex(owner, table), table_(table) {}

int32_t TMxeMemoryIndex::DefineFields(const std::string& fieldList) {
  std::string names;
  for (char c : fieldList)
    if (c != '[' && c != ']') names += c;
  KeyFields.clear();
  for (const std::string& name : splitFieldList(names)) {
    const int32_t i = table_->IndexOfField(name);
    // A name the table lacks adds no key field, so KeyFields can be shorter than the list; the
    // result is 0 either way.
    if (i < 0) continue;
    const TFieldInfo& info = table_->FieldInfo(i);
    KeyFields.push_back(TMemField{info.FieldType, info.Size, info.Offset, info.FieldName, i});
  }
  return 0;
}

void TMxeMemoryIndex::Build(const std::string& fieldList) {
  if (!table_->Active) table_->SetActive(true);
  SetKeyLength(fieldList);
  zr::zr_Select(static_cast<int16_t>(table_->WorkArea));
  zr::zr_GoTop();
  std::string names;
  for (char c : fieldList)
    if (c != '[' && c != ']') names += c == ';' ? ',' : c;
  std::vector<std::string> fields;
  size_t start = 0;
  // Pieces are cut at each comma and trimmed, and empty ones are dropped: "A, ,B," gives A and B.
  while (start <= names.size()) {
    const size_t comma = names.find(',', start);
    const std::string name = trimBlanks(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!name.empty()) fields.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Keys are kept whole: texts differ in length from record to record, and a
  // key cut to the length of another record's would find records that differ.
  KeyLength = 0;
  Entries.clear();
  while (zr::zr_Eof() == 0) {
    table_->RefreshBuffer();
    TMemIndexEntry entry;
    entry.RecNo = zr::zr_RecNo();
    entry.Key = IndexKeyText(*table_, fields);
    KeyLength = std::max(KeyLength, static_cast<int32_t>(entry.Key.size()));
    AddEntry(std::move(entry));
    // The skip moves the engine's current area, so the table's area is selected again after the
    // key was read.
    zr::zr_Select(static_cast<int16_t>(table_->WorkArea));
    zr::zr_Skip(1);
  }
  Sort();
  // Sorting leaves the table at the walk's end; First puts it back on a record.
  table_->First();
  TMemIndex::Build(fieldList);
}

TMxeMemoryIndexes::TMxeMemoryIndexes(TMxeTable* table) : TMemoryIndexes(table), table_(table) {}

std::unique_ptr<TMemIndex> TMxeMemoryIndexes::CreateIndex() { return std::make_unique<TMxeMemoryIndex>(this, table_); }

}  // namespace mxesql
