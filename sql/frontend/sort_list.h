// Sort lists: rows of a 32-bit source number and typed keys, appended one by
// one, sorted once by all keys (key by key, each ascending or descending) and
// then read in order. Rows live in memory or in a memory-mapped temporary file.
// A text key holds the address of its text (a 16-bit length and the bytes, as
// TextArena keeps them): the list keeps a text it is given, and takes the
// address of one a result row keeps already, so a key costs no copy of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "row_arena.h"
#include "sql_utils.h"

namespace mxesql {

// Case sensitivity of string comparisons, process-wide; a database connect sets it.
extern bool CaseSensitiveCompare;

// The order of two values of a key's expression type (0 string ... 7 GUID)
// in the bytes a key holds them in, which a result row's value has too (a
// text as the address of its text): negative, 0 or positive.
int CompareKeyValues(uint8_t dataType, const uint8_t* a, const uint8_t* b);

class TqvSortList;

// One key of a sort list; the subclass of its type reads and writes the key
// of the current row.
class TSrtField {
 public:
  TSrtField(TqvSortList* list, uint8_t dataType, int32_t size, bool desc, int32_t offset)
      : List(list), DataType(dataType), Size(size), Desc(desc), Offset(offset) {}
  virtual ~TSrtField() = default;
  virtual std::string GetAsString() { return {}; }
  virtual void SetAsString(const std::string&) {}
  virtual double GetAsFloat() { return 0; }
  virtual void SetAsFloat(double) {}
  virtual int32_t GetAsInteger() { return 0; }
  virtual void SetAsInteger(int32_t) {}
  virtual bool GetAsBoolean() { return false; }
  virtual void SetAsBoolean(bool) {}
  virtual int64_t GetAsLargeInt() { return 0; }
  virtual void SetAsLargeInt(int64_t) {}
  virtual int64_t GetAsCurrency() { return 0; }
  virtual void SetAsCurrency(int64_t) {}
  virtual TGuid GetAsGuid() { return {}; }
  virtual void SetAsGuid(const TGuid&) {}
  // A text kept elsewhere (TextArena's form; null: empty), which must stay
  // where it is while the list holds it: a text key takes its address, any
  // other key its value.
  virtual void SetKeptText(const uint8_t* kept) { SetAsString(std::string(TextArena::Text(kept))); }

  TqvSortList* List;
  uint8_t DataType;  // expression type: 0 string, 1 currency, 2 float, 3 date-time, 4 large int, 5 int, 6 boolean, 7 GUID
  int32_t Size;      // bytes in the row (of a text key: its text's address)
  bool Desc;
  int32_t Offset;
  // Where a key that tells a null from a value keeps its mark (1 once a value
  // was stored), or -1: a key without the mark holds a null as its empty value.
  int32_t ValueMark = -1;
};

class TqvSortList {
 public:
  virtual ~TqvSortList();

  // The current row's bytes, or null without a current row.
  virtual uint8_t* GetActiveRow() = 0;
  bool GetFieldData(const TSrtField& key, void* buffer);
  void SetFieldData(const TSrtField& key, const void* buffer);
  void SetSourceRecNo(int32_t n);
  int32_t GetSourceRecNo();
  virtual int32_t GetCount() const = 0;
  // Appends a zero-filled row, makes it current and returns the count.
  virtual int32_t AppendRow() = 0;
  virtual void Exchange(int32_t i, int32_t j) = 0;
  virtual void Clear();

