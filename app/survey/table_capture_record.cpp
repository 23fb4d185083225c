#include "survey/table_capture_record.h"

#include <cstdio>

#include "os/clock.h"

namespace surva {

bool TableCaptureRecord::begin(bool newRecord, int32_t id) {
  if (!newRecord) {
    table_.Edit();
    return false;
  }
  table_.Insert();
  table_.SetFieldText("ID", std::to_string(id));
  os::LocalDateTime now = os::now();
  char today[16];
  std::snprintf(today, sizeof today, "%02d.%02d.%04d", now.day, now.month, now.year);
  table_.SetFieldText("EDATUM", today);
  return true;
}

// The table's controlling order is the ID tag, so its last record holds the
// highest identifier; deleted records carry -1 and are hidden.
int32_t TableCaptureRecord::highestId() {
  table_.GoBottom();
  return table_.GetInteger("ID");
}

}  // namespace surva
