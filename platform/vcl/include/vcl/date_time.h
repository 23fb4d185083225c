// Dates and times as the dataset base keeps them: TDateTime counts days from
// 30 December 1899 with the time of day as the fraction; date fields hold a
// day number in which 1 January of year 1 is day 1 (DateDelta days before
// TDateTime 0). Text conversions follow a TFormatSettings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vcl/format_settings.h"

namespace vcl {

using TDateTime = double;

// Day number (1 January of year 1 = 1) of TDateTime 0, 30 December 1899.
inline constexpr int32_t DateDelta = 693594;
inline constexpr int32_t MSecsPerDay = 86'400'000;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// False when the year (1-9999), month or day is out of range.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Throws EConvertError for an invalid date.
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// The whole days of a TDateTime as a day number, and back.
int32_t DateTimeToDayNumber(TDateTime value);
TDateTime DayNumberToDateTime(int32_t dayNumber);
// Milliseconds since midnight of the time of day, and back.
int32_t DateTimeToTimeOfDay(TDateTime value);

// The four-digit year of a two-digit one: the year in the hundred years that
// begin at `epoch`. Years of three or four digits are returned unchanged.
int YearInEpoch(int year, int epoch);

// "yyyymmdd", the form dates take in records and keys.
std::string DateToYyyymmdd(TDateTime value);

// The order of day, month and year in a short date format ("dd.MM.yyyy"
// gives "DMY"); "MDY" when the format does not name all three.
std::string DateFieldOrder(const std::string& format);

// The date in the short date format.
std::string DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
// Reads day, month and year in the order of the short date format, split at
// the date separator; a two-digit year is put into the settings' epoch.
// False when the text is not a valid date.
bool TryStrToDate(std::string_view text, TDateTime& result,
                  const TFormatSettings& settings = FormatSettings());
// Throws EConvertError with the text when it is not a valid date.
TDateTime StrToDate(std::string_view text, const TFormatSettings& settings = FormatSettings());

}  // namespace vcl
