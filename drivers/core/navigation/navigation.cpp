#include "navigation/navigation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/driver_context.h"
#include "filters/conditions.h"
#include "navigation/ordered_moves.h"
#include "orders/index_layer.h"
#include "records/record_io.h"
#include "records/record_write.h"

namespace mxe::driver {

namespace {

// True when every record is visible, so the first record needs no test.
bool everythingVisible(const WORKAREA* area) {
  const TableArea* table = tableOf(area);
  return everyRecordVisible(area) && !(table && table->controllingOrder && table->controllingOrder->hasScope());
}

// A walk to the first visible record that met a record it could not read
// (reported) fails; the top guard is let go for the next walk.
uint16_t failedWalk(TASKSTATE* task) {
  if (task) task->goTopGuard = 0;
  return 0;
}

void phantomPath(WORKAREA* area, TableArea& table, int32_t count) {
  table.blankRecord(table.record);
  table.recNo = count + 1;
  table.bof = true;
  table.eof = true;
  table.recordRead = true;
  if (TASKSTATE* task = taskOf(area)) task->goTopGuard = 0;
  childrenFollow(area);
}

// One step of a walk in natural order onto record r, which exists: the
// record may come from the table's run (readRecordInWalk).
uint16_t stepToExisting(WORKAREA* area, TableArea& table, int32_t r, int direction) {
  if (table.hot || table.appended) flushArea(area, table);
  table.eof = table.bof = false;
  const uint16_t read = readRecordInWalk(area, table, r, direction);
  if (area->relations) childrenFollow(area);
  return read;
}

// goTo for one step of a walk in natural order.
uint16_t stepTo(WORKAREA* area, TableArea& table, int32_t r, int direction) {
  if (!recordExists(table, r)) return goTo(area, table, r);
  return stepToExisting(area, table, r, direction);
}

}  // namespace

bool everyRecordVisible(const WORKAREA* area) {
  const TableArea* table = tableOf(area);
  return !deletedSettingOn(area) && !(table && (hasFilter(*table) || table->query.active()));
}

bool queryHides(const TableArea& table, int32_t recNo) {
  return table.query.bitmap && !table.query.bitmap->testBit(recNo);
}

bool queryEmpty(TableArea& table) { return table.query.bitmap && table.query.bitmap->isEmpty(); }

int recordVisible(WORKAREA* area, TableArea& table) {
  if (!table.recordRead) lazyRead(area, table);
  area->invisibleReason = 0;
  // Only a controlling order has a scope.
  if (table.controllingOrder && !recordInScope(area, table)) {
    area->invisibleReason = 1;
    return 0;
  }
  if (!filterAccepts(area, table)) {
    area->invisibleReason = 3;
    return 0;
  }
  if (deletedSettingOn(area) && (table.record[0] == '*' || table.record[0] == 'D')) {
    area->invisibleReason = 4;
    return 0;
  }
  if (table.query.bitmap) {
    if (!table.query.bitmap->testBit(table.recNo)) {
      area->invisibleReason = 5;
      return 0;
    }
    // A bitmap that is only a superset: the condition decides.
    if (table.query.partial && table.query.condition && !conditionHolds(area, table.query.condition.get())) {
      area->invisibleReason = 5;
      return 0;
    }
  }
  return 1;
}

uint16_t goFirst(WORKAREA* area, TableArea& table) {
  if (table.controllingOrder) return orderGoFirst(area, table);
  TASKSTATE* task = taskOf(area);
  if (task && task->goTopGuard) {
    phantomPath(area, table, countRecords(table));
    return 1;
  }
  table.eof = table.bof = false;
  // Record 1 stays record 1 whoever appends: the records known will do, and
  // the file's length is asked for only when none are known, or for the
  // phantom's number. A walk from the top meets other users' appends where
  // it reaches the last record known.
  int32_t count = recordsKnown(table);
  const bool noneQueried = queryEmpty(table);
  if (count == 0 || noneQueried) count = countRecords(table);
  if (count == 0 || noneQueried) {
    phantomPath(area, table, count);
    return 1;
  }
  if (task) task->goTopGuard = 1;
  if (everythingVisible(area)) {
    if (task) task->goTopGuard = 0;
    return goTo(area, table, 1);
  }
  // A record that could not be read fails the move (reported): the phantom
  // would tell the caller there is no visible record.
  if (queryHides(table, 1)) {
    // The query leaves record 1 out: the walk sets off from it unread.
    goToUnread(area, table, 1);
    if (!skipRecords(area, table, 1)) return failedWalk(task);
  } else if (!goTo(area, table, 1)) {
    return failedWalk(task);
  }
  while (!table.eof && !table.bof) {
    if (recordVisible(area, table)) {
      if (task) task->goTopGuard = 0;
      return 1;
    }
    if (!skipRecords(area, table, 1)) return failedWalk(task);
  }
  phantomPath(area, table, countRecords(table));
  return 1;
}

uint16_t goLast(WORKAREA* area, TableArea& table) {
  if (table.controllingOrder) return orderGoLast(area, table);
  table.eof = table.bof = false;
  const int32_t count = countRecords(table);
  if (count == 0 || queryEmpty(table)) {
    phantomPath(area, table, count);
    return 1;
  }
  if (everythingVisible(area)) return goTo(area, table, count);
  if (!goTo(area, table, count)) return 0;
  while (!table.eof && !table.bof) {
    if (recordVisible(area, table)) return 1;
    if (!skipRecords(area, table, -1)) return 0;
  }
  phantomPath(area, table, countRecords(table));
  return 1;
}

uint16_t skipAnyRecords(WORKAREA* area, TableArea& table, int32_t n) {
  if (n == 0) {
    if (recordExists(table, table.recNo)) {
      table.eof = false;
      return readRecord(area, table, table.recNo);
    }
    return 1;
  }
  if (table.controllingOrder) return orderSkip(area, table, n);
  const int32_t step = n > 0 ? 1 : -1;
  for (int32_t done = 0; done != n; done += step) {
    if (step > 0) {
      if (table.eof) return 1;
      // Records are counted only when the walk reaches the last one seen:
      // on a shared table that is where another user's appends show.
      int32_t r = table.recNo + 1;
      bool pastTheEnd = false;
      for (int32_t known = recordsKnown(table);; ++r) {
        if (r > known) {
          pastTheEnd = !recordExists(table, r);
          if (pastTheEnd) break;
          known = recordsKnown(table);
        }
        if (queryHides(table, r)) {
          // Over the records the query left out, a byte at a time.
          const int32_t next = table.query.bitmap->nextSet(r, known);
          r = next > 0 ? next - 1 : known;
          continue;
        }
        // r is within the records known (or was just found by counting).
        if (!stepToExisting(area, table, r, 1)) return 0;
        if (recordVisible(area, table)) break;
      }
      if (pastTheEnd) {
        goToMissing(area, table);
        table.bof = false;
        return 1;
      }
      table.bof = false;
    } else {
      const int32_t count = table.eof ? countRecords(table) : 0;
      const int32_t start = table.eof ? count + 1 : table.recNo;
      int32_t r = start - 1;
      for (; r >= 1; --r) {
        if (queryHides(table, r)) continue;
        if (!stepTo(area, table, r, -1)) return 0;
        if (recordVisible(area, table)) break;
      }
      if (r < 1) {
        // Before the first visible record: stay on it with BOF set.
        if (recordExists(table, start)) {
          goTo(area, table, start);
        } else {
          goPhantom(area, table);
        }
        table.bof = true;
        return 1;
      }
    }
  }
  return 1;
}

uint16_t skipFilter(WORKAREA* area, TableArea& table, int32_t n) {
  int32_t remembered = table.recNo;
  const bool eofAtStart = table.eof;
  const int32_t step = n >= 0 ? 1 : -1;
  auto toPhantom = [&] {
    goPhantom(area, table);
    table.bof = false;
  };
  for (int32_t i = 0; i < std::abs(n); ++i) {
    if (!skipRecords(area, table, step)) return 0;
    if (table.eof) return 1;
    if (table.bof) {
      if (recordVisible(area, table)) return 1;
      if (eofAtStart) {
        toPhantom();
      } else {
        goTo(area, table, remembered);
        table.bof = true;
      }
      return 1;
    }
    while (!recordVisible(area, table)) {
      if (!skipRecords(area, table, step)) return 0;
      if (table.eof) return 1;
      if (table.bof) {
        if (eofAtStart) {
          toPhantom();
          if (step > 0) table.eof = true;
        } else {
          goTo(area, table, remembered);
          if (step < 0) table.bof = true;
        }
        return 1;
      }
    }
    remembered = table.recNo;
  }
  return 1;
}

void standAfterFailedSkip(WORKAREA* area, TableArea& table, int32_t n) noexcept {
  table.eof = true;
  table.bof = n < 0;
  table.found = false;
  // The next move finds the order's place anew.
  if (DbfOrder* order = table.controllingOrder) {
    order->currentRecord = 0;
    order->keyNumber = 0;
  }
  if (table.hot || table.appended) return;
  table.blankRecord(table.record);
  table.recNo = std::max(table.storedCount(), 0) + 1;
  table.recordRead = true;
  // Children follow when they can; the skip's own failure is what is reported.
  try {
    childrenFollow(area);
  } catch (...) {
  }
}

}  // namespace mxe::driver
