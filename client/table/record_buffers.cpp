// The dataset record buffers of the table and their conversion to and from
// the engine record image. Buffer layout: one slot per data field (a flag
// byte, 0 null or 1 present, then the native value), the calculated area,
// the blob cache (one entry per blob or memo field), and the record
// information (engine record number and bookmark flag).
#include <algorithm>
#include <cstring>

#include "table/record_text.h"
#include "table/vantor_table.h"

namespace vantor {

using vcl::TBookmarkFlag;
using vcl::TDataSetState;
using vcl::TFieldType;
using vcl::TRecordBuffer;

namespace {

// Marks a blob cache entry as modified or loaded, while 0 means not.
constexpr uint8_t kFlagSet = 255;

// The longest memo text the engine stores; it refuses a longer one when the
// record is posted (its error 3700).
constexpr int32_t kMaxMemoText = 65518;

bool allBytesAre(const uint8_t* p, int n, uint8_t value) {
  return std::all_of(p, p + n, [value](uint8_t c) { return c == value; });
}

}  // namespace

// The entry's data must be null or an array from new[], because it is deleted here. Both reference
// fields are filled with blanks.
void TVantorTable::resetEntry(BlobCacheEntry& entry) {
  delete[] entry.data;
  entry.data = nullptr;
  entry.size = 0;
  std::memset(entry.reference, ' ', sizeof entry.reference);
  std::memset(entry.spare, ' ', sizeof entry.spare);
  entry.modified = 0;
  entry.loaded = 0;
}

void TVantorTable::keepBlobChange(vcl::TField* field, BlobCacheEntry& entry, const void* bytes, int32_t size) {
  // Refused as it is set, while the field still holds its text: at the post
  // the whole record would be refused for it.
  if (field->DataType() == TFieldType::ftMemo && size > kMaxMemoText)
    RaiseTableError("Memo maximum length (65518) exceeded\rField: " + field->FieldName());
  // One extra zero byte follows the copied bytes, so memo text reaches eng_Replace
  // null-terminated.
  auto* copy = new uint8_t[size_t(size) + 1]();
  if (size > 0) std::memcpy(copy, bytes, size_t(size));
  delete[] entry.data;
  entry.data = copy;
  entry.size = size;
  entry.modified = kFlagSet;
  entry.loaded = kFlagSet;
  // The field holds a value now (or none when emptied).
  slotOf(field, ActiveBuffer())[0] = size > 0 ? 1 : 0;
  DataEvent(vcl::TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
}

void TVantorTable::LayOutRecordBuffers() {
  int32_t offset = 0;
  FBlobCount = 0;
  for (TFieldInfo& info : LFieldOffsets) {
    // Every entry is reset first, so fields that are no longer open keep no offset or blob index.
    info.NativeOffset = 0;
    info.BlobIndex = -1;
  }
  for (int i = 0; i < FieldCount(); ++i) {
    vcl::TField* field = Fields(i);
    // Fields without a data column, such as calculated ones, get no slot here.
    if (field->FieldNo() < 1 || field->FieldNo() > int(LFieldOffsets.size())) continue;
    TFieldInfo& info = LFieldOffsets[size_t(field->FieldNo() - 1)];
    info.NativeOffset = offset;
    // A slot is one flag byte plus DataSize. For example, an ftInteger of size 4 at offset 0 and a
    // string with DataSize 11 at offset 5 put the calculated area at 17.
    offset += 1 + field->DataSize();
    if (field->IsBlob()) info.BlobIndex = FBlobCount++;
  }
  FCalcFieldsOfs = offset;
  const int32_t align = int32_t(alignof(BlobCacheEntry));
  // The blob cache is rounded up to the alignment of its entries. With 17 plus a CalcFieldsSize of
  // 3 and an alignment of 8, it starts at 24.
  FBlobCacheOfs = (FCalcFieldsOfs + CalcFieldsSize() + align - 1) / align * align;
  FRecInfoOfs = FBlobCacheOfs + FBlobCount * int32_t(sizeof(BlobCacheEntry));
  // Five bytes follow: a 4-byte record number and a 1-byte bookmark flag.
  FRecBufSize = FRecInfoOfs + 5;
}

TVantorTable::BlobCacheEntry* TVantorTable::blobEntries(TRecordBuffer buffer) const {
  return reinterpret_cast<BlobCacheEntry*>(buffer + FBlobCacheOfs);
}

TRecordBuffer TVantorTable::AllocRecordBuffer() {
  // operator new[] aligns for every fundamental type, so the blob cache
  // at its aligned offset holds its entries in place.
  TRecordBuffer buffer = new uint8_t[size_t(FRecBufSize)]();
  BlobCacheEntry* entries = blobEntries(buffer);
  for (int32_t i = 0; i < FBlobCount; ++i) {
    // Data is nulled before resetEntry, because resetEntry deletes whatever pointer the entry
    // holds.
    entries[i].data = nullptr;
    resetEntry(entries[i]);
  }
  return buffer;
}

void TVantorTable::releaseBlobCache(TRecordBuffer buffer) {
  BlobCacheEntry* entries = blobEntries(buffer);
  for (int32_t i = 0; i < FBlobCount; ++i) resetEntry(entries[i]);
}

void TVantorTable::FreeRecordBuffer(TRecordBuffer& buffer) {
  if (buffer == nullptr) return;
  releaseBlobCache(buffer);
  delete[] buffer;
  buffer = nullptr;
}

void TVantorTable::InternalInitRecord(TRecordBuffer buffer) {
  // Only the field slots and the calculated area are zeroed, and the record number becomes 0. The
  // cached blob data is freed and the bookmark flag byte is left as it is.
  std::memset(buffer, 0, size_t(FCalcFieldsOfs + CalcFieldsSize()));
  const int32_t none = 0;
  std::memcpy(buffer + FRecInfoOfs, &none, 4);
  releaseBlobCache(buffer);
}

void TVantorTable::ClearBuffers() {
  vcl::TDataSet::ClearBuffers();
  if (iWA > 0 && ActiveBuffer() != nullptr) InternalInitRecord(ActiveBuffer());
}

void TVantorTable::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + FCalcFieldsOfs, 0, size_t(CalcFieldsSize()));
}

