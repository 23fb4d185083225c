// The SQL table over one work area of the core engine: every field access,
// move, seek, filter and write is a zr_ call, with the table's work area
// selected first. Fixed-width fields (C, N, F, D, L, and FoxPro's binary
// numbers and date-times) are read from the record image that the engine
// copies out once per record, so a scan costs one copy per record instead of
// one engine call per field; every write goes through the engine. Beside it the memory
// indexes that let a statement seek on fields the table has no index for.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "packed_digits.h"
#include "sql_base_table.h"

namespace mxesql {

// How FoxPro keeps a field in binary, little-endian: a 32-bit integer (I),
// a double (B), a 64-bit count of ten-thousandths (Y), a julian day and the
// milliseconds of the day (T, 32 bits each); none for a field of text.
enum class BinaryKind : uint8_t { kNone, kInteger, kDouble, kCurrency, kDateTime };

class TMxeTable final : public TSQLBaseTable {
 public:
  TMxeTable(TTableStore* database, bool readOnly, bool exclusive, const std::string& fileName);
  ~TMxeTable() override;

  uint8_t* GetRecordBuffer() override;
  void InitRecordLayout(int32_t recordSize) override;
  void FreeRecordLayout() override;
  void SetActive(bool value) override;
  void SetIndexOrder(int32_t order) override;
  std::unique_ptr<TMemoryIndexes> CreateMemoryIndexes() override;
  int32_t GetRecNo() override;
  void SetRecNo(int32_t recNo) override;
  std::string ExtractTableName(const std::string& fileName) override;
  std::string ExtractTablePath(const std::string& fileName) override;
  std::string GetAlias() override;
  std::string GetFieldDisplayName(int32_t i) override { return GetFieldName(i); }
  bool GetFieldIsReadOnly(int32_t) override { return false; }
  bool GetFieldIsHidden(int32_t) override { return false; }
  bool GetFieldIsRequired(int32_t) override { return false; }
  std::string GetFieldDefault(int32_t) override { return {}; }
  double GetFieldNumericAttr(int32_t) override { return 0; }
  bool GetFieldIsIdentity(int32_t) override { return false; }
  bool GetFieldIsIndexed(int32_t i) override { return FieldInfo(i).Indexed; }
  std::string GetFieldDescription(int32_t) override { return {}; }
  int32_t GetBlobSize(int32_t i) override;
  std::string GetAsString(int32_t i) override;
  void SetAsString(int32_t i, const std::string& text) override;
  double GetAsDate(int32_t i) override;
  void SetAsDate(int32_t i, double value) override;
  int32_t GetAsInteger(int32_t i) override {
    if (const FieldSlot* field = decodedSlot(i); field != nullptr && field->WholeNumber && field->IntegerOk)
      return field->Integer;
    return readInteger(i);
  }
  void SetAsInteger(int32_t i, int32_t value) override;
  // GetAsInteger, and GetIsNull into `null` when it is given, in one read:
  // a condition reads both of a column for every record (a null value is
  // not read further then: 0). The usual whole-number field is decoded
  // where it lies, which costs less than keeping its value for other reads.
  int32_t GetWholeNumber(int32_t i, bool* null) {
    if (const auto n = static_cast<size_t>(i); BufferLoaded && n < slots_.size()) {
      const FieldSlot& field = slots_[n];
      uint32_t packed = 0;
      if (field.WholeNumber && field.Packed && field.Offset + field.Width <= RecordBuffer.size() &&
          readPackedDigits(reinterpret_cast<const char*>(RecordBuffer.data()) + field.Offset + field.Width,
                           field.Before, packed)) {
        const bool blank = packed == kBlankDigits;
        if (null != nullptr) *null = blank;
        return blank ? 0 : static_cast<int32_t>(packed);
      }
    }
    if (null != nullptr && (*null = GetIsNull(i))) return 0;
    return GetAsInteger(i);
  }
  bool GetAsBoolean(int32_t i) override;
  void SetAsBoolean(int32_t i, bool value) override;
  std::string GetAsMemoText(int32_t i) override;
  void SetAsBlob(int32_t i, const std::string& hexLiteral) override;
  void SetAsMemo(int32_t i, const std::string& hexLiteral) override;
  void ReadBlob(int32_t i, std::string& stream) override;
  void WriteBlob(int32_t i, const std::string& stream) override;
  void WriteBinary(int32_t i, const std::string& bytes) override;
  double GetAsDateTime(int32_t i) override { return GetAsDate(i); }
  void SetAsDateTime(int32_t i, double value) override;
  int64_t GetAsCurrency(int32_t i) override;
  void SetAsCurrency(int32_t i, int64_t value) override;
  int64_t GetAsLargeInt(int32_t) override { return 0; }
  void SetAsLargeInt(int32_t, int64_t) override {}
  double GetAsFloat(int32_t i) override {
    if (const FieldSlot* field = decodedSlot(i); field != nullptr && field->Numeric && field->NumberOk)
      return field->Number;
    return readFloat(i);
  }
  void SetAsFloat(int32_t i, double value) override;
  TGuid GetAsGuid(int32_t) override { return TGuid{}; }
  void SetAsGuid(int32_t, const TGuid&) override {}
  void ClearField(int32_t i) override;
  void CopyFieldFrom(TSQLBaseTable* source, int32_t sourceField, int32_t destField) override;
  int32_t GetBookmark() override;
  void GotoBookmark(int32_t bookmark) override { GotoRecNo(bookmark); }
  void FreeBookmark(int32_t) override {}
  bool BookmarkValid(int32_t) override { return true; }
  bool IsFieldVisible(int32_t) override { return true; }
  bool GetIsNull(int32_t i) override {
    if (const FieldSlot* field = decodedSlot(i)) return field->Null;
    return readIsNull(i);
  }
  std::string GetLastIdentity(int32_t) override { return {}; }
  void RefreshRecordBuffer() override { RefreshBuffer(); }
  void UseIndexOn(const std::string& fieldList, bool activate, bool& found, int32_t expectedSeeks) override;
  bool LastOfSeekKey() override;
  bool LockTableForChanges() override;
  void UnlockTable() override;
  void BeginAppends() override;
  void EndAppends(bool keep) override;
  bool FindKeyText(const std::string& keyText, TSQLBaseTable* source, const std::vector<std::string>& fieldNames,
                   const std::vector<std::string>& keyExprs) override;
  bool FindKey(TSQLBaseTable* source, const std::vector<std::string>& fieldNames,
               const std::vector<std::string>& keyExprs) override;
  void ClearRange(bool flag) override;
  void ApplyRange(TSQLBaseTable*, const std::string&, bool& ok, const std::string&) override { ok = false; }
  void ApplyWhereFilter(const std::string& exprText, bool noApply, bool& ok) override;
  void CancelWhereFilter(bool clearFilterOnly) override;
  void RefreshRecordCount() override;
  void First() override;
  void Last() override;
  void Next() override;
  void Prior() override;
  bool Bof() override;
  // Inline: a walk asks it for every record, and the latest move has
  // nearly always answered it already.
  bool Eof() override {
    if (eofKnown_ && MemoryIndexes->Current == nullptr) return eofAfterMove_;
    return engineEof();
  }
  void GotoRecNo(int32_t recNo) override;
  void AppendRecord() override;
  void LockRecord() override;
  void PostRecord() override;
  void DeleteRecord() override;
  int32_t GetMaxMemoWidth() override { return 240; }

