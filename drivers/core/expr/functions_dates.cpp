// Date and time functions: julian day numbers, the record's YYYYMMDD form and
// the task's date picture (which carries the century setting), with the
// task's epoch for two-digit years.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "expr/expr_errors.h"
#include "expr/functions.h"
#include "expr/record_text.h"
#include "os/clock.h"
#include "values/number_text.h"

namespace mxe::driver::expr {

namespace {

// CTOD treats text without any digit, such as a blank picture, as the empty date rather than an
// error.
bool hasDigit(std::string_view text) {
  for (char c : text)
    if (c >= '0' && c <= '9') return true;
  return false;
}

// The YYYYMMDD text of a date argument, julian or text.
void dateText(const EvalContext& context, const Cell* cell, char* out) {
  // A julian argument is converted. A text date's bytes are copied as they are, cut at 8 or padded
  // with blanks; a negative length counts as 0.
  if (cell->type == 'd') {
    julianToText(context, cell->number(), out);
    return;
  }
  std::memset(out, ' ', 8);
  std::memcpy(out, cell->data, size_t(std::min<int32_t>(8, std::max<int32_t>(cell->length, 0))));
}

// DAY (part 2), MONTH (1) or YEAR (0) of a date; 0 for an empty date.
void datePart(EvalContext& context, Cell* cell, int part) {
  // For julian dates, `part` indexes year, month, day in the order julianToYearMonthDay fills
  // them; an empty or out-of-range date gives 0.
  double value = 0;
  if (cell->type == 'd') {
    int ymd[3];
    if (julianToYearMonthDay(context, cell->number(), ymd[0], ymd[1], ymd[2])) value = ymd[part];
  } else {
    // Text dates are read from YYYYMMDD: part 0 takes 4 digits at offset 0, part 1 takes 2 at 4,
    // and part 2 takes 2 at 6.
    static constexpr int kOffset[] = {0, 4, 6}, kLength[] = {4, 2, 2};
    char text[8];
    dateText(context, cell, text);
    value = convStrToLong(text + kOffset[part], kLength[part]);
  }
  setNumberResult(context, cell, value);
}

void writeTwoDigits(uint8_t* out, int value) {
  // Only the last two digits are written.
  out[0] = uint8_t('0' + value / 10 % 10);
  out[1] = uint8_t('0' + value % 10);
}

}  // namespace

// Year, month and day of a day number as convJulianToDate finds them, without
// building a text: YEAR(), MONTH() and DAY() of dates run once per record in
// filters. False for empty dates and years outside 0-9999.
bool julianToYearMonthDay(const EvalContext& context, double julian, int& year, int& month, int& day) {
  // Both 0 and 1e100 mark an empty date.
  if (julian == 1e100 || julian == 0.0 || !std::isfinite(julian)) return false;
  const double offsetDays = julian - kJulianOfDayZero + context.dates.dayOffset;
  // Day counts beyond about 4 million either way are refused, keeping the int64_t conversion and
  // the year arithmetic in range.
  if (!(offsetDays > -4e6 && offsetDays < 4e6)) return false;
  const int64_t days = int64_t(offsetDays);
  // Days in years 1 to y-1 under the leap rules: for y = 5 that is 4 × 365 + 1 = 1461.
  auto daysBeforeYear = [](int64_t y) { return 365 * (y - 1) + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400; };
  // The estimated year may be one off either way; the two corrections below move it until
  // dayOfYear lies between 1 and that year's length.
  int64_t y = 1 + int64_t(double(days) * 0.002737907006988508);
  int64_t dayOfYear = days - daysBeforeYear(y);
  if (dayOfYear <= 0) {
    --y;
    dayOfYear = days - daysBeforeYear(y);
  }
  const int yearLength = isLeapYear(int(y)) ? 366 : 365;
  if (dayOfYear > yearLength) {
    ++y;
    dayOfYear -= yearLength;
  }
  month = day = 0;
  convDayOfYear(int(y), int(dayOfYear), month, day);
  year = int(y);
  // The outputs are set even for years outside 0-9999; only the return value reports that.
  return y >= 0 && y <= 9999;
}

void julianToText(const EvalContext& context, double julian, char* out) {
  int y, month, day;
  if (!julianToYearMonthDay(context, julian, y, month, day)) {
    std::memset(out, ' ', 8);
    return;
  }
  out[0] = char('0' + y / 1000);
  out[1] = char('0' + y / 100 % 10);
  out[2] = char('0' + y / 10 % 10);
  out[3] = char('0' + y % 10);
  out[4] = char('0' + month / 10);
  out[5] = char('0' + month % 10);
  out[6] = char('0' + day / 10);
  out[7] = char('0' + day % 10);
}

void fnCtod(EvalContext& context, Cell* cell) {
  const std::string_view text = cell->text();
  if (!hasDigit(text)) {
    setNumberResult(context, cell, 0, 'd');
    return;
  }
  // The text is read through the task's date picture; a non-zero status from the julian conversion
  // reports kExprErrDate and fails the cell.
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
  // plainDateToJulian is tried first. If it declines, convDateToJulian decides: -1 is an error and
  // -2 gives the empty date 0.
  const int result = plainDateToJulian(reinterpret_cast<const uint8_t*>(text), context.dates, julian)
                         ? 0
                         : convDateToJulian(std::string_view(text, 8), julian, context.dates);
  if (result == -1) {
    reportExprError(context.task, kExprErrDate);
    cell->fail();
    return;
  }
  setNumberResult(context, cell, result == -2 ? 0.0 : julian, 'd');
}

void fnDtos(EvalContext& context, Cell* cell) {
  char text[8];
  // The date is copied out before reserving, because the result overwrites the argument in the
  // same cell.
  dateText(context, cell, text);
  if (!context.reserve(cell, 8)) return;
  std::memcpy(cell->data, text, 8);
  cell->setText(8);
}

void fnDtoc(EvalContext& context, Cell* cell) {
  char text[8];
  dateText(context, cell, text);
  // A non-zero second argument returns plain YYYYMMDD; zero formats through the task's date
  // picture.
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
  // Today is built as YYYYMMDD and converted like a stored date; the conversion status is not
  // checked.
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
  // Minutes are shown on a 12-hour clock: 810 gives hour 13, pm, shown 1, text " 1:30 pm"; 0 gives
  // "12:00 am". Only 8 bytes are kept.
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

void fnDay(EvalContext& context, Cell* cell) { datePart(context, cell, 2); }
void fnMonth(EvalContext& context, Cell* cell) { datePart(context, cell, 1); }
void fnYear(EvalContext& context, Cell* cell) { datePart(context, cell, 0); }

}  // namespace mxe::driver::expr
