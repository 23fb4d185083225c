/*
 * Implements the sort lists. A row starts with its 32-bit source number, followed by each key's
 * bytes at the offset AddField gave it, and an optional one-byte value mark per key. Typed key
 * subclasses read the current row through GetActiveRow and write through SetFieldData, which then
 * calls WriteBack so a file list copies its row buffer into the mapped file. Sort gathers every
 * row's bytes through RowData, stable-sorts the row numbers with CompareRows and hands the
 * permutation to Reorder, which moves only row pointers or file positions. Text keys hold
 * TextArena addresses, so comparison, equality and hashing all read the text through that address.
 */
#include "sort_list.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "os/code_page.h"
#include "convert_error.h"
#include "date_time.h"
#include "errors.h"
#include "number_text.h"
#include "text_collation.h"

namespace mxesql {

// Read on each text comparison and each hash. Rows already sorted or hashed under one setting are
// not reordered when it changes.
bool CaseSensitiveCompare = false;

namespace {

// Reads and writes go through memcpy because keys are packed back to back. For example, an integer
// key at offset 4 with a value mark at 8 puts the next key at the odd offset 9.
template <typename T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Three-way order from operator< alone. For doubles, a NaN on either side yields 0.
template <typename T>
int sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The text whose address a text key holds.
std::string_view keyText(const uint8_t* p) { return TextArena::Text(load<const uint8_t*>(p)); }

}  // namespace

int CompareKeyValues(uint8_t dataType, const uint8_t* a, const uint8_t* b) {
  switch (dataType) {
    // Each side is read through the address the key holds, then ordered by the collation.
    case 0: return collateTexts(keyText(a), keyText(b), CaseSensitiveCompare);
    case 1:
    // Currency and large-int keys share int64 order; float and date-time keys share double order.
    case 4: return sign(load<int64_t>(a), load<int64_t>(b));
    case 2:
    case 3: return sign(load<double>(a), load<double>(b));
    case 5: return sign(load<int32_t>(a), load<int32_t>(b));
    case 6: return sign(load<int16_t>(a), load<int16_t>(b));
    // A GUID orders by its first four bytes as int32, then two int16 fields, then the last eight
    // bytes one by one as unsigned values.
    case 7: {
      if (int c = sign(load<int32_t>(a), load<int32_t>(b))) return c;
      if (int c = sign(load<int16_t>(a + 4), load<int16_t>(b + 4))) return c;
      if (int c = sign(load<int16_t>(a + 6), load<int16_t>(b + 6))) return c;
      for (int i = 8; i < 16; ++i)
        if (int c = sign(a[i], b[i])) return c;
      return 0;
    }
    // Unknown types compare equal, so they never change an order.
    default: return 0;
  }
}

namespace {

// The mark decides only when the values are equal and the key keeps nulls apart. A row without a
// value (mark 0) then comes before one with a stored value (mark 1); for example, a null text
// comes before an empty one.
int compareKey(const TSrtField& key, const uint8_t* a, const uint8_t* b) {
  if (const int c = CompareKeyValues(key.DataType, a + key.Offset, b + key.Offset); c != 0 || key.ValueMark < 0) return c;
  return sign(a[key.ValueMark], b[key.ValueMark]);
}

// Key classes: each reads and writes its own type and ignores the others.
class TSrtStringField : public TSrtField {
 public:
  using TSrtField::TSrtField;
  // Copies the text named by the address stored in the row. Without a current row the result is
  // empty.
  std::string GetAsString() override {
    const uint8_t* row = List->GetActiveRow();
    return row ? std::string(keyText(row + Offset)) : std::string();
  }
  // Keeps the text in the list's TextArena (cut at kLongestKeyText), then stores its address.
  void SetAsString(const std::string& v) override { SetKeptText(List->KeepText(v)); }
  void SetKeptText(const uint8_t* kept) override {
    // A text longer than a key holds is kept cut.
    if (TextArena::Text(kept).size() > TqvSortList::kLongestKeyText) kept = List->KeepText(TextArena::Text(kept));
    // Stores the pointer itself, since Size is a pointer's width, so the text must stay where it
    // is.
    List->SetFieldData(*this, &kept);
  }
};

class TSrtFloatField : public TSrtField {
 public:
  using TSrtField::TSrtField;
  double GetAsFloat() override {
    const uint8_t* row = List->GetActiveRow();
    return row ? load<double>(row + Offset) : 0;
  }
  void SetAsFloat(double v) override { List->SetFieldData(*this, &v); }
  std::string GetAsString() override { return floatToStrShortest(GetAsFloat()); }
  // An empty text stores 0; any other text that does not parse raises query error 559.
  void SetAsString(const std::string& v) override {
    double d = 0;
    if (!v.empty() && !tryStrToFloat(v, d)) RaiseQueryError(559, v);
    SetAsFloat(d);
  }
};

class TSrtDateTimeField : public TSrtFloatField {
 public:
  using TSrtFloatField::TSrtFloatField;
  std::string GetAsString() override { return dateTimeToStr(GetAsFloat(), FormatSettings()); }
  // Any EConvertError from parsing becomes query error 559. An empty text is passed to the parser
  // as well.
  void SetAsString(const std::string& v) override {
    double d = 0;
    try {
      d = strToDateTime(v, FormatSettings());
    } catch (const EConvertError&) {
      RaiseQueryError(559, v);
    }
    SetAsFloat(d);
  }
};

class TSrtIntegerField : public TSrtField {
 public:
  using TSrtField::TSrtField;
  int32_t GetAsInteger() override {
    const uint8_t* row = List->GetActiveRow();
    return row ? load<int32_t>(row + Offset) : 0;
  }
  void SetAsInteger(int32_t v) override { List->SetFieldData(*this, &v); }
  std::string GetAsString() override { return std::to_string(GetAsInteger()); }
  // An empty text is passed to tryStrToInt too; on failure this raises 560.
  void SetAsString(const std::string& v) override {
    int32_t i = 0;
    if (!tryStrToInt(v, i)) RaiseQueryError(560, v);
    SetAsInteger(i);
  }
};

class TSrtInt64Field : public TSrtField {
 public:
  using TSrtField::TSrtField;
  int64_t GetAsLargeInt() override {
    const uint8_t* row = List->GetActiveRow();
    return row ? load<int64_t>(row + Offset) : 0;
  }
  void SetAsLargeInt(int64_t v) override { List->SetFieldData(*this, &v); }
  std::string GetAsString() override { return std::to_string(GetAsLargeInt()); }
  // An empty text stores 0; errors for other texts are whatever strToInt64 raises.
  void SetAsString(const std::string& v) override { SetAsLargeInt(v.empty() ? 0 : strToInt64(v)); }
};

class TSrtCurrencyField : public TSrtField {
 public:
  using TSrtField::TSrtField;
  int64_t GetAsCurrency() override {
    const uint8_t* row = List->GetActiveRow();
    return row ? load<int64_t>(row + Offset) : 0;
  }
  void SetAsCurrency(int64_t v) override { List->SetFieldData(*this, &v); }
  std::string GetAsString() override { return currencyToStr(GetAsCurrency()); }
  void SetAsString(const std::string& v) override { SetAsCurrency(v.empty() ? 0 : strToCurrency(v)); }
};

class TSrtBooleanField : public TSrtField {
 public:
  using TSrtField::TSrtField;
  bool GetAsBoolean() override {
    const uint8_t* row = List->GetActiveRow();
    // Stored as a 16-bit 0 or 1, so byte equality and int16 order agree.
    return row && load<int16_t>(row + Offset) != 0;
  }
  void SetAsBoolean(bool v) override {
    const int16_t w = v ? 1 : 0;
    List->SetFieldData(*this, &w);
  }
  std::string GetAsString() override { return GetAsBoolean() ? "T" : "F"; }
  // Spellings are matched after os::toUpper. An empty text counts as false; anything unrecognised
  // raises 561.
  void SetAsString(const std::string& v) override {
    const std::string u = os::toUpper(v);
    if (u == "T" || u == "TRUE" || u == "Y" || u == "YES" || u == "1") SetAsBoolean(true);
    else if (u.empty() || u == "F" || u == "FALSE" || u == "N" || u == "NO" || u == "0") SetAsBoolean(false);
    else RaiseQueryError(561, v);
  }
};

// Only the GUID accessors are overridden. Text access falls through to the base class, which
// returns an empty text and ignores writes.
class TSrtGuidField : public TSrtField {
 public:
  using TSrtField::TSrtField;
  TGuid GetAsGuid() override {
    TGuid g{};
    const uint8_t* row = List->GetActiveRow();
    if (row) std::memcpy(g.data(), row + Offset, 16);
    return g;
  }
  void SetAsGuid(const TGuid& g) override { List->SetFieldData(*this, g.data()); }
};

}  // namespace

TqvSortList::~TqvSortList() = default;

bool TqvSortList::GetFieldData(const TSrtField& key, void* buffer) {
  const uint8_t* row = GetActiveRow();
  if (row == nullptr) return false;
  // Copies Size bytes; for a text key these are the address, not the text.
  std::memcpy(buffer, row + key.Offset, static_cast<size_t>(key.Size));
  return true;
}

void TqvSortList::SetFieldData(const TSrtField& key, const void* buffer) {
  uint8_t* row = GetActiveRow();
  if (row == nullptr) return;
  std::memcpy(row + key.Offset, buffer, static_cast<size_t>(key.Size));
  // Any write marks the key as holding a value.
  if (key.ValueMark >= 0) row[key.ValueMark] = 1;
  // A file list needs this to copy RowBuffer back to the mapped file.
  WriteBack();
}

void TqvSortList::SetSourceRecNo(int32_t n) {
  uint8_t* row = GetActiveRow();
  if (row == nullptr) return;
  // The first four bytes of a row hold the source number, which is why RowSize starts at 4.
  store(row, n);
  WriteBack();
}

int32_t TqvSortList::GetSourceRecNo() {
  const uint8_t* row = GetActiveRow();
  // Returns -1 when there is no current row.
  return row ? load<int32_t>(row) : -1;
}

// Subclasses drop their rows before calling this, because text keys in those rows point into
// texts_. Resetting RowSize to 4 leaves room for the source number only.
void TqvSortList::Clear() {
  Fields.clear();
  RowSize = 4;
  RecNo = -1;
  texts_.Clear();
}

void TqvSortList::SetRecNo(int32_t n) {
  // Numbers are 1-based; an empty list rejects every number.
  if (n < 1 || n > GetCount()) RaiseQueryErrorCode(523);
  RecNo = n;
}

// A key starts at the current RowSize, so keys must be added before the first row. For example, a
// first integer key with nulls apart gets offset 4 and mark byte 8, and RowSize becomes 9.
TSrtField* TqvSortList::AddField(uint8_t dataType, int32_t /*size*/, bool desc, bool keepsNullsApart) {
  std::unique_ptr<TSrtField> key;
  switch (dataType) {
    case 0: key = std::make_unique<TSrtStringField>(this, dataType, int32_t{sizeof(const uint8_t*)}, desc, RowSize); break;
    case 1: key = std::make_unique<TSrtCurrencyField>(this, dataType, 8, desc, RowSize); break;
    case 2: key = std::make_unique<TSrtFloatField>(this, dataType, 8, desc, RowSize); break;
    case 3: key = std::make_unique<TSrtDateTimeField>(this, dataType, 8, desc, RowSize); break;
    case 4: key = std::make_unique<TSrtInt64Field>(this, dataType, 8, desc, RowSize); break;
    case 5: key = std::make_unique<TSrtIntegerField>(this, dataType, 4, desc, RowSize); break;
    case 6: key = std::make_unique<TSrtBooleanField>(this, dataType, 2, desc, RowSize); break;
    case 7: key = std::make_unique<TSrtGuidField>(this, dataType, 16, desc, RowSize); break;
    // An unknown type throws before RowSize or Fields change.
    default: throw EGeneralError("Invalid sort key type: " + std::to_string(dataType));
  }
  RowSize += key->Size;
  if (keepsNullsApart) key->ValueMark = RowSize++;
  Fields.push_back(std::move(key));
  return Fields.back().get();
}

bool TqvSortList::RowsEqual(int32_t a, int32_t b) {
  // Out-of-range numbers yield false rather than an error.
  if (a < 1 || b < 1 || a > GetCount() || b > GetCount()) return false;
  return SameKeys(RowData(a, 0), RowData(b, 1));
}

bool TqvSortList::SameKeys(const uint8_t* a, const uint8_t* b) const {
  for (const auto& key : Fields) {
    const size_t at = static_cast<size_t>(key->Offset);
    // Equal texts may lie at two addresses.
    const bool same = key->DataType == 0 ? keyText(a + at) == keyText(b + at)
                                         : std::memcmp(a + at, b + at, static_cast<size_t>(key->Size)) == 0;
    if (!same) return false;
    // The marks must match too, so a null differs from an empty value.
    if (key->ValueMark >= 0 && a[key->ValueMark] != b[key->ValueMark]) return false;
  }
  return true;
}

void TqvSortList::Sort() {
  const int32_t count = GetCount();
  // Nothing to do without keys or rows. The row numbers 1..count are sorted rather than the rows,
  // and the resulting permutation is applied once.
  if (Fields.empty() || count == 0) return;
  std::vector<int32_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 1);
  // Key by key: a later key decides only between rows equal in every earlier
  // key, whatever their text forms look like.
  std::vector<const uint8_t*> rows(static_cast<size_t>(count));
  // The addresses are gathered up front so that the comparator reads row bytes directly.
  for (int32_t n = 1; n <= count; ++n) rows[static_cast<size_t>(n - 1)] = RowData(n, 0);
  // stable_sort keeps rows that are equal in every key in append order.
  std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
    return CompareRows(rows[static_cast<size_t>(x - 1)], rows[static_cast<size_t>(y - 1)]) < 0;
  });
  // RecNo is left unchanged, so it now names whichever row landed at that number.
  Reorder(order);
}

