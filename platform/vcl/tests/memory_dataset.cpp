/*
 * Rows live in a vector as an id plus an image of the data area, and the base's record buffers
 * hold the data area, the calculated area, a 4-byte row id that serves as the bookmark, and one
 * bookmark-flag byte. InternalOpen lays out one slot per data field and puts the cursor before the
 * first row. GetRecord moves cursor_ as a row position, copies the row into the buffer and has the
 * calculated fields filled. InternalPost copies the data area back, giving an inserted row a fresh
 * id. GetFieldData and SetFieldData work on the active buffer, or on the calc buffer while fields
 * are being calculated.
 */
#include "memory_dataset.h"

#include <cstring>

namespace vcl_test {
namespace {

// Buffer layout: data area, calculated area, row id (int32), bookmark flag.
int fieldSize(const vcl::TField& field) { return field.DataSize() + 1; }

}  // namespace

using namespace vcl;

// Closes while this class's overrides are still in force; virtual calls made from the base
// destructor would no longer reach them.
MemoryDataSet::~MemoryDataSet() { Close(); }

void MemoryDataSet::AddColumn(std::string name, TFieldType type, int size) {
  // Columns take effect only at the next open, when InternalInitFieldDefs turns them into field
  // defs.
  columns_.push_back({std::move(name), type, size});
}

void MemoryDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  for (const Column& column : columns_) FieldDefs().Add(column.name, column.type, column.size);
}

void MemoryDataSet::InternalOpen() {
  InternalInitFieldDefs();
  // Fields are created only when none were added beforehand, so fields given through AddField are
  // kept and bound as they are.
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // Indexed by field number minus one; a column that no field binds keeps -1.
  offsets_.assign(columns_.size(), -1);
  dataSize_ = 0;
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields(i);
    // Fields without a positive field number, such as calculated ones, take no room in the data
    // area.
    if (field->FieldNo() < 1) continue;
    // With NAME and then QTY bound, NAME's slot starts at 0 and QTY's at NAME's DataSize plus 1.
    offsets_[size_t(field->FieldNo() - 1)] = dataSize_;
    dataSize_ += fieldSize(*field);
  }
  // Four bytes, the size of the int32 row id that GetRecord and InternalPost write into each
  // buffer.
  BookmarkSize = 4;
  // Before the first row, so the first gmNext reaches row 0.
  cursor_ = -1;
  open_ = true;
}

void MemoryDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  open_ = false;
}

TRecordBuffer MemoryDataSet::AllocRecordBuffer() {
  // The 5 extra bytes are the 4-byte row id and the flag byte; the trailing () zeroes the buffer,
  // so every slot starts out null.
  return new uint8_t[size_t(dataSize_ + CalcFieldsSize() + 5)]();
}

void MemoryDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

void MemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // Zeroes the data area, the calculated area and the row id, so every slot reads null; the flag
  // byte after them is left as it is.
  std::memset(buffer, 0, size_t(dataSize_ + CalcFieldsSize() + 4));
}

void MemoryDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + dataSize_, 0, size_t(CalcFieldsSize()));
}

void MemoryDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + dataSize_ + CalcFieldsSize(), 4);
}

void MemoryDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  // A null bookmark leaves the stored row id unchanged.
  if (data != nullptr) std::memcpy(buffer + dataSize_ + CalcFieldsSize(), data, 4);
}

TBookmarkFlag MemoryDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return TBookmarkFlag(buffer[dataSize_ + CalcFieldsSize() + 4]);
}

void MemoryDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[dataSize_ + CalcFieldsSize() + 4] = uint8_t(flag);
}

// A linear search by id, giving -1 when no row has it any more, for example after a delete.
int MemoryDataSet::rowIndex(int32_t id) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return int(i);
  }
  return -1;
}

void MemoryDataSet::InternalGotoBookmark(const void* bookmark) {
  int32_t id = 0;
  // The bookmark bytes are copied into an int32 rather than read through a cast pointer.
  std::memcpy(&id, bookmark, 4);
  cursor_ = rowIndex(id);
}

void MemoryDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  int32_t id = 0;
  GetBookmarkData(buffer, &id);
  cursor_ = rowIndex(id);
}

