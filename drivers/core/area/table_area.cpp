#include "area/table_area.h"

#include <cstring>

#include "os/code_page.h"
#include "os/endian.h"

namespace mxe::driver {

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

const std::string* MemoCache::findPending(int field) const {
  auto it = entries_.find(field);
  return it == entries_.end() || !it->second.pending ? nullptr : &it->second.text;
}

TableArea::TableArea() {
  // A new table's reserved header bytes read as "0" characters after its first header rewrite.
  std::memset(header + 12, '0', 16);
  header[28] = header[29] = 0;
  header[30] = header[31] = '0';
}

void TableArea::setStoredCount(int32_t count) { os::store_le32(header + 4, uint32_t(count)); }

bool TableArea::twoDigitYear(const TASKSTATE* task) const {
  return version() == kVersionBacklink || (task && task->twoDigitHeaderYear);
}

void TableArea::allocateBuffers() {
  buffers.assign(size_t(recordLength) * 3 + 1, ' ');
  oldImage = buffers.data();
  record = oldImage + recordLength;
  asRead = record + recordLength;
}

TableArea* attachTable(WORKAREA* area) {
  destroyTable(area);
  auto* table = new TableArea();
  area->driverArea = table;
  return table;
}

void destroyTable(WORKAREA* area) {
  if (!area) return;
  delete static_cast<TableArea*>(area->driverArea);
  area->driverArea = nullptr;
  area->lastNamedField = nullptr;
}

std::string upperName(std::string_view name) { return os::toUpper(name); }

bool namesEqualIgnoringCase(std::string_view a, std::string_view b) { return os::equalsIgnoringCase(a, b); }

}  // namespace mxe::driver
