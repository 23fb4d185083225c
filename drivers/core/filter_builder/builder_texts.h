// The filter builder's texts: the driver's string table (control labels,
// help texts, test and count results) and the functions it offers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mxe::driver {

// The driver's text under `number` (10 to 74), empty for any other number.
std::string_view builderText(int32_t number);

// The function list, in the order the dialog shows it; entry i's help text
// is builderText(kFirstFunctionHelp + i).
inline constexpr std::array<std::string_view, 24> kBuilderFunctions = {
    "ALLTRIM()", "AT()",    "CTOD()", "DATE()",   "DAY()",  "DELETED()", "DESCEND()", "DTOC()",
    "DTOS()",    "EMPTY()", "IIF()",  "LEFT()",   "LEN()",  "MONTH()",   "RECNO()",   "RIGHT()",
    "SPACE()",   "STR()",   "SUBSTR()", "TIME()", "TRIM()", "UPPER()",   "VAL()",     "YEAR()"};

inline constexpr int32_t kFirstFunctionHelp = 27;

// Numbers of the texts the dialog's logic shows.
enum BuilderTextNumber : int32_t {
  kTextEditHelp = 24,
  kTextFieldHelp = 25,
  kTextAliasFieldHelp = 26,
  kTextTagHelp = 51,
  kTextTestHelp = 52,
  kTextCancelHelp = 53,
  kTextExecuteHelp = 54,
  kTextCountHelp = 55,
  kTextCannotOptimize = 68,
  kTextPartlyOptimized = 69,
  kTextFullyOptimized = 70,
  kTextNoRecordsFound = 71,
  kTextRecordsFound = 72,
  kTextNoFilterSet = 73,
  kTextCreatingBitmap = 74,
};

}  // namespace mxe::driver
