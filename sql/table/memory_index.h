// In-memory indexes over a table's records: sorted entries of a record number
// and a key text, built for field lists that the table has no engine index
// for, so that a statement can seek on them. A table kind supplies the
// subclass that defines the key fields and fills the entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "key_run_table.h"

namespace mxesql {

class TSQLBaseTable;
class TMemIndex;
class TMemoryIndexes;

struct TMemField {
  uint8_t FieldType = 0;
  int32_t Size = 0;
  int32_t Offset = 0;
  std::string FieldName;
  int32_t FieldIndex = 0;
};

struct TMemIndexEntry {
  int32_t RecNo = 0;
  std::string Key;  // the key up to its first zero byte (AddEntry cuts it there)
};

class TMemIndex {
 public:
  TMemIndex(TMemoryIndexes* owner, TSQLBaseTable* table) : Owner(owner), Table(table) {}
  virtual ~TMemIndex() = default;

  // Parses the field list into KeyFields; returns the key length (0 here).
  virtual int32_t DefineFields(const std::string&) { return 0; }
  // Fills and sorts the entries; the base only sets the navigation range.
  virtual void Build(const std::string& fieldList);

  void AddEntry(TMemIndexEntry entry);
  // Orders by key (case-sensitive text order), equal keys by record number.
  void Sort();
  // The record number and entry index of the first entry whose key is
  // exactly `key` (up to its first zero byte), or -1 and -1.
  int32_t FindFirst(const std::string& key, int32_t& index);
  void First();
  void Last();
  void Next();
  // The entry at Position is the last of its key: Next would leave the key
  // or the range.
  bool LastOfKey() const;
  void Prior();
  bool Bof() const { return BofFlag; }
  bool Eof() const { return EofFlag; }
  // The record number at Position; -1 without entries.
  int32_t CurrentRecNo() const;
  void SetKeyLength(const std::string& fieldList) { KeyLength = DefineFields(fieldList); }
  void SetName(const std::string& name) { Name = name; }
  int32_t Count() const { return static_cast<int32_t>(Entries.size()); }

  TMemoryIndexes* Owner;
  int32_t Position = 0;
  TSQLBaseTable* Table;
  std::vector<TMemField> KeyFields;
  std::string Name;
  int32_t KeyLength = 0;
  bool BofFlag = false;
  bool EofFlag = false;
  std::vector<TMemIndexEntry> Entries;
  int32_t RangeLow = 0;
  int32_t RangeHigh = 0;

 private:
  // The first entry of each key in the sorted entries: a join seeks once per
  // outer record, and a binary search over long padded number keys costs a
  // cache miss and a comparison per step. Built on the first seek after the
  // entries last changed.
  KeyRunTable firstOfKey_;
  bool firstOfKeyValid_ = false;
};

class TMemoryIndexes {
 public:
  explicit TMemoryIndexes(TSQLBaseTable* table) : Table(table) {}
  virtual ~TMemoryIndexes() = default;
  // A new index of the kind that suits the table; none in the base.
  virtual std::unique_ptr<TMemIndex> CreateIndex() { return nullptr; }

  int32_t Count() const { return static_cast<int32_t>(Indexes.size()); }
  TMemIndex* Items(int32_t i) const { return Indexes.at(static_cast<size_t>(i)).get(); }
  // Appends a new index and makes it current; stops when the kind has none.
  TMemIndex* AddIndex();
  // 0 or less: no memory index is current; else index `number` (1-based,
  // the last one when the number is larger than the count).
  void SetActiveIndex(int32_t number);
  void Clear();

  std::vector<std::unique_ptr<TMemIndex>> Indexes;
  TSQLBaseTable* Table;
  int32_t ActiveNumber = 0;
  TMemIndex* Current = nullptr;
};

}  // namespace mxesql
