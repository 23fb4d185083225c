/*
 * Holds a table's header image, record buffers, memo text cache and blank record image. Tables are
 * created and freed through a work area's driverArea pointer. A set of tables in the driver
 * context marks which driverArea values this library owns, so areas of other drivers are neither
 * freed nor cast.
 */
#include "area/table_area.h"

#include <cstring>
#include <memory>

#include "base/driver_context.h"
#include "base/errors.h"
#include "os/code_page.h"
#include "os/endian.h"
#include "values/binary_fields.h"

namespace mxe::driver {

// Replaces any earlier text for the field and marks both the entry and the cache as pending.
void MemoCache::put(std::string_view text, int field) {
  Entry& entry = entries_[field];
  entry.text.assign(text);
  entry.pending = true;
  pending_ = true;
}

const std::string* MemoCache::find(int field) const {
  auto it = entries_.find(field);
  return it == entries_.end() ? nullptr : &it->second.text;
}

// Returns text only while the entry is still marked pending; find returns it regardless.
const std::string* MemoCache::findPending(int field) const {
  auto it = entries_.find(field);
  return it == entries_.end() || !it->second.pending ? nullptr : &it->second.text;
}

// Header bytes 12 to 27 and 30 to 31 hold '0' characters, and bytes 28 and 29 hold zero.
TableArea::TableArea() {
  // A new table's reserved header bytes read as "0" characters after its first header rewrite.
  std::memset(header + 12, '0', 16);
  header[28] = header[29] = 0;
  header[30] = header[31] = '0';
}

// While an unfinished pack or zap swap is open, the generic read-only code is replaced by a
// message that names the table file.
void reportReadOnly(const TableArea& table) {
  if (!table.unfinishedSwap.isOpen()) {
    reportCode(kErrReadOnly);
    return;
  }
  const std::string text = table.fileName +
                           ": a pack or zap could not put all its new files in place; no change is taken until "
                           "the table is closed and opened again, which finishes it";
  reportError(kErrSystem, text.c_str());
}

// The record count goes into header bytes 4 to 7, little-endian.
void TableArea::setStoredCount(int32_t count) { os::store_le32(header + 4, uint32_t(count)); }

bool TableArea::twoDigitYear(const TASKSTATE* task) const {
  return version() == kVersionBacklink || (task && task->twoDigitHeaderYear);
}

// A single allocation holds three record images one after another: old image, current record, as
// read. Clearing blankImage forces blankRecord to rebuild it for the new record length.
void TableArea::allocateBuffers() {
  buffers.assign(size_t(recordLength) * 3 + 1, ' ');
  oldImage = buffers.data();
  record = oldImage + recordLength;
  asRead = record + recordLength;
  blankImage.clear();
}

// Any table already attached is freed first. Registering in the context set is what makes
// ownTableOf accept this pointer; from here on, driverArea owns it until destroyTable.
TableArea* attachTable(WORKAREA* area) {
  destroyTable(area);
  auto table = std::make_unique<TableArea>();
  driverContext().tables.insert(table.get());
  area->driverArea = table.get();
  return table.release();
}

void destroyTable(WORKAREA* area) {
  if (!area) return;
  TableArea* table = ownTableOf(area);
  // A driverArea that is not in the set belongs to another driver and is left untouched.
  if (area->driverArea && !table) return;  // another driver's: not this library's to free
  driverContext().tables.erase(table);
  delete table;
  area->driverArea = nullptr;
  area->lastNamedField = nullptr;
}

TableArea* ownTableOf(const WORKAREA* area) {
  if (!area || !area->driverArea) return nullptr;
  const auto& tables = driverContext().tables;
  return tables.count(area->driverArea) ? static_cast<TableArea*>(area->driverArea) : nullptr;
}

// In the backlink version, a reference of at least four bytes starts with a little-endian zero
// instead of blanks.
void TableArea::clearMemoReference(uint8_t* field, uint16_t length) const {
  std::memset(field, ' ', length);
  if (version() == kVersionBacklink && length >= 4) os::store_le32(field, 0);
}

// The image is rebuilt only when its size no longer matches recordLength, then copied for each new
// record.
void TableArea::blankRecord(uint8_t* record) const {
  if (blankImage.size() != recordLength) {
    blankImage.assign(recordLength, ' ');
    uint8_t* blank = blankImage.data();
    for (const DbfField& field : fields) {
      if (field.type == 'M' || field.type == 'G') clearMemoReference(blank + field.offset, field.length);
      // A binary number's blanks would read as a number to other programs
      // (four blanks are 538976288): a new record holds 0 and no date-time there.
      else if (binaryFormOf(field.type, field.length) != BinaryForm::kNone) std::memset(blank + field.offset, 0, field.length);
    }
  }
  std::memcpy(record, blankImage.data(), recordLength);
}

std::string upperName(std::string_view name) { return os::toUpper(name); }

bool namesEqualIgnoringCase(std::string_view a, std::string_view b) { return os::equalsIgnoringCase(a, b); }

}  // namespace mxe::driver