  // The record is read once, after the lock.
  void LockRecordAt(int32_t recNo) override;
  // A record LockRecord or LockRecordAt holds is not locked again; the table
  // stays where it is.
  void DeleteLockedRecord() override;
  bool HiddenByDeletion() override;

  // Seeks `key` through the current memory index or the engine tag `tagName`.
  bool Seek(const std::string& key, const std::string& tagName);

  // Turbo read of the table's work area: a shared table's walks read their
  // records in runs, at the cost of freshness (the engine bounds it).
  void SetTurboRead(bool on);
  bool TurboRead() const { return turboRead_; }

 private:
  // A memory index over `fieldList` is cheaper than the table's tag for
  // `expectedSeeks` seeks.
  bool memoryIndexPays(const std::string& fieldList, int32_t expectedSeeks);
  // Selects the work area; a query an earlier statement left on it is
  // lifted first.
  void select();
  // Selects the work area and leaves such a query on, for the calls that
  // replace it or that it does not touch; the area the engine selected.
  int16_t selectLeavingQuery();
  [[gnu::cold]] void liftLeftQuery(int16_t selected);
  // Queries add up instead of replacing each other (an engine setting).
  static bool queriesAddUp();
  void loadIndexList();
  // True when the engine stands on a record the condition holds for.
  bool runQueryFilter(const std::string& condition, bool count);
  void clearQueryFilter();
  // Field i's designator for the engine, its number: the writes of every
  // changed record name their fields so, and the texts are made once.
  const std::string& fieldNumber(int32_t i) const {
    const auto n = static_cast<size_t>(i);
    if (n < fieldNumbers_.size()) return fieldNumbers_[n];
    otherFieldNumber_ = std::to_string(i + 1);
    return otherFieldNumber_;
  }
  std::vector<std::string> fieldNumbers_;
  mutable std::string otherFieldNumber_;
  void fillInRecord(int32_t i, char fill);
  // Writes `bytes` (at most the field's width of the image) over field i of
  // the current record's image.
  void putFieldBytes(int32_t i, std::string_view bytes);
  // The result of the engine's put into field i: a value the field refused
  // (a number too large for it, a text that is none of its values) or a put
  // the files refused (a memo that could not be read or written) fails the
  // statement with the engine's report.
  void checkPut(int32_t i, int16_t stored);
  // GetAsMemoText's and ReadBlob's reads, whose failures they check.
  std::string memoText(int32_t i);
  void readBlob(int32_t i, std::string& stream);
  // The same for a put of `size` bytes that wrote `written` of them.
  void checkBlobPut(int32_t i, int32_t written, size_t size);
  [[noreturn]] void raiseLockError(int32_t recNo);
  // The field's bytes in the record image (loaded on demand).
  std::string_view fieldBytes(int32_t i);
  // The long way for the reads above, which answer from the decoded image:
  // loading the image, or asking the engine for what the record's digits do
  // not answer. Kept apart so that the reads of every record stay small.
  [[gnu::noinline]] int32_t readInteger(int32_t i);
  [[gnu::noinline]] double readFloat(int32_t i);
  [[gnu::noinline]] bool readIsNull(int32_t i);
  [[gnu::noinline]] int32_t engineInteger(int32_t i);
  [[gnu::noinline]] double engineFloat(int32_t i);
  [[gnu::noinline]] bool engineIsNull(int32_t i);

