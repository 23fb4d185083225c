#include "environment/short_date_format.h"

#include <langinfo.h>
#include <locale.h>

#include "vcl/date_time.h"

namespace vantor {

namespace {

// Turns a strftime date picture ("%d.%m.%Y", "%m/%d/%y", "%F") into ours;
// nothing when it holds more than day, month, year and one separator.
bool FromStrftime(const std::string& picture, ShortDateFormat& result) {
  std::string format;
  char separator = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    if (c != '%') {
      if (c == ' ' || (separator != 0 && c != separator)) return false;
      separator = c;
      format += c;
      continue;
    }
    if (++i == picture.size()) return false;
    switch (picture[i]) {
      case 'd': format += "dd"; break;
      case 'e': format += "d"; break;
      case 'm': format += "mm"; break;
      case 'y': format += "yy"; break;
      case 'Y': format += "yyyy"; break;
      case 'D':
        if (separator != 0 && separator != '/') return false;
        format += "mm/dd/yy";
        separator = '/';
        break;
      case 'F':
        if (separator != 0 && separator != '-') return false;
        format += "yyyy-mm-dd";
        separator = '-';
        break;
      default: return false;
    }
  }
  if (separator == 0 || format.find('d') == std::string::npos || format.find('m') == std::string::npos ||
      format.find('y') == std::string::npos)
    return false;
  result = {format, separator};
  return true;
}

}  // namespace

ShortDateFormat ShortDateFormatOf(TVantorDateFrmt format) {
  switch (format) {
    case TVantorDateFrmt::dfAmerican: return {"mm/dd/yy", '/'};
    case TVantorDateFrmt::dfAnsi: return {"yy.mm.dd", '.'};
    case TVantorDateFrmt::dfBritish:
    case TVantorDateFrmt::dfFrench: return {"dd/mm/yy", '/'};
    case TVantorDateFrmt::dfGerman: return {"dd.mm.yy", '.'};
    case TVantorDateFrmt::dfItalian:
    case TVantorDateFrmt::dfSpanish: return {"dd-mm-yy", '-'};
    case TVantorDateFrmt::dfWinDefault: break;
  }
  // The locale's picture where the engine writes its date texts alike;
  // else the engine's picture of the locale's order (ISO's year-month-day
  // becomes ANSI's, with '.'), which the program then reads and writes.
  const ShortDateFormat system = SystemShortDateFormat();
  const ShortDateFormat engine = ShortDateFormatOf(EngineFormatFor(system));
  return engine.separator == system.separator ? system : engine;
}

TVantorDateFrmt EngineFormatFor(const ShortDateFormat& picture) {
  const std::string order = vcl::DateFieldOrder(picture.format);
  for (const TVantorDateFrmt format : {TVantorDateFrmt::dfAmerican, TVantorDateFrmt::dfAnsi, TVantorDateFrmt::dfBritish,
                                       TVantorDateFrmt::dfGerman, TVantorDateFrmt::dfItalian}) {
    const ShortDateFormat engine = ShortDateFormatOf(format);
    if (engine.separator == picture.separator && vcl::DateFieldOrder(engine.format) == order) return format;
  }
  return order == "DMY" ? TVantorDateFrmt::dfBritish : order == "YMD" ? TVantorDateFrmt::dfAnsi : TVantorDateFrmt::dfAmerican;
}

ShortDateFormat SystemShortDateFormat() {
  ShortDateFormat result{"m/d/yy", '/'};
  // A locale object of its own: the process locale stays as it is.
  const locale_t locale = newlocale(LC_TIME_MASK, "", locale_t(nullptr));
  if (locale == locale_t(nullptr)) return result;
  const char* picture = nl_langinfo_l(D_FMT, locale);
  if (picture != nullptr) FromStrftime(picture, result);
  freelocale(locale);
  return result;
}

std::string WithCentury(const std::string& format, bool century) {
  std::string result = format;
  const size_t wide = result.find("yyyy");
  if (century) {
    const size_t narrow = result.find("yy");
    if (narrow != std::string::npos && wide == std::string::npos) result.replace(narrow, 2, "yyyy");
  } else if (wide != std::string::npos) {
    result.erase(wide, 2);
  }
  return result;
}

}  // namespace vantor
