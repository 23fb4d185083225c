// Date and time functions: julian day numbers, the record's YYYYMMDD form and
// the task's date picture (which carries the century setting), with the
// task's epoch for two-digit years.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "expr/expr_errors.h"
#include "expr/functions.h"
#include "os/clock.h"
#include "values/number_text.h"

namespace mxe::driver::expr {

namespace {

bool hasDigit(std::string_view text) {
  for (char c : text)
    if (c >= '0' && c <= '9') return true;
  return false;
}

// The YYYYMMDD text of a date argument, julian or text.
void dateText(const EvalContext& context, const Cell* cell, char* out) {
  if (cell->type == 'd') {
    julianToText(context, cell->number(), out);
    return;
  }
  std::memset(out, ' ', 8);
  std::memcpy(out, cell->data, size_t(std::min<int32_t>(8, std::max<int32_t>(cell->length, 0))));
}

void datePart(EvalContext& context, Cell* cell, int offset, int length) {
  char text[8];
  dateText(context, cell, text);
  const double value = convStrToLong(text + offset, length);
  if (context.reserve(cell, 8)) cell->setNumber(value);
}

void writeTwoDigits(uint8_t* out, int value) {
  out[0] = uint8_t('0' + value / 10 % 10);
  out[1] = uint8_t('0' + value % 10);
}

}  // namespace

void julianToText(const EvalContext& context, double julian, char* out) {
  const std::string text = convJulianToDate(julian, context.dates);
  std::memset(out, ' ', 8);
  std::memcpy(out, text.data(), std::min<size_t>(8, text.size()));
}

void fnCtod(EvalContext& context, Cell* cell) {
  const std::string_view text = cell->text();
  if (!hasDigit(text)) {
    setNumberResult(context, cell, 0, 'd');
    return;
  }
  const std::string date = convPictureToDate(text, context.task->datePicture, context.dates);
  double julian = 0;
  if (convDateToJulian(date, julian, context.dates) != 0) {
    reportExprError(context.task, kExprErrDate);
    cell->fail();
    return;
  }
  setNumberResult(context, cell, julian, 'd');
}

void fnStod(EvalContext& context, Cell* cell) {
  char text[8];
  std::memset(text, ' ', 8);
  std::memcpy(text, cell->data, size_t(std::min<int32_t>(8, cell->length)));
  double julian = 0;
  const int result = convDateToJulian(std::string_view(text, 8), julian, context.dates);
  if (result == -1) {
    reportExprError(context.task, kExprErrDate);
    cell->fail();
    return;
  }
  setNumberResult(context, cell, result == -2 ? 0.0 : julian, 'd');
}

void fnDtos(EvalContext& context, Cell* cell) {
  char text[8];
  dateText(context, cell, text);
  if (!context.reserve(cell, 8)) return;
  std::memcpy(cell->data, text, 8);
  cell->setText(8);
}

void fnDtoc(EvalContext& context, Cell* cell) {
  char text[8];
  dateText(context, cell, text);
  if (toCount(cell[1].number()) != 0) {
    if (!context.reserve(cell, 8)) return;
    std::memcpy(cell->data, text, 8);
    cell->setText(8);
    return;
  }
  const std::string shown = convDateToPicture(std::string_view(text, 8), context.task->datePicture);
  if (!context.reserve(cell, int64_t(shown.size()))) return;
  std::memcpy(cell->data, shown.data(), shown.size());
  cell->setText(int32_t(shown.size()));
}

void fnDate(EvalContext& context, Cell* cell) {
  const os::LocalDateTime now = os::now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", now.year, now.month, now.day);
  double julian = 0;
  convDateToJulian(std::string_view(text, 8), julian, context.dates);
  setNumberResult(context, cell, julian, 'd');
}

void fnTime(EvalContext& context, Cell* cell) {
  const os::LocalDateTime now = os::now();
  if (!context.reserve(cell, 8)) return;
  writeTwoDigits(cell->data, now.hour);
  cell->data[2] = ':';
  writeTwoDigits(cell->data + 3, now.minute);
  cell->data[5] = ':';
  writeTwoDigits(cell->data + 6, now.second);
  cell->setText(8);
}

void fnTimeOfDay(EvalContext& context, Cell* cell) {
  const int64_t minutes = toCount(cell->number());
  const int64_t hours = minutes / 60;
  const bool pm = hours > 11;
  int64_t shown = hours > 12 ? hours - 12 : hours;
  if (shown == 0) shown = 12;
  char text[16];
  std::snprintf(text, sizeof text, "%2d:%02d %s", int(shown % 100), int(minutes % 60 < 0 ? -(minutes % 60) : minutes % 60),
                pm ? "pm" : "am");
  if (!context.reserve(cell, 8)) return;
  std::memcpy(cell->data, text, 8);
  cell->setText(8);
}

void fnDay(EvalContext& context, Cell* cell) { datePart(context, cell, 6, 2); }
void fnMonth(EvalContext& context, Cell* cell) { datePart(context, cell, 4, 2); }
void fnYear(EvalContext& context, Cell* cell) { datePart(context, cell, 0, 4); }

}  // namespace mxe::driver::expr