  // What the reads of every record need of a field, kept together so that a
  // read looks in one place: where its bytes lie, how they read, and the
  // value as decoded from the record image, kept until the image is loaded
  // again: a condition and a result column that read the same field decode
  // its bytes once per record, in one pass for null, whole number and float.
  struct FieldSlot {
    size_t Offset = 0, Width = 0;  // in the record image
    uint8_t Type = 0;              // the field type (ftInteger ...)
    bool Numeric = false;          // N and F fields, whose digits are read here
    bool FixedText = false;        // C, N, F, D and L fields and binary ones: null when blank
    BinaryKind Binary = BinaryKind::kNone;
    bool WholeNumber = false;      // a Numeric field of type ftInteger
    bool Packed = false;           // a Numeric field read as one eight-byte word
    uint64_t Before = 0;           // the bytes of that word before the field
    // A Numeric field with places read as two such words, the digits
    // before its point and those after: "    12.25" at two places.
    bool PointPacked = false;
    uint8_t Decimals = 0;
    uint64_t WholeBefore = 0, PlacesBefore = 0;  // as Before, for the two words
    // The decoded value; valid while Image is the BufferGeneration.
    bool Null = false;
    bool IntegerOk = false, NumberOk = false;  // the digits read as such here
    int32_t Integer = 0;
    uint64_t Image = 0;
    double Number = 0;
    int64_t Currency = 0;  // a currency field's ten-thousandths
  };
  const FieldSlot& slot(int32_t i) const { return slots_.at(static_cast<size_t>(i)); }
  // Field i's slot, decoded from the loaded record image (loaded on demand).
  const FieldSlot& decoded(int32_t i);
  // The same when the image is loaded and field i is one of fixed width;
  // null otherwise, for the long way.
  const FieldSlot* decodedSlot(int32_t i) {
    const auto n = static_cast<size_t>(i);
    if (!BufferLoaded || n >= slots_.size() || !slots_[n].FixedText) return nullptr;
    FieldSlot& field = slots_[n];
    if (field.Image != BufferGeneration) decode(field);
    return &field;
  }
  // Fills in the decoded value of `field` from the loaded image.
  [[gnu::noinline]] void decode(FieldSlot& field) const;
  // The same for the usual text of a PointPacked field: digits after
  // blanks, the point, the places; false for any other text.
  bool decodePointPacked(FieldSlot& field) const;
  // The same for anything but a number field read as one word.
  [[gnu::noinline]] void decodeText(FieldSlot& field) const;
  // The same for the bytes of a binary field.
  static void decodeBinary(FieldSlot& field, std::string_view bytes);
  // The same for a number text decode does not read itself.
  [[gnu::noinline]] static void decodeNumber(FieldSlot& field, std::string_view text);
  // The field's bytes in the record image, which is loaded already.
  std::string_view loadedBytes(const FieldSlot& field) const;
  std::vector<FieldSlot> slots_;