// gmCurrent leaves the cursor where it is. At either end the cursor is clamped to -1 or RowCount,
// so a step back comes in again: with 10 rows, gmNext from 9 gives 10 and grEOF, and a later
// gmPrior gives row 9.
TGetResult MemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  if (mode == TGetMode::gmNext) ++cursor_;
  if (mode == TGetMode::gmPrior) --cursor_;
  if (cursor_ < 0) {
    cursor_ = -1;
    return TGetResult::grBOF;
  }
  if (cursor_ >= RowCount()) {
    cursor_ = RowCount();
    return TGetResult::grEOF;
  }
  const Row& row = rows_[size_t(cursor_)];
  std::memcpy(buffer, row.data.data(), row.data.size());
  std::memcpy(buffer + dataSize_ + CalcFieldsSize(), &row.id, 4);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
  // Runs only after the data and the id are in the buffer, so the calculated values follow the
  // record just fetched.
  GetCalcFields(buffer);
  return TGetResult::grOK;
}

void MemoryDataSet::InternalPost() {
  TRecordBuffer buffer = ActiveBuffer();
  // Only the data area is stored; calculated values are made again on each fetch.
  std::vector<uint8_t> data(buffer, buffer + dataSize_);
  if (State() == TDataSetState::dsInsert) {
    const int32_t id = nextId_++;
    // An appended buffer, flagged EOF, or a cursor outside the rows puts the new row at the end.
    // Otherwise it goes before the cursor row: with the cursor on 2, the new row becomes row 2 and
    // the old row 2 moves to 3.
    const bool atEnd = GetBookmarkFlag(buffer) == TBookmarkFlag::bfEOF || cursor_ < 0 || cursor_ >= RowCount();
    const int position = atEnd ? RowCount() : cursor_;
    rows_.insert(rows_.begin() + position, Row{id, std::move(data)});
    // The buffer gets the new id, so the posted record has a bookmark and InternalSetToRecord can
    // find it.
    std::memcpy(buffer + dataSize_ + CalcFieldsSize(), &id, 4);
    SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
    cursor_ = position;
  } else {
    rows_[size_t(cursor_)].data = std::move(data);
  }
}

void MemoryDataSet::InternalDelete() {
  rows_.erase(rows_.begin() + cursor_);
  // After the last row is deleted the cursor moves to the new last row, or to -1 once no rows are
  // left.
  if (cursor_ >= RowCount()) cursor_ = RowCount() - 1;
}

TRecordBuffer MemoryDataSet::currentBuffer() const {
  // While calculated fields are being computed, reads and writes go to the calc buffer instead of
  // the active record.
  return State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
}

uint8_t* MemoryDataSet::slot(TField* field, TRecordBuffer buffer) const {
  // For a calculated field, the field's Offset counts from the start of the calculated area.
  if (field->FieldNo() < 1) return buffer + dataSize_ + field->Offset();
  return buffer + offsets_[size_t(field->FieldNo() - 1)];
}

bool MemoryDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = currentBuffer();
  // False reads as null; a dataset that is browsing with no rows has no record to read from.
  if (!open_ || record == nullptr || (IsEmpty() && State() == TDataSetState::dsBrowse)) return false;
  const uint8_t* at = slot(field, record);
  if (at[0] == 0) return false;
  // A null target only asks whether a value is present.
  if (buffer != nullptr) std::memcpy(buffer, at + 1, size_t(field->DataSize()));
  return true;
}

void MemoryDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  // Calculated fields have no positive field number and may be written in any state, which
  // OnCalcFields needs.
  if (field->FieldNo() > 0 && state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
    DatabaseError("Dataset not in edit or insert mode", this);
  // Validation runs before anything is written, so a refused value leaves the slot as it was.
  field->Validate(buffer);
  uint8_t* at = slot(field, currentBuffer());
  // A null value also zeroes the value bytes, so no earlier value stays behind in the slot.
  at[0] = buffer != nullptr ? 1 : 0;
  if (buffer != nullptr) std::memcpy(at + 1, buffer, size_t(field->DataSize()));
  else std::memset(at + 1, 0, size_t(field->DataSize()));
  // Writes made while calculating raise no field-change event; any other write tells the base
  // which field changed.
  if (state != TDataSetState::dsCalcFields) DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
}

}  // namespace vcl_test
