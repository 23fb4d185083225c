/*
 * Converts dates between three forms: the stored CCYYMMDD text, julian day numbers shifted by the
 * task's day offset, and text laid out by a date picture. Text read with a picture goes through
 * convTextToDate, which checks the layout with laidOutAs and then calls convPictureToDate. That
 * function gathers the digits and checks the day through convDateToJulian. convJulianToDate goes
 * the other way: it estimates the year from the day count, corrects it, and splits the rest with
 * convDayOfYear. dateSettingsOf copies the offset, the epoch and the empty-date value from the
 * task; every conversion that takes settings reads them from there.
 */
#include "values/dates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "values/number_text.h"

namespace mxe::driver {

namespace {

// Days before each month in a common year; entry 12 is the year's length. A month's length is the
// difference of two entries: March is 90 - 59 = 31.
constexpr int kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
// Each name is padded to nine characters. Entry 0 is all blanks and serves month 0.
constexpr const char* kMonthNames[13] = {"         ", "January  ", "February ", "March    ", "April    ",
                                         "May      ", "June     ", "July     ", "August   ", "September",
                                         "October  ", "November ", "December "};
// Read as an empty date by convJulianToDate, like 0.
constexpr double kEmptyDateMarker = 1e100;

// month must be 1 to 12. February 2000 gives 59 - 31 = 28, plus one for the leap year, so 29.
int monthLength(int year, int month) {
  const int length = kDaysBefore[month] - kDaysBefore[month - 1];
  return month == 2 && isLeapYear(year) ? length + 1 : length;
}

// Year 1 gives 0, year 2 gives 365, and year 5 gives 4 * 365 + 1 = 1461.
int64_t daysBeforeYear(int64_t year) {
  const int64_t y = year - 1;
  // Integer division truncates toward zero, as the stored numbers always have.
  return 365 * y + y / 4 - y / 100 + y / 400;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// 1900 is not a leap year, 2000 and year 0 are.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

DateSettings dateSettingsOf(const TASKSTATE* task) {
  DateSettings settings;
  if (!task) return settings;
  settings.dayOffset = task->dayOffset;
  settings.epoch = task->epoch;
  // The area index is checked before the area is read; otherwise the empty date stays 0.
  if (task->currentArea <= MXE_MAX_AREAS) {
    const uint16_t kind = task->areas[task->currentArea].kind;
    if (kind == 1 || kind == 11) settings.emptyDate = kEmptyDateMarker;
  }
  return settings;
}

std::string_view datePictureOf(const TASKSTATE* task) {
  if (!task) return "MM/DD/YY";
  // strnlen stops at the end of the array when the picture fills it without a terminator.
  return std::string_view(task->datePicture, strnlen(task->datePicture, sizeof task->datePicture));
}

int convDateToJulian(std::string_view date8, double& out, const DateSettings& settings) {
  char text[9];
  // Pads a short input with blanks to eight characters, so its missing parts read as blank digits.
  std::memset(text, ' ', 8);
  std::memcpy(text, date8.data(), std::min<size_t>(8, date8.size()));
  text[8] = 0;
  const int year = convStrToLong(text, 4);
  const int month = convStrToLong(text + 4, 2);
  const int day = convStrToLong(text + 6, 2);
  const bool blank = std::string_view(text, 8).find_first_not_of(' ') == std::string_view::npos;
  // A blank text, or one with a negative year, is an empty date (-2). A year 0 written in digits
  // continues as a real year.
  if (year < 0 || (year == 0 && blank)) {
    out = settings.emptyDate;
    return -2;
  }
  if (month < 1 || month > 12 || day < 1 || day > monthLength(year, month)) {
    out = settings.emptyDate;
    return -1;
  }
  // 17 May 2010 is day 120 + 17 = 137; a leap year adds one from March on.
  const int dayOfYear = kDaysBefore[month - 1] + day + (isLeapYear(year) && month > 2 ? 1 : 0);
  // For 2010, daysBeforeYear gives 733772; with day 137 and 1721425 added, the result is 2455334
  // before the offset. trunc drops any fraction the offset brings.
  out = std::trunc(double(daysBeforeYear(year) + dayOfYear) + kJulianOfDayZero - settings.dayOffset);
  return 0;
}

bool convDayOfYear(int year, int dayOfYear, int& month, int& day) {
  const bool leap = isLeapYear(year);
  for (int m = 1; m <= 12; ++m) {
    // In a leap year each month's end moves up by one once the day is at least 60. Day 60 then
    // falls in February as its 29th day, and day 61 is 1 March.
    const int end = kDaysBefore[m] + (leap && dayOfYear >= 60 ? 1 : 0);
    if (end >= dayOfYear) {
      month = m;
      day = dayOfYear - kDaysBefore[m - 1] - (leap && m > 2 ? 1 : 0);
      return true;
    }
  }
  // Reached only for a day past the year's end.
  month = day = 0;
  return false;
}

std::string convJulianToDate(double value, const DateSettings& settings) {
  if (value == kEmptyDateMarker || value == 0.0 || !std::isfinite(value)) return std::string(8, ' ');
  // A damaged key or record can hold any double; only days within years 0 to
  // 9999 make a date, and anything far outside cannot even be converted to an
  // integer count of days.
  const double dayNumber = value - kJulianOfDayZero + settings.dayOffset;
  if (dayNumber < -1.0e7 || dayNumber > 1.0e7) return std::string(8, ' ');
  const int64_t days = int64_t(dayNumber);
  // An estimate of the year that can be one year off either way; the two checks below correct it.
  // For 733909 days it gives 2010, which leaves day 137.
  int64_t year = 1 + int64_t(double(days) * 0.002737907006988508);
  int64_t dayOfYear = days - daysBeforeYear(year);
  if (dayOfYear <= 0) {
    --year;
    dayOfYear = days - daysBeforeYear(year);
  }
  const int yearLength = isLeapYear(int(year)) ? 366 : 365;
  if (dayOfYear > yearLength) {
    ++year;
    dayOfYear -= yearLength;
  }
  int month = 0, day = 0;
  convDayOfYear(int(year), int(dayOfYear), month, day);
  // Years outside 0 to 9999 are tested only after the split, and show as blanks.
  if (year < 0 || year > 9999) return std::string(8, ' ');
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", int(year), month, day);
  return std::string(text, 8);
}

std::string convDateToPicture(std::string_view date8, std::string_view picture) {
  std::string date(8, ' ');
  std::copy_n(date8.begin(), std::min<size_t>(8, date8.size()), date.begin());
  picture = picture.substr(0, 511);
  std::string out(picture);
  static constexpr std::string_view kTemplate = "CCYYMMDD";
  // Each letter takes the date's two digits at its first place in the picture, and at the next
  // place only when the same letter stands there. With the picture MM/DD/YY, 20100517 shows as
  // 05/17/10.
  for (size_t group = 0; group < kTemplate.size(); group += 2) {
    const char letter = kTemplate[group];
    size_t at = picture.find(letter);
    if (at == std::string_view::npos) continue;
    out[at] = date[group];
    if (at + 1 < picture.size() && picture[at + 1] == letter) out[at + 1] = date[group + 1];
  }
  const size_t firstM = picture.find('M');
  if (firstM != std::string_view::npos) {
    size_t run = 0;
    while (firstM + run < picture.size() && picture[firstM + run] == 'M') ++run;
    // A run of three or more M is overwritten with the month's name, cut to the run or padded with
    // blanks past nine characters. Month 0 gives blanks.
    if (run >= 3) {
      int month = convStrToLong(date.data() + 4, 2);
      month = std::clamp(month, 0, 12);
      if (convStrToLong(date.data() + 4, 2) < 0) month = 1;
      for (size_t i = 0; i < run; ++i) out[firstM + i] = i < 9 ? kMonthNames[month][i] : ' ';
    }
  }
  return out;
}

std::string convPictureToDate(std::string_view text, std::string_view picture, const DateSettings& settings) {
  std::string work;
  // A text as long as the picture is used as it stands. Any other text is rebuilt on the picture's
  // separators.
  if (text.size() == picture.size()) {
    work = std::string(text);
  } else {
    work = std::string(picture);
    for (char& c : work)
      if (c == '9' || c == 'C' || c == 'D' || c == 'M' || c == 'Y') c = ' ';
    // Digit runs of the text end before the picture's separators, the last at the end.
    auto isSeparator = [](char c) { return !isDigit(c); };
    std::vector<size_t> pictureSeparators;
    for (size_t i = 0; i < picture.size(); ++i)
      if (picture[i] != '9' && picture[i] != 'C' && picture[i] != 'D' && picture[i] != 'M' && picture[i] != 'Y')
        pictureSeparators.push_back(i);
    std::vector<std::string> runs;
    std::string current;
    for (char c : text) {
      if (isSeparator(c)) {
        runs.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    runs.push_back(current);
    auto placeBefore = [&](const std::string& run, size_t end) {
      for (size_t i = 0; i < run.size() && i < end; ++i) work[end - 1 - i] = run[run.size() - 1 - i];
    };
    // The first two digit runs are right-aligned before the picture's first two separators, and
    // the last run before the end. With MM/DD/YY, the text 5/17/10 becomes " 5/17/10".
    for (size_t r = 0; r + 1 < runs.size() && r < 2 && r < pictureSeparators.size(); ++r)
      placeBefore(runs[r], pictureSeparators[r]);
    if (!runs.empty()) placeBefore(runs.back(), work.size());
  }
  char century[3] = "  ", year[3] = "  ", month[3] = "  ", day[3] = "  ";
  int counts[4] = {0, 0, 0, 0};
  bool hasCentury = false;
  int mCount = 0;
  // Only the first two places of each letter are read; a character that is not a digit leaves a
  // blank.
  for (size_t i = 0; i < picture.size() && i < work.size(); ++i) {
    char* target = nullptr;
    int* count = nullptr;
    switch (picture[i]) {
      case 'C': target = century; count = &counts[0]; hasCentury = true; break;
      case 'Y': target = year; count = &counts[1]; break;
      case 'M': target = month; count = &counts[2]; ++mCount; break;
      case 'D': target = day; count = &counts[3]; break;
      default: break;
    }
    if (!target) continue;
    if (*count < 2) {
      if (isDigit(work[i])) target[*count] = work[i];
      ++*count;
    }
  }
  // A single digit followed by a blank becomes "05"; a blank first place becomes 0.
  auto normalise = [](char* part) {
    if (part[0] != ' ' && part[1] == ' ') {
      part[1] = part[0];
      part[0] = '0';
    }
    if (part[0] == ' ') part[0] = '0';
  };
  normalise(year);
  normalise(month);
  normalise(day);
  // Without a century, 19 is used. With an epoch, the century is epoch / 100 (at most 30), plus
  // one when the two-digit year is below epoch % 100. Epoch 1950 makes "10" 2010 and "60" 1960.
  if (!hasCentury || (century[0] == ' ' && century[1] == ' ')) {
    int value = 19;
    if (settings.epoch != 0) {
      value = std::min(settings.epoch / 100, 30);
      const int twoDigit = (year[0] - '0') * 10 + (year[1] - '0');
      if (twoDigit < settings.epoch % 100) ++value;
    }
    century[0] = char('0' + value / 10);
    century[1] = char('0' + value % 10);
  }
  // Up to three letters of a spelled month are cased as the names are, such as "may" to "May".
  // They are then matched as a prefix, and a match replaces the month's digits.
  if (mCount >= 3) {
    const size_t firstM = picture.find('M');
    std::string name(work.substr(firstM, std::min<size_t>(3, size_t(mCount))));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) {
      for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (i == 0 && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (i > 0 && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        name[i] = c;
      }
      for (int m = 1; m <= 12; ++m) {
        if (std::string_view(kMonthNames[m]).substr(0, name.size()) == name) {
          month[0] = char('0' + m / 10);
          month[1] = char('0' + m % 10);
          break;
        }
      }
    }
  }
  std::string result = std::string(century, 2) + std::string(year, 2) + std::string(month, 2) + std::string(day, 2);
  for (char& c : result)
    if (c == ' ') c = '0';
  double julian = 0;
  // The assembled digits are checked as a real day; anything refused comes back as blanks.
  if (convDateToJulian(result, julian, settings) != 0) return std::string(8, ' ');
  return result;
}

namespace {

// Whether `text` is laid out as `picture`: a digit for each C, Y, D and M
// (a letter or blank where three or more M spell the month), the picture's
// own character everywhere else.
bool laidOutAs(std::string_view text, std::string_view picture) {
  if (text.size() != picture.size()) return false;
  const size_t firstM = picture.find('M');
  size_t monthRun = 0;
  while (firstM != std::string_view::npos && firstM + monthRun < picture.size() && picture[firstM + monthRun] == 'M')
    ++monthRun;
  for (size_t i = 0; i < picture.size(); ++i) {
    const char p = picture[i], c = text[i];
    // The length of the first M run decides, for every M, whether letters or digits are expected.
    if (p == 'M' && monthRun >= 3) {
      if (!(c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    } else if (p == 'C' || p == 'Y' || p == 'D' || p == 'M') {
      if (!isDigit(c)) return false;
    } else if (c != p) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool isStoredDate(std::string_view text) {
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), isDigit)) return false;
  const auto number = [&](size_t at, size_t n) {
    int value = 0;
    for (size_t i = at; i < at + n; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  // monthLength accepts year 0, which counts as a leap year.
  return month >= 1 && month <= 12 && day >= 1 && day <= monthLength(year, month);
}

std::optional<std::string> convTextToDate(std::string_view text, std::string_view picture,
                                          const DateSettings& settings) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Eight digits are always read as the stored form, before the picture is tried.
  if (text.size() == 8 && std::all_of(text.begin(), text.end(), isDigit)) {
    if (!isStoredDate(text)) return std::nullopt;
    return std::string(text);
  }
  // convPictureToDate gives blanks for a day that does not exist.
  std::string date;
  if (laidOutAs(text, picture)) {
    date = convPictureToDate(text, picture, settings);
  } else if (const size_t year = picture.find("YY");
             year != std::string_view::npos && picture.find('C') == std::string_view::npos) {
    // The picture's two-digit year written with its century.
    const std::string withCentury = std::string(picture.substr(0, year)) + "CC" + std::string(picture.substr(year));
    if (!laidOutAs(text, withCentury)) return std::nullopt;
    date = convPictureToDate(text, withCentury, settings);
  }
  // Empty when neither layout matched; a leading blank when convPictureToDate refused the day.
  if (date.empty() || date[0] == ' ') return std::nullopt;
  return date;
}

}  // namespace mxe::driver