int TqvSortList::CompareRows(const uint8_t* a, const uint8_t* b) const {
  for (const auto& key : Fields) {
    const int c = compareKey(*key, a, b);
    // Desc negates the key's whole result, mark included, so a descending key with nulls apart
    // puts its nulls last.
    if (c != 0) return key->Desc ? -c : c;
  }
  return 0;
}

namespace {

// 64-bit mixing steps (those of a well-known finaliser): cheap, and every
// input bit reaches every output bit.
inline uint64_t mixHash(uint64_t h, uint64_t v) {
  // Folds the next value into the running hash, then scrambles it. The order of calls changes the
  // result, so keys are hashed in Fields order.
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

}  // namespace

size_t TqvSortList::HashKeys(const uint8_t* row) const {
  uint64_t h = 0;
  for (const auto& key : Fields) {
    const uint8_t* at = row + key->Offset;
    switch (key->DataType) {
      case 0: {
        // Texts compare equal exactly when their folded bytes are equal (the
        // collation orders texts it sees as equal by those bytes).
        const std::string_view text = keyText(at);
        // Packs folded bytes eight to a word, low byte first. For example, a 10-byte text mixes
        // one full word, then a word holding the last 2 bytes with the length 10 in its top byte.
        uint64_t word = 0;
        size_t filled = 0;
        for (const char c : text) {
          const uint8_t b = CaseSensitiveCompare ? static_cast<uint8_t>(c) : os::upperByte(static_cast<uint8_t>(c));
          word |= uint64_t{b} << (8 * filled);
          if (++filled == sizeof word) {
            h = mixHash(h, word);
            word = 0;
            filled = 0;
          }
        }
        h = mixHash(h, word ^ (uint64_t{text.size()} << 56));
        break;
      }
      case 2:
      case 3: {
        double value = load<double>(at);
        if (value == 0) value = 0;  // -0 and +0 compare equal
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        h = mixHash(h, bits);
        break;
      }
      default: {
        // Other types hash their raw bytes in 8-byte words, with the last word zero-padded; for
        // example, a 2-byte boolean fills only the first two bytes. Equal values have equal bytes
        // here, so equal keys hash alike.
        for (int32_t i = 0; i < key->Size; i += 8) {
          uint64_t word = 0;
          std::memcpy(&word, at + i, static_cast<size_t>(std::min<int32_t>(8, key->Size - i)));
          h = mixHash(h, word);
        }
        break;
      }
    }
    // The mark is mixed in so that a null and an empty value hash apart.
    if (key->ValueMark >= 0) h = mixHash(h, row[key->ValueMark]);
  }
  return static_cast<size_t>(h);
}

// Clears rows, arena and texts before the members are destroyed.
TMemSortList::~TMemSortList() { TMemSortList::Clear(); }

// RecNo is 1-based, while Rows is 0-based.
uint8_t* TMemSortList::GetActiveRow() { return HasCurrentRow() ? Rows[static_cast<size_t>(RecNo - 1)] : nullptr; }

int32_t TMemSortList::AppendRow() {
  // Arena rows are zero-filled, so each key starts at its empty value with mark 0, and the source
  // number starts at 0.
  Rows.push_back(arena_.Take(static_cast<size_t>(RowSize)));  // zero-filled
  RecNo = GetCount();
  return RecNo;
}

// Only pointers move. at() throws std::out_of_range for numbers outside 1..count.
void TMemSortList::Exchange(int32_t i, int32_t j) { std::swap(Rows.at(static_cast<size_t>(i - 1)), Rows.at(static_cast<size_t>(j - 1))); }

void TMemSortList::Clear() {
  Rows.clear();
  // The pointers go first, then the arena frees or returns the blocks that held the rows.
  arena_.Clear();
  TqvSortList::Clear();
}

// The slot argument is ignored; the arena bytes stay where they are until Clear.
const uint8_t* TMemSortList::RowData(int32_t n, int) { return Rows[static_cast<size_t>(n - 1)]; }

void TMemSortList::Reorder(const std::vector<int32_t>& order) {
  std::vector<uint8_t*> sorted;
  sorted.reserve(order.size());
  // order[k] is the old number of the row that moves to position k+1.
  for (int32_t n : order) sorted.push_back(Rows[static_cast<size_t>(n - 1)]);
  Rows = std::move(sorted);
}

TMemMapFile::TMemMapFile(const std::string& fileName, bool mapNow, int32_t mapSize, int32_t mode)
    : FileName(fileName), MapSize(mapSize), Mode(mode), MapNow(mapNow) {
  // Mode 65535 opens read-write and creates the file if needed, mode 0 opens read-only, and any
  // other mode opens an existing file read-write. The 0600 permissions apply only when the file is
  // created.
  const int flags = mode == 65535 ? (O_RDWR | O_CREAT) : (mode == 0 ? O_RDONLY : O_RDWR);
  FileHandle = ::open(fileName.c_str(), flags | O_CLOEXEC, 0600);
  if (FileHandle < 0) RaiseQueryErrorCode(568);
  struct stat st {};
  // The size is capped at INT32_MAX to fit the int32 fields; a failed fstat leaves it at 0.
  if (fstat(FileHandle, &st) == 0) FileSize = static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
  // A writable file smaller than MapSize is grown, so every mapped page lies within the file.
  if (mode != 0 && MapSize > FileSize && ftruncate(FileHandle, MapSize) != 0) {
    ::close(FileHandle);
    FileHandle = -1;
    RaiseQueryErrorCode(569);
  }
  // Maps Size() bytes: MapSize when set, otherwise the file's size. A zero size maps nothing and
  // leaves View null, so Read and Write then raise 571.
  if (mapNow && Size() > 0) {
    void* view = mmap(nullptr, static_cast<size_t>(Size()), mode == 0 ? PROT_READ : PROT_READ | PROT_WRITE,
                      MAP_SHARED, FileHandle, 0);
    if (view == MAP_FAILED) {
      ::close(FileHandle);
      FileHandle = -1;
      RaiseQueryErrorCode(570);
    }
    View = static_cast<uint8_t*>(view);
  }
}

TMemMapFile::~TMemMapFile() {
  // Unmaps the same Size() that was mapped.
  if (View != nullptr) munmap(View, static_cast<size_t>(Size()));
  if (FileHandle >= 0) ::close(FileHandle);
}

void TMemMapFile::Read(void* buffer, int32_t count) {
  // The sum is computed in 64 bits, so Position + count cannot overflow before the comparison.
  if (View == nullptr || count < 0 || Position < 0 || static_cast<int64_t>(Position) + count > Size())
    RaiseQueryErrorCode(571);
  std::memcpy(buffer, View + Position, static_cast<size_t>(count));
  Position += count;
}

void TMemMapFile::Write(const void* buffer, int32_t count) {
  // A write past the mapped size would land outside the view.
  if (View == nullptr || count < 0 || Position < 0 || static_cast<int64_t>(Position) + count > Size())
    RaiseQueryErrorCode(571);
  std::memcpy(View + Position, buffer, static_cast<size_t>(count));
  Position += count;
  // HighWater is the end of the furthest write, where AppendRow places the next row.
  HighWater = std::max(HighWater, Position);
}

TFileSortList::TFileSortList(bool freeSources, int32_t mapSize) : TqvSortList(freeSources) {
  FileName = TempFileName("~qv");
  if (FileName.empty()) RaiseQueryErrorCode(568);
  // The mapping has a fixed size of mapSize bytes; an append that would pass it raises 571.
  MapFile = std::make_unique<TMemMapFile>(FileName, true, mapSize, 65535);
}

TFileSortList::~TFileSortList() {
  TFileSortList::Clear();
  MapFile.reset();
  // Unlinks the temporary file only after MapFile.reset has unmapped and closed it.
  if (!FileName.empty()) ::unlink(FileName.c_str());
}

uint8_t* TFileSortList::GetActiveRow() {
  if (!HasCurrentRow()) return nullptr;
  RowBuffer.resize(static_cast<size_t>(RowSize));
  MapFile->Seek(Positions[static_cast<size_t>(RecNo - 1)]);
  // The returned pointer is RowBuffer, so changes reach the file only through WriteBack.
  MapFile->Read(RowBuffer.data(), RowSize);
  return RowBuffer.data();
}

void TFileSortList::WriteBack() {
  if (!HasCurrentRow()) return;
  // RecNo must still name the row GetActiveRow read, as it does when SetFieldData calls this
  // straight after writing into RowBuffer.
  MapFile->Seek(Positions[static_cast<size_t>(RecNo - 1)]);
  MapFile->Write(RowBuffer.data(), RowSize);
}

int32_t TFileSortList::AppendRow() {
  std::vector<uint8_t> zeros(static_cast<size_t>(RowSize), 0);
  // Writes RowSize zeros, so the new row reads as empty keys with source number 0. For example,
  // with RowSize 9 on a fresh file, rows land at 0, 9, 18 and so on.
  const int32_t at = MapFile->HighWater;
  MapFile->Seek(at);
  MapFile->Write(zeros.data(), RowSize);
  Positions.push_back(at);
  RecNo = GetCount();
  return RecNo;
}

void TFileSortList::Exchange(int32_t i, int32_t j) {
  // Only the file positions move; the row bytes stay in place.
  std::swap(Positions.at(static_cast<size_t>(i - 1)), Positions.at(static_cast<size_t>(j - 1)));
}

void TFileSortList::Clear() {
  if (MapFile) MapFile->Position = 0;  // HighWater stays: new rows follow the old ones
  Positions.clear();
  TqvSortList::Clear();
}

// Reads straight from the view rather than through RowBuffer, so Sort copies no rows.
const uint8_t* TFileSortList::RowData(int32_t n, int) { return MapFile->View + Positions[static_cast<size_t>(n - 1)]; }

void TFileSortList::Reorder(const std::vector<int32_t>& order) {
  std::vector<int32_t> sorted;
  sorted.reserve(order.size());
  // Applies the same permutation as the memory list does, using file positions instead of
  // pointers.
  for (int32_t n : order) sorted.push_back(Positions[static_cast<size_t>(n - 1)]);
  Positions = std::move(sorted);
}

}  // namespace mxesql