int32_t TVantorTable::recordNumberOf(TRecordBuffer buffer) const {
  int32_t recNo = 0;
  std::memcpy(&recNo, buffer + FRecInfoOfs, 4);
  return recNo;
}

void TVantorTable::setRecordInfo(TRecordBuffer buffer, int32_t recNo, TBookmarkFlag flag) {
  if (buffer == nullptr) return;
  std::memcpy(buffer + FRecInfoOfs, &recNo, 4);
  buffer[FRecInfoOfs + 4] = uint8_t(flag);
}

// The bookmark is the 4-byte record number.
void TVantorTable::GetBookmarkData(TRecordBuffer buffer, void* data) { std::memcpy(data, buffer + FRecInfoOfs, 4); }

void TVantorTable::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  if (data != nullptr) std::memcpy(buffer + FRecInfoOfs, data, 4);
}

TBookmarkFlag TVantorTable::GetBookmarkFlag(TRecordBuffer buffer) {
  return TBookmarkFlag(buffer[FRecInfoOfs + 4]);
}

void TVantorTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { buffer[FRecInfoOfs + 4] = uint8_t(flag); }

// --- Field values

TRecordBuffer TVantorTable::fieldReadBuffer() const {
  if (State() == TDataSetState::dsCalcFields) return CalcBuffer();
  if (State() == TDataSetState::dsFilter) return LFilterRecordBuffer;
  return ActiveBuffer();
}

uint8_t* TVantorTable::slotOf(vcl::TField* field, TRecordBuffer buffer) const {
  // Calculated fields have no field number. They live in the calculated area at their own Offset.
  if (field->FieldNo() < 1) return buffer + FCalcFieldsOfs + field->Offset();
  return buffer + LFieldOffsets.at(size_t(field->FieldNo() - 1)).NativeOffset;
}