  // What a seek through an engine tag needs of it, read once per tag rather
  // than once per sought key: its order number and how its key expression
  // writes numbers.
  struct SeekTag {
    std::string name;
    int16_t order = 0;
    std::string upperKey;
    bool composite = false;
    bool known = false;
  };
  const SeekTag& seekTag(const std::string& tagName);
  void forgetSeekTag() { seekTag_.known = false; }
  SeekTag seekTag_;

  int32_t lockedRecord_ = 0;  // the record LockRecord holds until PostRecord or DeleteRecord
  bool tableLocked_ = false;  // LockTableForChanges holds the file lock
  // The commit level to go back to at UnlockTable: while the statement holds
  // the file lock its record writes may wait in the engine (level none).
  int16_t levelBeforeLock_ = -1;
  bool gatheringAppends_ = false;  // BeginAppends asked the engine to gather them
  bool turboRead_ = false;  // as last sent for the open work area; a new open starts without
  // The engine put the work area on its first visible record when it took
  // the WHERE filter, and no call for the work area has come since.
  bool onFirstAfterQuery_ = false;
  // The WHERE filter of the statement that ended last is still on the work
  // area. Lifting it moves the engine to the first record and reads it, a
  // system call on a shared table, and the next statement mostly sets a
  // query of its own, which replaces it. So it is lifted only by the first
  // call that it could affect (select).
  bool queryLeftOn_ = false;
  // Where the latest First or Next left the engine, read with the move: a
  // walk asks for the end and reads the record at every step, and answering
  // both here spares a selection of the work area for each. Any later call
  // for the work area (select) forgets it.
  bool eofKnown_ = false;
  bool eofAfterMove_ = false;
  // Inline into the moves: a walk reads every record after its move.
  // Raises a read error for a move the engine reports it could not make.
  void requireMoved(int16_t moved);
  [[gnu::always_inline]] inline void readAfterMove();
  // Eof the long way: the memory index's end, or the engine's.
  [[gnu::noinline]] bool engineEof();
  size_t recordSize_ = 0;  // the record image's bytes that zr_GetRecord fills
};

// Turbo read on the engine tables among `tables` while a statement only
// reads them; each gets its previous state back at the end, also when the
// reading fails.
class TTurboReadScope {
 public:
  explicit TTurboReadScope(const std::vector<TSQLBaseTable*>& tables);
  ~TTurboReadScope();
  TTurboReadScope(const TTurboReadScope&) = delete;
  TTurboReadScope& operator=(const TTurboReadScope&) = delete;

 private:
  std::vector<std::pair<TMxeTable*, bool>> saved_;
};

// True when `text` is exactly "Y" (the flags of the table list).
bool IsYes(const std::string& text);

}  // namespace mxesql
