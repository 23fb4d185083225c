/*
 * Implements the shared, non-abstract parts of TSQLBaseTable and of the index descriptor list. Key
 * expressions are split into upper-cased field names. A table opens and closes through its
 * TTableStore and tracks its record buffer with a generation counter that grows on each load or
 * clear. Fields are found by name, and their values are read for building index keys. Initialize
 * must run after construction so that the names, the path and the memory-index list exist before
 * use.
 */
#include "sql_base_table.h"

#include <algorithm>

#include "convert_error.h"
#include "table_store.h"
#include "os/code_page.h"

namespace mxesql {

void TIndexItem::SetKeyExpression(const std::string& key) {
  // "name;City" becomes "NAME;CITY" with KeyFields "NAME" and "CITY". A trailing ';' adds no
  // field, because the loop stops on empty rest, but "A;;B" yields an empty middle field.
  keyExpression_ = os::toUpper(key);
  KeyFields.clear();
  std::string_view rest(keyExpression_);
  while (!rest.empty()) {
    const size_t semicolon = rest.find(';');
    KeyFields.emplace_back(rest.substr(0, semicolon));
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
}

TIndexItem* TIndexList::Add() {
  items_.push_back(std::make_unique<TIndexItem>());
  items_.back()->Owner = this;
  return items_.back().get();
}

void TIndexList::RemoveMemoryItems() {
  // Walking backward means an erase never shifts an item that is still to be visited.
  for (size_t i = items_.size(); i-- > 0;)
    if (items_[i]->IsMemory) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
}

int32_t TIndexList::IndexOfKey(const std::string& key) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (os::equalsIgnoringCase(items_[i]->KeyExpression(), key)) return static_cast<int32_t>(i);
  return -1;
}

TSQLBaseTable::TSQLBaseTable(TTableStore* database, bool readOnly, bool exclusive, const std::string&)
    : Database(database), ReadOnly(readOnly), Exclusive(exclusive) {}

TSQLBaseTable::~TSQLBaseTable() = default;

void TSQLBaseTable::Initialize(const std::string& fileName) {
  TableName = ExtractTableName(fileName);
  TablePath = ExtractTablePath(fileName);
  // A bare file name takes its path from the database's directory.
  if (TablePath.empty() && Database != nullptr) TablePath = ExtractTablePath(Database->DirectoryName());
  MemoryIndexes = CreateMemoryIndexes();
  // The base CreateMemoryIndexes returns null, so a table kind that does not override it fails
  // here.
  if (!MemoryIndexes) throw EGeneralError("wrong object instance");
}

void TSQLBaseTable::OpenTable(const std::string& fileName, int32_t mode) {
  // WorkArea starts at 0 and CloseTable sets it to -1, so only a positive value counts as open.
  if (WorkArea > 0) throw EGeneralError("table is already opened");
  WorkArea = Database->OpenTable(*this, fileName, mode);
}

void TSQLBaseTable::CloseTable() {
  if (Database != nullptr) Database->CloseTable(*this);
  // Field descriptors go with the buffer, so reopening must rebuild the layout.
  FreeRecordLayout();
  WorkArea = -1;
  Active = false;
}

uint8_t* TSQLBaseTable::ClearRecordBuffer() {
  std::fill(RecordBuffer.begin(), RecordBuffer.end(), uint8_t{0});
  BufferLoaded = true;
  // Each clear or load bumps the generation, so values decoded from an earlier image no longer
  // match it.
  ++BufferGeneration;
  return RecordBuffer.data();
}

void TSQLBaseTable::InitRecordLayout(int32_t recordSize) {
  RecordSize = recordSize;
  // A negative size leaves an empty buffer.
  RecordBuffer.assign(static_cast<size_t>(std::max(recordSize, 0)), uint8_t{0});
}

void TSQLBaseTable::FreeRecordLayout() {
  RecordBuffer.clear();
  RecordSize = 0;
  Fields.clear();
}

void TSQLBaseTable::SetActive(bool value) {
  // A change in either direction drops the buffer to zero bytes and marks it unloaded, but Fields
  // stay.
  InitRecordLayout(0);
  BufferLoaded = false;
  Active = value;
}

std::string TSQLBaseTable::GetFieldTypeLetter(int32_t i) const {
  return i >= 0 && i < FieldCount() ? FieldInfo(i).FieldTypeLetter : std::string();
}

int32_t TSQLBaseTable::IndexOfField(const std::string& name) const {
  for (int32_t i = 0; i < FieldCount(); ++i)
    if (os::equalsIgnoringCase(Fields[static_cast<size_t>(i)]->FieldName, name)) return i;
  return -1;
}

void TSQLBaseTable::RefreshBuffer() {
  // GetRecordBuffer is virtual; a subclass's override does the actual reload.
  GetRecordBuffer();
  BufferLoaded = true;
  ++BufferGeneration;
}

void TSQLBaseTable::AddFieldInfo(std::unique_ptr<TFieldInfo> info) { Fields.push_back(std::move(info)); }

void TSQLBaseTable::SetCommitLevel(uint8_t value) {
  // A change requested while the table is active is ignored.
  if (value != CommitLevel && !Active) CommitLevel = value;
}

char TSQLBaseTable::KeyFieldType(int32_t field) {
  // A field outside the range, or one with an empty type letter, reads as ' '.
  if (field < 0 || field >= FieldCount()) return ' ';
  const std::string& letter = FieldInfo(field).FieldTypeLetter;
  return letter.empty() ? ' ' : letter[0];
}

std::string TSQLBaseTable::KeyAsString(int32_t field) {
  const uint8_t type = GetFieldType(field);
  // Memo fields give their text through GetAsMemoText rather than GetAsString.
  return type == ftMemo || type == ftMemoText ? GetAsMemoText(field) : GetAsString(field);
}

}  // namespace mxesql