bool TVantorTable::GetFieldData(vcl::TField* field, void* buffer) {
  if (!FCursorOpen) return false;
  TRecordBuffer record = fieldReadBuffer();
  if (record == nullptr) return false;
  const uint8_t* slot = slotOf(field, record);
  // A flag of 0 means null. With a null buffer, the call only reports whether a value is present.
  if (slot[0] == 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, slot + 1, size_t(field->DataSize()));
  return true;
}

void TVantorTable::SetFieldData(vcl::TField* field, const void* buffer) {
  if (!Active()) return;
  const TDataSetState state = State();
  // Data fields can be set only while editing, inserting or entering keys. Calculated fields can
  // be set in any state.
  if (field->FieldNo() > 0 && state != TDataSetState::dsEdit && state != TDataSetState::dsInsert &&
      state != TDataSetState::dsSetKey)
    RaiseTableError("Data set must be in Edit or Insert mode to update");
  field->Validate(buffer);
  TRecordBuffer record = state == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  uint8_t* slot = slotOf(field, record);
  // A null value clears the data bytes as well as the flag.
  slot[0] = buffer != nullptr ? 1 : 0;
  if (buffer != nullptr) std::memcpy(slot + 1, buffer, size_t(field->DataSize()));
  else std::memset(slot + 1, 0, size_t(field->DataSize()));
  // Only changes the user can see send deFieldChange.
  if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter && state != TDataSetState::dsNewValue)
    DataEvent(vcl::TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
  // A value typed as a range bound is also kept as that bound.
  if (state == TDataSetState::dsSetKey && FRangeSet != TVantorRangeSet::rsNone) RecordRangeValue(field);
}

TVantorTable::BlobCacheEntry* TVantorTable::BlobCacheEntryOf(vcl::TField* field) const {
  // The result is null for fields without a column, for non-blob fields and when there is no
  // buffer to read.
  if (!Active() || field->FieldNo() < 1) return nullptr;
  const int index = LFieldOffsets.at(size_t(field->FieldNo() - 1)).BlobIndex;
  TRecordBuffer record = State() == TDataSetState::dsFilter ? LFilterRecordBuffer : ActiveBuffer();
  if (index < 0 || record == nullptr) return nullptr;
  return &blobEntries(record)[index];
}

// --- Engine record image

