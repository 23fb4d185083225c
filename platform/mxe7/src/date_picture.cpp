#include "date_picture.h"

#include "zr_api.h"

namespace mxe7 {

std::string datePicture(int16_t code, bool century) {
  const std::string year = century ? "CCYY" : "YY";
  switch (code) {
    case ZR_DATE_AMERICAN:
    case ZR_DATE_DEFAULT:
    // The system's own default format: there is no Windows locale to read
    // it from, so it is the settings' default.
    case ZR_DATE_WINDOWS:
      return "MM/DD/" + year;
    case ZR_DATE_ANSI:
      return year + ".MM.DD";
    case ZR_DATE_BRITISH:
    case ZR_DATE_FRENCH:
      return "DD/MM/" + year;
    case ZR_DATE_GERMAN:
      return "DD.MM." + year;
    case ZR_DATE_ITALIAN:
    case ZR_DATE_SPANISH:
      return "DD-MM-" + year;
    case ZR_DATE_STORED:
      return "CCYYMMDD";
    default:
      return {};
  }
}

}  // namespace mxe7