  // Throws EKDExpt 523 outside 1..count.
  void SetRecNo(int32_t n);
  int32_t GetRecNo() const { return RecNo; }
  // Adds a key before the first row. A string key holds its text whole (at
  // most kLongestKeyText characters); `size` is not used. A key that keeps
  // nulls apart has rows without a value differ from rows whose value is
  // empty or zero, and sort right before them.
  TSrtField* AddField(uint8_t dataType, int32_t size, bool desc, bool keepsNullsApart = false);
  static constexpr size_t kLongestKeyText = 8192;
  int32_t FieldCount() const { return static_cast<int32_t>(Fields.size()); }
  TSrtField* Field(int32_t i) const { return Fields.at(static_cast<size_t>(i)).get(); }
  // True when rows a and b hold the same keys, texts byte for byte (source
  // numbers ignored).
  bool RowsEqual(int32_t a, int32_t b);
  // The same for two row images of this list (RowSize bytes each).
  bool SameKeys(const uint8_t* a, const uint8_t* b) const;
  // Keeps `text` for a key of this list's rows: its address, valid until Clear.
  const uint8_t* KeepText(std::string_view text) { return texts_.Keep(text.substr(0, kLongestKeyText)); }
  // Orders the rows by key 1, then key 2 among rows equal in key 1, and so on;
  // rows equal in every key keep the order in which they were appended.
  void Sort();
  // The order Sort gives two row images of this list (RowSize bytes each):
  // below 0 when `a` sorts first, 0 when the keys are equal.
  int CompareRows(const uint8_t* a, const uint8_t* b) const;
  // A hash of a row image's keys that rows CompareRows finds equal share: a
  // text by its bytes as the collation folds them (the case of its letters
  // ignored unless comparisons are case-sensitive), a float with its zero of
  // either sign alike.
  size_t HashKeys(const uint8_t* row) const;

  std::vector<std::unique_ptr<TSrtField>> Fields;
  int32_t RecNo = -1;
  int32_t RowSize = 4;
  bool FreeSources = false;

 protected:
  explicit TqvSortList(bool freeSources) : FreeSources(freeSources) {}
  // Row n's bytes (1-based), for comparing; they stay in place until rows are
  // appended or reordered (Sort reads every row's bytes before it compares).
  virtual const uint8_t* RowData(int32_t n, int slot) = 0;
  // Puts the rows in the given order of their current numbers (1-based).
  virtual void Reorder(const std::vector<int32_t>& order) = 0;
  virtual void WriteBack() {}
  bool HasCurrentRow() const { return RecNo > 0 && RecNo <= GetCount(); }

 private:
  TextArena texts_;  // the texts given to text keys
};

class TMemSortList : public TqvSortList {
 public:
  explicit TMemSortList(bool freeSources = false) : TqvSortList(freeSources) {}
  ~TMemSortList() override;
  uint8_t* GetActiveRow() override;
  int32_t GetCount() const override { return static_cast<int32_t>(Rows.size()); }
  int32_t AppendRow() override;
  void Exchange(int32_t i, int32_t j) override;
  void Clear() override;

  std::vector<uint8_t*> Rows;  // in arena_

 protected:
  const uint8_t* RowData(int32_t n, int slot) override;
  void Reorder(const std::vector<int32_t>& order) override;

 private:
  RowArena arena_;
};

// A file opened (mode 65535: created) and mapped into memory.
class TMemMapFile {
 public:
  // Throws EKDExpt 568, 569 or 570 when the file cannot be opened, mapped or viewed.
  TMemMapFile(const std::string& fileName, bool mapNow, int32_t mapSize, int32_t mode);
  ~TMemMapFile();
  TMemMapFile(const TMemMapFile&) = delete;
  TMemMapFile& operator=(const TMemMapFile&) = delete;
  int32_t Size() const { return MapSize != 0 ? MapSize : FileSize; }
  // Throws EKDExpt 571 when the range passes the mapped size.
  void Read(void* buffer, int32_t count);
  void Write(const void* buffer, int32_t count);
  void Seek(int32_t position) { Position = position; }

  std::string FileName;
  int32_t MapSize = 0;
  int32_t FileSize = 0;
  int32_t Mode = 0;
  int FileHandle = -1;
  uint8_t* View = nullptr;
  bool MapNow = false;
  int32_t Position = 0;
  int32_t HighWater = 0;
};

class TFileSortList : public TqvSortList {
 public:
  TFileSortList(bool freeSources, int32_t mapSize);
  ~TFileSortList() override;
  uint8_t* GetActiveRow() override;
  int32_t GetCount() const override { return static_cast<int32_t>(Positions.size()); }
  int32_t AppendRow() override;
  void Exchange(int32_t i, int32_t j) override;
  void Clear() override;

  std::vector<int32_t> Positions;
  std::unique_ptr<TMemMapFile> MapFile;
  std::string FileName;
  std::vector<uint8_t> RowBuffer;

 protected:
  const uint8_t* RowData(int32_t n, int slot) override;
  void Reorder(const std::vector<int32_t>& order) override;
  void WriteBack() override;
};

}  // namespace mxesql
