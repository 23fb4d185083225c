// Dates as stored in records (CCYYMMDD text, 8 blanks when empty), as julian
// day numbers (1 January of year 1 is 1721426, less the task's day offset) and
// as text in the task's date picture (letters C, Y, M, D; three or more M
// spell the month's name).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mxe_driver.h"

namespace mxe::driver {

inline constexpr double kJulianOfDayZero = 1721425.0;

struct DateSettings {
  double dayOffset = 0;    // subtracted from julian day numbers
  uint16_t epoch = 0;      // base year of two-digit years, 0 none
  double emptyDate = 0.0;  // value of an empty date
};

// The task's settings; the empty date is 1e100 when the current area's kind is 1 or 11.
DateSettings dateSettingsOf(const TASKSTATE* task);
// The task's date picture; MM/DD/YY without a task.
std::string_view datePictureOf(const TASKSTATE* task);

// 0 valid, -2 blank (negative year or all blank), -1 invalid; `out` receives the
// day number, or the empty date for -1 and -2.
int convDateToJulian(std::string_view date8, double& out, const DateSettings& settings = {});
// CCYYMMDD of a day number; 8 blanks for 0 and 1e100.
std::string convJulianToDate(double value, const DateSettings& settings = {});
// Month and day of a day of the year; false (both 0) when there is no such day.
bool convDayOfYear(int year, int dayOfYear, int& month, int& day);
bool isLeapYear(int year);

// A CCYYMMDD text shown in `picture`.
std::string convDateToPicture(std::string_view date8, std::string_view picture);
// A text in `picture` turned into CCYYMMDD; 8 blanks when it is no valid date.
std::string convPictureToDate(std::string_view text, std::string_view picture, const DateSettings& settings = {});
// True for 8 digits CCYYMMDD of a day that exists (year 0 included).
bool isStoredDate(std::string_view text);
// The CCYYMMDD of a date given as text (blanks around it aside): the stored
// form CCYYMMDD, or laid out as `picture` is, letter for digit and
// separator for separator, with or without the century where the picture
// has none (a two-digit year takes its century as convPictureToDate gives
// it). Nothing for any other text or a day that does not exist: a text
// such as 17.05.2010 is never cut to the picture's width and read as
// another day.
std::optional<std::string> convTextToDate(std::string_view text, std::string_view picture,
                                          const DateSettings& settings = {});

}  // namespace mxe::driver
