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

}  // namespace surva
