// Engine-level work on records, fields and blobs next to the dataset
// interface: end flags and the raw record image, field metadata, typed
// reads (from the engine's record in speed mode, else from the dataset's
// fields), appending, replacing and deleting, blobs and memos, expressions
// on the current record and the table's encryption. Operations on "the
// current record" put the engine on the dataset's record first, so they
// never touch a record the engine happened to stand on.
#include <algorithm>
#include <cstring>

#include "os/file.h"
#include "table/record_text.h"
#include "table/vantor_table.h"
#include "vcl/numbers.h"

namespace vantor {

using vcl::TDataSetState;
using vcl::TFieldType;

namespace {

// Turns a null engine result into an empty string, so callers can index or compare the text
// without a null check.
std::string text(const char* value) { return value != nullptr ? value : ""; }

// Edit and Insert are the only states counted as editing; Commit, PostPendingEdit and PutBlob post
// the dataset only in them.
bool editing(TDataSetState state) { return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert; }

}  // namespace

// --- Guards

void TVantorTable::CheckOpen() {
  // A work-area number of zero or below marks the table as closed.
  if (iWA <= 0) RaiseTableError("Cannot perform this operation on a closed table");
}

void TVantorTable::CheckWritable() {
  // Raises only while FErrorFunc is -1; with any other value the check returns quietly and the
  // caller goes on with the change.
  if (FReadOnly && FErrorFunc == -1) RaiseTableError("Cannot modify a read-only data set");
}

void TVantorTable::CheckEditState() {
  // In speed mode writes go straight to the engine, so no dataset state is required.
  if (!FSpeedMode && !editing(State())) RaiseTableError("Data set must be in Edit or Insert mode to update");
}

void TVantorTable::CheckActiveOrder() {
  if (FIndexName.empty()) RaiseTableError("This operation requires an active index order");
}

void TVantorTable::CheckExclusive() {
  if (!FExclusive && FErrorFunc == -1) RaiseTableError("Table must be opened in Exclusive mode to perform this operation");
}

void TVantorTable::CheckNotEmpty() {
  // Speed mode skips the emptiness test entirely, and so does any FErrorFunc other than -1.
  if (!FSpeedMode && IsEmpty() && FErrorFunc == -1) RaiseTableError("Cannot perform this operation on an empty table");
}

// Selects this table's work area so the following unqualified eng_ call applies to it; a closed
// table returns false, and callers then give back an empty or zero result.
bool TVantorTable::SelectIfOpen() {
  if (iWA <= 0) return false;
  eng_Select(iWA);
  return true;
}

// --- Record state and table information

int16_t TVantorTable::VantorBOF() {
  // Logical results use -1 for true and 0 for false; in speed mode the engine's flag is returned
  // as it stands, otherwise the dataset's Bof is mapped to -1.
  if (iWA <= 0) return 0;
  if (FSpeedMode) {
    eng_Select(iWA);
    return eng_Bof();
  }
  return Bof() ? -1 : 0;
}

int16_t TVantorTable::VantorEOF() {
  if (iWA <= 0) return 0;
  if (FSpeedMode) {
    eng_Select(iWA);
    return eng_Eof();
  }
  return Eof() ? -1 : 0;
}

bool TVantorTable::Bof() {
  if (!FSpeedMode) return vcl::TDataSet::Bof();
  // In speed mode a set engine flag decides at once; otherwise the dataset's own Bof still
  // decides.
  if (SelectIfOpen() && eng_Bof() != 0) return true;
  return vcl::TDataSet::Bof();
}

bool TVantorTable::Eof() {
  // A server's cursor runs ahead of the dataset by the block it fetched, so
  // outside speed mode only the dataset knows where its own end is there.
  if (server() && !FSpeedMode) return vcl::TDataSet::Eof();
  // Outside that server case, either the engine standing at its end or the dataset at its end
  // counts as Eof.
  if (SelectIfOpen() && eng_Eof() != 0) return true;
  return vcl::TDataSet::Eof();
}

void TVantorTable::VantorGetRecord(std::span<uint8_t> record) {
  if (iWA <= 0) return;
  // The span must hold at least FRecSize bytes, e.g. a 120-byte record needs a span of 120 or
  // more; a larger span is accepted.
  if (record.size() < size_t(FRecSize)) RaiseTableError("Record buffer too small");
  SyncEngineCursor();
  eng_GetRecord(record.data());
}

std::string TVantorTable::Alias() { return iWA > 0 ? eng_Alias(iWA) : std::string(); }
std::string TVantorTable::BaseDate() { return SelectIfOpen() ? text(eng_BaseDate()) : std::string(); }
std::string TVantorTable::BaseName() { return SelectIfOpen() ? text(eng_BaseName()) : std::string(); }
int16_t TVantorTable::VantorFieldCount() { return SelectIfOpen() ? eng_FieldCount() : int16_t(0); }
std::string TVantorTable::FieldName(int16_t number) { return SelectIfOpen() ? text(eng_FieldName(number)) : std::string(); }

std::string TVantorTable::FieldType(const std::string& name) {
  return SelectIfOpen() ? text(eng_FieldType(name.c_str())) : std::string();
}

int16_t TVantorTable::FieldDecimals(const std::string& name) {
  return SelectIfOpen() ? eng_FieldDecimals(name.c_str()) : int16_t(0);
}

int16_t TVantorTable::FieldNum(const std::string& name) { return SelectIfOpen() ? eng_FieldNum(name.c_str()) : int16_t(0); }

int16_t TVantorTable::FieldOffset(const std::string& name) {
  return SelectIfOpen() ? eng_FieldOffset(name.c_str()) : int16_t(0);
}

// Unlike the metadata getters above, RecSize raises on a closed table instead of returning 0.
int32_t TVantorTable::RecSize() {
  CheckOpen();
  eng_Select(iWA);
  return eng_RecSize();
}

bool TVantorTable::Deleted() { return SyncGuard() && eng_Deleted() != 0; }

// --- Record changes

void TVantorTable::Append() {
  // In speed mode the blank record is added in the engine alone, and FAppending stays set until
  // Commit clears it; otherwise the dataset's own Append starts an insert.
  if (FSpeedMode) {
    CheckWritable();
    if (SelectIfOpen()) {
      if (eng_AppendBlank() <= 0) RaiseEngineFailure("Unable to append a record");
      FAppending = true;
    }
  } else {
    vcl::TDataSet::Append();
  }
  // Set in both modes, because either path adds a record and the cached count is stale.
  FCountNeedsRefresh = true;
}

void TVantorTable::AppendBlank() { Append(); }

void TVantorTable::Commit() {
  // Outside speed mode committing means posting the dataset's pending edit, and does nothing when
  // none is open.
  if (!FSpeedMode) {
    if (editing(State())) Post();
    return;
  }
  CheckWritable();
  if (!SelectIfOpen()) return;
  CheckEngineStep(eng_Commit() != 0, "Unable to commit the record");
  FAppending = false;
}

void TVantorTable::VantorDelete() {
  if (!SyncGuard()) return;
  DeleteEngineRecord();
  // Resync reloads the dataset's buffers so they show the engine's change.
  Resync({});
}

void TVantorTable::Recall() {
  CheckWritable();
  CheckNotEmpty();
  CheckOpen();
  SyncGuard();
  CheckEngineStep(eng_Recall() != 0, "Unable to recall the record");
  Resync({});
}

void TVantorTable::PostPendingEdit() {
  // Posting moves the dataset's buffered field values into the record before a raw write replaces
  // it, and Edit reopens editing so the caller still finds the dataset in Edit; speed mode has no
  // buffered values.
  if (FSpeedMode || !editing(State())) return;
  Post();
  Edit();
}

void TVantorTable::PutRecord(std::span<const uint8_t> record) {
  CheckWritable();
  CheckEditState();
  CheckOpen();
  if (record.size() < size_t(FRecSize)) RaiseTableError("Record buffer too small");
  PostPendingEdit();
  SyncGuard();
  CheckEngineStep(eng_PutRecord(record.data()) != 0, "Unable to write the record");
  Resync({});
}

void TVantorTable::Replace(const std::string& fieldName, TReplaceType type, const void* value) {
  CheckWritable();
  // The value must point to storage of the kind named by type: 4 bytes for rtLong and rtJulian, 8
  // for rtDouble, one byte for rtLogical, and a NUL-terminated string for the text, date-text and
  // file-name kinds.
  if (value == nullptr) RaiseTableError("Invalid value for field " + fieldName);
  if (FSpeedMode) {
    CheckOpen();
    eng_Select(iWA);
    // In speed mode the engine decodes the value by the type code; a zero result raises.
    if (eng_Replace(fieldName.c_str(), int16_t(type), value) == 0) RaiseEngineFailure("Unable to write field " + fieldName);
    return;
  }
  // Otherwise the value is decoded here and set through the dataset's field, so it stays in the
  // dataset's record buffer until posted.
  vcl::TField& field = FieldByName(fieldName);
  const auto* textValue = static_cast<const char*>(value);
  switch (type) {
    case TReplaceType::rtShort:
    case TReplaceType::rtLong: {
      int32_t number = 0;
      // memcpy reads the value whatever the alignment of the caller's pointer.
      std::memcpy(&number, value, 4);
      field.SetAsInteger(number);
      break;
    }
    case TReplaceType::rtDouble: {
      double number = 0;
      std::memcpy(&number, value, 8);
      field.SetAsFloat(number);
      break;
    }
    case TReplaceType::rtJulian: {
      int32_t day = 0;
      std::memcpy(&day, value, 4);
      field.SetAsDateTime(record_text::JulianToDateTime(day));
      break;
    }
    case TReplaceType::rtLogical: field.SetAsBoolean(*static_cast<const uint8_t*>(value) != 0); break;
    case TReplaceType::rtText:
    case TReplaceType::rtText2:
    case TReplaceType::rtMemo: field.SetAsString(textValue); break;
    case TReplaceType::rtDateText: field.SetAsDateTime(vcl::StrToDate(textValue)); break;
    case TReplaceType::rtBlobFile: {
      // The file is read whole into memory and stored through PutBlob, which in this mode requires
      // Edit or Insert state.
      const std::string bytes = os::readWholeFile(textValue);
      PutBlob(fieldName, bytes.data(), int32_t(bytes.size()));
      break;
    }
    // Any other type hands the raw pointer to SetFieldData unchanged.
    default: SetFieldData(&field, value); break;
  }
}

void TVantorTable::Replace(const std::string& fieldName, int32_t value) {
  Replace(fieldName, TReplaceType::rtLong, &value);
}

void TVantorTable::Replace(const std::string& fieldName, double value) {
  Replace(fieldName, TReplaceType::rtDouble, &value);
}

void TVantorTable::Replace(const std::string& fieldName, bool value) {
  const uint8_t flag = value ? 1 : 0;
  Replace(fieldName, TReplaceType::rtLogical, &flag);
}

void TVantorTable::Replace(const std::string& fieldName, const std::string& value) {
  Replace(fieldName, TReplaceType::rtText, value.c_str());
}

void TVantorTable::Replace(const std::string& fieldName, const char* value) {
  Replace(fieldName, TReplaceType::rtText, value);
}

void TVantorTable::Replace(const std::string& fieldName, char character) {
  // Builds a one-character NUL-terminated string, so 'Y' is written as the text "Y".
  const char value[2] = {character, 0};
  Replace(fieldName, TReplaceType::rtText, value);
}

void TVantorTable::ReplaceJulian(const std::string& fieldName, int32_t julianDay) {
  Replace(fieldName, TReplaceType::rtJulian, &julianDay);
}

void TVantorTable::ReplaceMemo(const std::string& fieldName, const std::string& value) {
  Replace(fieldName, TReplaceType::rtMemo, value.c_str());
}

void TVantorTable::ReplaceFromFile(const std::string& fieldName, const std::string& fileName) {
  // Outside speed mode this goes through Replace, which ends in the same PutBlob call; in speed
  // mode the file is stored directly.
  if (!FSpeedMode) return Replace(fieldName, TReplaceType::rtBlobFile, fileName.c_str());
  CheckWritable();
  const std::string bytes = os::readWholeFile(fileName);
  PutBlob(fieldName, bytes.data(), int32_t(bytes.size()));
}

std::pair<int32_t, int32_t> TVantorTable::FieldBytes(const std::string& field) {
  if (eng_FieldNum(field.c_str()) <= 0) RaiseTableError("Field not found : " + field);
  // The engine's offset is 1-based and counts the deletion mark.
  const int32_t offset = eng_FieldOffset(field.c_str()) - 1;
  const int32_t width = eng_FieldWidth(field.c_str());
  // An offset below 1 would reach the deletion mark at byte 0, and offset plus width must fit
  // inside the image ReadCurrentImage loaded, so that call has to come first. Example: engine
  // offset 2 and width 10 give bytes 1 to 10, needing an image of at least 11 bytes.
  if (offset < 1 || width < 0 || offset + width > int32_t(LMXERecordBuffer.size()))
    RaiseTableError("Invalid field structure: " + field);
  return {offset, width};
}

void TVantorTable::ReadCurrentImage() {
  // Moves the engine to the dataset's RecNo and copies that record's image into LMXERecordBuffer,
  // which is resized to FRecSize on every read.
  eng_Go(RecNo());
  LMXERecordBuffer.resize(size_t(FRecSize));
  eng_GetRecord(LMXERecordBuffer.data());
}

int32_t TVantorTable::GetBinary(const std::string& field, std::span<uint8_t> buffer) {
  if (iWA == 0) RaiseTableError("Cannot perform this operation on a closed table");
  eng_Select(iWA);
  ReadCurrentImage();
  const auto [offset, width] = FieldBytes(field);
  // The buffer must hold the whole field, e.g. at least 10 bytes for a 10-byte field; the field's
  // width is returned.
  if (buffer.size() < size_t(width)) RaiseTableError("Buffer too small for field " + field);
  std::memcpy(buffer.data(), LMXERecordBuffer.data() + offset, size_t(width));
  return width;
}

void TVantorTable::PutBinary(const std::string& field, std::span<const uint8_t> buffer) {
  CheckWritable();
  CheckEditState();
  if (iWA == 0) RaiseTableError("Cannot perform this operation on a closed table");
  PostPendingEdit();
  eng_Select(iWA);
  // Patch the image of this record as it is stored now, never the image
  // some earlier read left behind (which may be another record's).
  ReadCurrentImage();
  const auto [offset, width] = FieldBytes(field);
  // Only the field's width is taken from the buffer; any bytes beyond it are ignored.
  if (buffer.size() < size_t(width)) RaiseTableError("Buffer too small for field " + field);
  std::memcpy(LMXERecordBuffer.data() + offset, buffer.data(), size_t(width));
  // The whole patched image is written back, so every other field keeps the value just read.
  CheckEngineStep(eng_PutRecord(LMXERecordBuffer.data()) != 0, "Unable to write the record");
  // In speed mode there is no dataset buffer to reload.
  if (!FSpeedMode) Resync({});
}

bool TVantorTable::AppendFrom(const std::string& fileName, int16_t sourceType, const std::string& scopeExpression) {
  CheckWritable();
  if (!SelectIfOpen()) return false;
  // The import is bracketed as a move because it changes the engine's record set; Resync between
  // the two calls reloads the dataset's view.
  BeforeMove();
  const bool result = eng_AppendFrom(fileName.c_str(), sourceType, scopeExpression.c_str()) != 0;
  FCountNeedsRefresh = true;
  Resync({});
  AfterMove();
  return result;
}

// --- Blobs and memos

int32_t TVantorTable::GetBlob(const std::string& fieldName, std::span<uint8_t> buffer) {
  if (!SyncGuard()) return 0;
  const int32_t length = eng_GetBlobLength(fieldName.c_str());
  // A length of zero or below returns 0 without touching the buffer.
  if (length <= 0) return 0;
  if (buffer.size() < size_t(length)) RaiseTableError("Buffer too small for field " + fieldName);
  // The engine takes an int32 size, so a span larger than INT32_MAX is reported to it as
  // INT32_MAX.
  const size_t capacity = std::min(buffer.size(), size_t(INT32_MAX));
  return eng_GetBlob(fieldName.c_str(), buffer.data(), int32_t(capacity));
}

std::string TVantorTable::GetBlob(const std::string& fieldName) {
  if (!SyncGuard()) return {};
  const int32_t length = eng_GetBlobLength(fieldName.c_str());
  if (length <= 0) return {};
  std::string bytes(size_t(length), '\0');
  const int32_t read = eng_GetBlob(fieldName.c_str(), bytes.data(), length);
  // The string is cut to the count the engine reports, clamped to the range 0 to length, so a
  // negative result gives an empty string.
  bytes.resize(size_t(std::clamp(read, 0, length)));
  return bytes;
}

int32_t TVantorTable::GetBlobLength(const std::string& fieldName) {
  return SyncGuard() ? eng_GetBlobLength(fieldName.c_str()) : 0;
}

int32_t TVantorTable::PutBlob(const std::string& fieldName, const void* data, int32_t size) {
  CheckWritable();
  // Size 0 with null data is accepted and stores an empty value.
  if (size < 0 || (size > 0 && data == nullptr)) RaiseTableError("Invalid value for field " + fieldName);
  if (!FSpeedMode) {
    CheckEditState();
    vcl::TField* field = &FieldByName(fieldName);
    // Outside speed mode the bytes go to keepBlobChange for the field's cache entry, and size is
    // returned as written; a field without an entry raises.
    BlobCacheEntry* entry = BlobCacheEntryOf(field);
    if (entry == nullptr) RaiseTableError("Not a blob field");
    keepBlobChange(field, *entry, data, size);
    return size;
  }
  if (iWA <= 0) return 0;
  // In speed mode a pending dataset edit is posted before the engine writes the blob and reopened
  // afterwards, so the dataset is left in Edit as it was.
  const bool wasEditing = editing(State());
  if (wasEditing) Post();
  eng_Select(iWA);
  // The empty literal gives the engine a non-null pointer when data is null and size is 0.
  const int32_t result = eng_PutBlob(fieldName.c_str(), data != nullptr ? data : "", size);
  if (wasEditing) Edit();
  return result;
}

bool TVantorTable::BlobToFile(const std::string& fieldName, const std::string& fileName) {
  return SyncGuard() && eng_BlobToFile(fieldName.c_str(), fileName.c_str()) != 0;
}

std::string TVantorTable::GetMemo(const std::string& fieldName, int16_t lineWidth) {
  if (!SyncGuard()) return {};
  const char* memo = eng_GetMemo(fieldName.c_str(), lineWidth);
  std::string result = text(memo);
  // The engine hands each memo text over to its caller.
  if (memo != nullptr && !server()) eng_MemDealloc(const_cast<char*>(memo));
  return result;
}

// --- Typed field reads

char TVantorTable::GetByte(const std::string& fieldName) {
  if (iWA <= 0) return 0;
  if (FSpeedMode) {
    eng_Select(iWA);
    // A null or empty engine result yields '\0', the terminator of the empty string.
    return text(eng_GetByte(fieldName.c_str())).c_str()[0];
  }
  const std::string value = FieldByName(fieldName).AsString();
  return value.empty() ? '\0' : value[0];
}

vcl::TDateTime TVantorTable::GetDate(const std::string& fieldName) {
  if (iWA <= 0) return 0;
  if (!FSpeedMode) return FieldByName(fieldName).AsDateTime();
  eng_Select(iWA);
  const std::string value = text(eng_GetDateString(fieldName.c_str()));
  // A blank date string, or one starting with a space, reads as 0 instead of being parsed.
  if (value.empty() || value[0] == ' ') return 0;
  return vcl::StrToDate(value);
}

std::string TVantorTable::GetDateString(const std::string& fieldName) {
  if (iWA <= 0) return {};
  if (FSpeedMode) {
    eng_Select(iWA);
    return text(eng_GetDateString(fieldName.c_str()));
  }
  vcl::TField& field = FieldByName(fieldName);
  // A null field gives an empty string, as text() does for a null engine result.
  return field.IsNull() ? std::string() : vcl::DateToStr(field.AsDateTime());
}

double TVantorTable::GetDouble(const std::string& fieldName) {
  if (iWA <= 0) return 0;
  if (!FSpeedMode) return FieldByName(fieldName).AsFloat();
  eng_Select(iWA);
  return eng_GetDouble(fieldName.c_str());
}

int32_t TVantorTable::GetInteger(const std::string& fieldName) {
  if (iWA <= 0) return 0;
  if (!FSpeedMode) return int32_t(FieldByName(fieldName).AsInteger());
  eng_Select(iWA);
  return eng_GetInteger(fieldName.c_str());
}

int16_t TVantorTable::GetLogical(const std::string& fieldName) {
  if (iWA <= 0) return 0;
  // Same -1 for true convention as VantorBOF, in both modes.
  if (!FSpeedMode) return FieldByName(fieldName).AsBoolean() ? -1 : 0;
  eng_Select(iWA);
  return eng_GetLogical(fieldName.c_str()) != 0 ? -1 : 0;
}

int32_t TVantorTable::GetLong(const std::string& fieldName) {
  if (iWA <= 0) return 0;
  if (!FSpeedMode) return int32_t(FieldByName(fieldName).AsInteger());
  eng_Select(iWA);
  return eng_GetLong(fieldName.c_str());
}

std::string TVantorTable::GetString(const std::string& fieldName) {
  if (iWA <= 0) return {};
  if (FSpeedMode) {
    eng_Select(iWA);
    return text(eng_GetString(fieldName.c_str()));
  }
  vcl::TField& field = FieldByName(fieldName);
  std::string value = field.AsString();
  // ftString values are padded with spaces to the field's Size so the result has its full width,
  // e.g. "AB" in a 5-wide field becomes "AB   ".
  if (field.DataType() == TFieldType::ftString && value.size() < size_t(field.Size()))
    value.append(size_t(field.Size()) - value.size(), ' ');
  return value;
}

const char* TVantorTable::GetStringEx(const std::string& fieldName) {
  // The pointer refers to FStringEx and stays valid only until the next GetStringEx call.
  FStringEx = GetString(fieldName);
  return FStringEx.c_str();
}

std::string TVantorTable::GetTrimString(const std::string& fieldName) {
  // Unlike GetString, there is no dataset path: this reads through the engine in both modes.
  return SelectIfOpen() ? text(eng_GetTrimString(fieldName.c_str())) : std::string();
}

int32_t TVantorTable::GetDateJulian(const std::string& fieldName) {
  return SyncGuard() ? eng_GetDateJulian(fieldName.c_str()) : 0;
}

bool TVantorTable::Empty(const std::string& fieldName) { return SyncGuard() && eng_Empty(fieldName.c_str()) != 0; }

// --- Expressions on the current record

bool TVantorTable::EvalLogical(const std::string& expression) {
  return SyncGuard() && eng_EvalLogical(expression.c_str()) != 0;
}

double TVantorTable::EvalNumeric(const std::string& expression) {
  return SyncGuard() ? eng_EvalNumeric(expression.c_str()) : 0.0;
}

std::string TVantorTable::EvalString(const std::string& expression) {
  return SyncGuard() ? text(eng_EvalString(expression.c_str())) : std::string();
}

int16_t TVantorTable::EvalTest(const std::string& expression) {
  // Only selects the work area; unlike the Eval calls above, it makes no SyncGuard call.
  return SelectIfOpen() ? eng_EvalTest(expression.c_str()) : int16_t(0);
}

// --- Encryption

bool TVantorTable::DbfEncrypt() {
  CheckWritable();
  if (!SelectIfOpen()) return false;
  const bool result = eng_DbfEncrypt() != 0;
  // Resync reloads the dataset from the rewritten records, and FIsEncrypted is refreshed from the
  // table afterwards.
  Resync({});
  FIsEncrypted = IsEncrypted(0);
  return result;
}

bool TVantorTable::DbfDecrypt() {
  CheckWritable();
  if (!SelectIfOpen()) return false;
  const bool result = eng_DbfDecrypt() != 0;
  Resync({});
  FIsEncrypted = IsEncrypted(0);
  return result;
}

std::string TVantorTable::Encrypt(const std::string& data, const std::string& password) {
  std::string buffer = data;
  // The copy gains a terminating NUL, while the length passed excludes it; the result is read as
  // exactly data.size() bytes, so embedded NULs survive, and a null result gives an empty string.
  buffer.push_back('\0');
  const char* result = eng_Encrypt(buffer.data(), password.c_str(), int32_t(data.size()));
  return result != nullptr ? std::string(result, data.size()) : std::string();
}

std::string TVantorTable::Decrypt(const std::string& data, const std::string& password) {
  std::string buffer = data;
  // Same buffer and length handling as Encrypt.
  buffer.push_back('\0');
  const char* result = eng_Decrypt(buffer.data(), password.c_str(), int32_t(data.size()));
  return result != nullptr ? std::string(result, data.size()) : std::string();
}

}  // namespace vantor