void TVantorTable::ReadEngineRecord(TRecordBuffer buffer) {
  const uint8_t* image = LMXERecordBuffer.data();
  const bool hidden = FIsEncrypted && FPassword.empty();
  // When appending at the end, the memo references already in the buffer are kept rather than
  // taken from the image.
  const bool insertingAtEnd = State() == TDataSetState::dsInsert && ActiveBuffer() != nullptr &&
                              GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfEOF;
  for (int i = 0; i < FieldCount(); ++i) {
    vcl::TField* field = Fields(i);
    if (field->FieldNo() < 1) continue;
    const TFieldInfo& info = LFieldOffsets[size_t(field->FieldNo() - 1)];
    const uint8_t* src = image + info.MXEOffset;
    const int width = info.Width;
    uint8_t* slot = buffer + info.NativeOffset;
    if (hidden) {
      // An encrypted table read without its password shows nothing of its data.
      slot[0] = 1;
      if (field->DataType() == TFieldType::ftString) {
        std::memset(slot + 1, '*', size_t(field->Size()));
        // Strings become '*' characters, while other types are flagged present and keep whatever
        // bytes the slot held.
        slot[1 + field->Size()] = 0;
      }
      continue;
    }
    switch (field->DataType()) {
      case TFieldType::ftString: {
        // Text is copied up to the shorter of the engine width and the field size, and trailing
        // blanks are cut. For example, "ABC  " becomes "ABC".
        const int n = std::min(width, field->Size());
        slot[0] = 1;
        std::memcpy(slot + 1, src, size_t(n));
        slot[1 + n] = 0;
        for (int k = n; k > 0 && slot[k] == ' '; --k) slot[k] = 0;
        break;
      }
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger: {
        const std::optional<int64_t> value = record_text::readInteger(record_text::fieldText(src, width));
        // When readInteger gives no value, the field is null and 0 is stored.
        slot[0] = value ? 1 : 0;
        if (field->DataType() == TFieldType::ftSmallint) {
          const int16_t native = int16_t(value.value_or(0));
          std::memcpy(slot + 1, &native, 2);
        } else {
          const int32_t native = int32_t(value.value_or(0));
          std::memcpy(slot + 1, &native, 4);
        }
        break;
      }
      case TFieldType::ftBoolean: {
        const std::optional<bool> value = record_text::readLogical(record_text::fieldText(src, width));
        slot[0] = value ? 1 : 0;
        // True is stored as -1 in two bytes, false as 0.
        const int16_t native = value.value_or(false) ? -1 : 0;
        std::memcpy(slot + 1, &native, 2);
        break;
      }
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency: {
        const std::optional<double> value = record_text::readFloat(record_text::fieldText(src, width));
        slot[0] = value ? 1 : 0;
        const double native = value.value_or(0);
        std::memcpy(slot + 1, &native, 8);
        break;
      }
      case TFieldType::ftDate: {
        uint8_t text[8];
        std::memset(text, ' ', 8);
        // A width below 8 is padded with blanks to the 8 bytes that readDate reads.
        std::memcpy(text, src, size_t(std::min(width, 8)));
        const std::optional<int32_t> day = record_text::readDate(text);
        slot[0] = day ? 1 : 0;
        const int32_t native = day.value_or(0);
        std::memcpy(slot + 1, &native, 4);
        break;
      }
      case TFieldType::ftBlob:
      case TFieldType::ftMemo:
      case TFieldType::ftGraphic: {
        BlobCacheEntry& entry = blobEntries(buffer)[info.BlobIndex];
        delete[] entry.data;
        entry.data = nullptr;
        entry.size = 0;
        entry.modified = entry.loaded = 0;
        // A memo reference is as wide as its field: 10 bytes of text, or 4
        // binary bytes in tables that keep back links.
        const int n = std::min(width, int(sizeof entry.reference));
        if (!insertingAtEnd) {
          std::memset(entry.reference, ' ', sizeof entry.reference);
          std::memcpy(entry.reference, src, size_t(n));
        }
        const uint8_t* ref = reinterpret_cast<const uint8_t*>(entry.reference);
        // A reference that is all blanks or all zero bytes means the field is null.
        slot[0] = allBytesAre(ref, n, ' ') || allBytesAre(ref, n, 0) ? 0 : 1;
        break;
      }
      case TFieldType::ftBytes:
        slot[0] = 1;
        std::memcpy(slot + 1, src, size_t(std::min(width, field->Size())));
        break;
      default:
        break;
    }
  }
}

void TVantorTable::BuildEngineImage(TRecordBuffer buffer, std::vector<uint8_t>& image) {
  for (int i = 0; i < FieldCount(); ++i) {
    vcl::TField* field = Fields(i);
    if (field->FieldNo() < 1) continue;
    const TFieldInfo& info = LFieldOffsets[size_t(field->FieldNo() - 1)];
    uint8_t* dst = image.data() + info.MXEOffset;
    const int width = info.Width;
    const uint8_t* slot = buffer + info.NativeOffset;
    const bool null = slot[0] == 0;
    switch (field->DataType()) {
      case TFieldType::ftString: {
        // A null string writes only blanks. Otherwise the text runs up to its terminator, the
        // field size or the width, whichever is smallest, and is padded with blanks. For example,
        // "ABC" in width 5 becomes "ABC  ".
        const size_t n = null ? 0 : std::min(strnlen(reinterpret_cast<const char*>(slot + 1), size_t(field->Size())),
                                             size_t(width));
        std::memcpy(dst, slot + 1, n);
        std::memset(dst + n, ' ', size_t(width) - n);
        break;
      }
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger: {
        if (null) {
          std::memset(dst, ' ', size_t(width));
          break;
        }
        int64_t value = 0;
        if (field->DataType() == TFieldType::ftSmallint) {
          int16_t native = 0;
          std::memcpy(&native, slot + 1, 2);
          value = native;
        } else {
          int32_t native = 0;
          std::memcpy(&native, slot + 1, 4);
          value = native;
        }
        // When a value does not fit the width, the write raises rather than truncating.
        if (!record_text::writeInteger(value, width, dst)) RaiseTableError("Translate error. Value out of bounds");
        break;
      }
      case TFieldType::ftBoolean: {
        int16_t native = 0;
        std::memcpy(&native, slot + 1, 2);
        // Nulls are written as ' ', and other values as 'T' or 'F'.
        if (width > 0) dst[0] = null ? ' ' : native != 0 ? 'T' : 'F';
        break;
      }
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency: {
        if (null) {
          std::memset(dst, ' ', size_t(width));
          break;
        }
        double native = 0;
        std::memcpy(&native, slot + 1, 8);
        if (!record_text::writeFloat(native, info.Decimals, width, dst))
          RaiseTableError("Translate error. Value out of bounds");
        break;
      }
      case TFieldType::ftDate: {
        uint8_t text[8];
        std::memset(text, ' ', 8);
        if (!null) {
          int32_t day = 0;
          std::memcpy(&day, slot + 1, 4);
          record_text::writeDate(day, FEpoch, text);
        }
        std::memcpy(dst, text, size_t(std::min(width, 8)));
        break;
      }
      case TFieldType::ftBytes:
        std::memcpy(dst, slot + 1, size_t(std::min(width, field->Size())));
        break;
      default:
        // Blob and memo references stay as the engine holds them: the image
        // was read from the engine, and a changed value is stored by
        // reference-free calls after the record.
        break;
    }
  }
}

