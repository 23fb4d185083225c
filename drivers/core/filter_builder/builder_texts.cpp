/*
 * Maps text numbers to the filter builder's fixed English texts. builderText searches a table of
 * number and text pairs in order. Entries 27 to 50 follow kBuilderFunctions one for one, so
 * builderText(kFirstFunctionHelp + i) is the help for function i; for example, 27 + 2 gives the
 * CTOD help. Entry 72 carries a "%s" that FilterBuilderModel::count fills with the record count. A
 * number missing from the table gives an empty view, not an error.
 */
#include "filter_builder/builder_texts.h"

namespace mxe::driver {
namespace {

// One row of the table: the number the dialog asks by and the text it gets. The view points at a
// string literal, so it stays valid for the whole run of the program.
struct Text {
  int32_t number;
  std::string_view text;
};

// The labels (10-23) and the status-bar texts are the driver's own string
// resources; 68-74 are also in the host's message table, which the dialog
// asks first.
constexpr Text kTexts[] = {
    {10, "Cancel"},
    {11, "Execute"},
    {12, "Go"},
    {13, "Count"},
    {14, "Test"},
    {15, ".AND."},
    {16, ".OR."},
    {17, ".NOT."},
    {18, "Field list"},
    {19, "Functions"},
    {20, "Index tag expression"},
    {21, "Operators"},
    {22, "Joiners"},
    {23, "Operations"},
    {24, "Filter expression entry box"},
    {25, "Field list: double-click a field to insert its name"},
    {26, "Alias field list: double-click a field to insert its name"},
    {27, "ALLTRIM(<text>): the text without leading and trailing blanks"},
    {28, "AT(<search>, <text>): where the search text starts in the text, 0 when absent"},
    {29, "CTOD(<text>): the date a text in the date format stands for"},
    {30, "DATE(): today's date"},
    {31, "DAY(<date>): the day of the month"},
    {32, "DELETED(): true when the record is marked deleted"},
    {33, "DESCEND(<value>): the value in reverse order, for descending keys"},
    {34, "DTOC(<date>): the date as a text in the date format"},
    {35, "DTOS(<date>): the date as a text YYYYMMDD"},
    {36, "EMPTY(<value>): true when the value is blank, zero or an empty date"},
    {37, "IIF(<condition>, <value1>, <value2>): value1 when the condition holds, else value2"},
    {38, "LEFT(<text>, <count>): the first characters of the text"},
    {39, "LEN(<text>): the length of the text"},
    {40, "MONTH(<date>): the month of the date"},
    {41, "RECNO(): the record number"},
    {42, "RIGHT(<text>, <count>): the last characters of the text"},
    {43, "SPACE(<count>): a text of blanks"},
    {44, "STR(<number>, <length>, <decimals>): the number as a text"},
    {45, "SUBSTR(<text>, <start>, <count>): a part of the text"},
    {46, "TIME(): the time of day as HH:MM:SS"},
    {47, "TRIM(<text>): the text without trailing blanks"},
    {48, "UPPER(<text>): the text in capitals"},
    {49, "VAL(<text>): the number the text holds"},
    {50, "YEAR(<date>): the year of the date"},
    {51, "Index tags: double-click a tag to insert its key"},
    {52, "Test how far the expression can be optimized"},
    {53, "Close without setting a filter"},
    {54, "Use the expression"},
    {55, "Count the records the expression selects"},
    {56, "Less than or equal to"},
    {57, "Equal to"},
    {58, "Less than"},
    {59, "Contained in"},
    {60, "Greater than or equal to"},
    {61, "Opening parenthesis"},
    {62, "Greater than"},
    {63, "Not equal to"},
    {64, "Closing parenthesis"},
    {65, "Both conditions must hold"},
    {66, "Either condition must hold"},
    {67, "The condition must not hold"},
    {68, "Expression cannot be optimized."},
    {69, "Expression can be partially optimized."},
    {70, "Expression can be fully optimized."},
    {71, "0 records found"},
    {72, "%s  records found"},
    {73, "Error. No filter set."},
    {74, "creating query bitmap ...."},
};

}  // namespace

// A linear pass over about sixty rows is enough for one label or status text per call. Each number
// from 10 to 74 appears exactly once, so the first match is the only one.
std::string_view builderText(int32_t number) {
  for (const Text& t : kTexts) {
    if (t.number == number) return t.text;
  }
  // Numbers such as 9 or 75 land here. FilterBuilderModel::text turns the empty view into an empty
  // string, and label shows an empty caption.
  return {};
}

}  // namespace mxe::driver