void TVantorTable::WriteEngineRecord(TRecordBuffer buffer) {
  if (iWA == 0) return;
  eng_Select(iWA);
  // Always start from the engine's own record, so that what the dataset
  // does not hold (memo references among it) keeps its stored bytes. The
  // record as read stays beside the new image: a new record whose post
  // fails is taken back to it.
  FImageBeforeWrite.resize(size_t(FRecSize));
  eng_GetRecord(FImageBeforeWrite.data());
  std::vector<uint8_t> image = FImageBeforeWrite;
  BuildEngineImage(buffer, image);
  // The first byte of the image is the deletion mark. An insert writes it as ' ', while a record
  // the engine reports as deleted keeps '*'.
  if (State() == TDataSetState::dsInsert) image[0] = ' ';
  else if (eng_Deleted() != 0) image[0] = '*';
  // The image written is kept as the table's current engine record.
  LMXERecordBuffer = std::move(image);
  CheckEngineStep(eng_PutRecord(LMXERecordBuffer.data()) != 0, "Unable to write the record");
}

bool TVantorTable::HasModifiedBlobs(TRecordBuffer buffer) {
  for (int i = 0; i < FieldCount(); ++i) {
    vcl::TField* field = Fields(i);
    if (!field->IsBlob() || field->FieldNo() < 1) continue;
    const int index = LFieldOffsets[size_t(field->FieldNo() - 1)].BlobIndex;
    // The method returns true at the first changed blob or memo field.
    if (blobEntries(buffer)[index].modified == kFlagSet) return true;
  }
  return false;
}

void TVantorTable::WriteModifiedBlobs(TRecordBuffer buffer) {
  for (int i = 0; i < FieldCount(); ++i) {
    vcl::TField* field = Fields(i);
    if (!field->IsBlob() || field->FieldNo() < 1) continue;
    const int index = LFieldOffsets[size_t(field->FieldNo() - 1)].BlobIndex;
    BlobCacheEntry& entry = blobEntries(buffer)[index];
    if (entry.modified != kFlagSet) continue;
    const char* name = field->FieldName().c_str();
    if (field->DataType() == TFieldType::ftMemo) {
      const char* text = entry.data != nullptr ? reinterpret_cast<const char*>(entry.data) : "";
      // A memo is written as text, and as empty text when its cache holds no data.
      if (eng_Replace(name, 3072, text) == 0) RaiseEngineFailure("Unable to write memo field " + field->FieldName());
    } else if (eng_PutBlob(name, entry.data != nullptr ? entry.data : reinterpret_cast<const uint8_t*>(""),
                           entry.size) != entry.size) {
      RaiseTableError("Blob Write Error");
    }
  }
}

}  // namespace vantor
