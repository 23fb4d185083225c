// Logical and conversion functions: IIF, EMPTY, ISNULL and TRANSFORM.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/driver_context.h"
#include "expr/expr_errors.h"
#include "expr/functions.h"
#include "os/code_page.h"
#include "values/number_text.h"

namespace mxe::driver::expr {

namespace {

// TRANSFORM pictures may have at most 11 function letters and 123 template bytes, or 124 when the
// '$' function has prefixed a '$'.
constexpr size_t kMaxPictureFunctions = 11;
constexpr size_t kMaxTemplate = 123;

bool allBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

bool isEmptyJulian(double v) { return v == 0 || v == 1e100; }

// Template bytes that receive a byte of the value.
bool isPlaceholder(char c) { return c == 'A' || c == 'N' || c == 'X' || c == '9' || c == '#'; }

// `functions` holds the letters after '@' up to the first blank, and `templ` holds the rest.
struct Picture {
  std::string functions;
  std::string templ;
  bool has(char f) const { return functions.find(f) != std::string::npos; }
};

std::string transformText(std::string value, const Picture& picture) {
  // '!' upper-cases the whole value first; without a template the value is returned as it is.
  if (picture.has('!')) os::toUpperInPlace(value.data(), value.size());
  if (picture.templ.empty()) return value;
  // Template positions the value does not reach keep their character; a
  // placeholder among them shows as 'X'.
  std::string out = picture.templ;
  for (char& c : out)
    if (isPlaceholder(c)) c = 'X';
  // Without R, a literal template byte uses up a value byte. "ABCDE" with template "99-99" gives
  // "AB-DE"; with R it gives "AB-CD".
  const bool keepValue = picture.has('R');
  size_t next = 0;
  for (size_t i = 0; i < out.size() && next < value.size(); ++i) {
    const char t = picture.templ[i];
    if (isPlaceholder(t) || t == '!') {
      out[i] = value[next++];
    } else if (!keepValue) {
      ++next;  // a literal of the template stands in place of a byte of the value
    }
  }
  return out;
}

std::string transformNumber(double value, const Picture& picture) {
  const std::string& templ = picture.templ;
  if (templ.empty()) return {};
  if (picture.has('Z') && value == 0) return std::string(templ.size(), ' ');
  const DriverContext& driver = driverContext();
  const char point = driver.decimalSeparator, thousands = driver.thousandSeparator;
  const size_t pointAt = templ.find(point);
  // Decimals are the bytes after the driver's decimal separator; with '.' as separator, "999.99"
  // gives 2.
  const int decimals = pointAt == std::string::npos ? 0 : int(templ.size() - pointAt - 1);
  const bool negative = value < 0;
  // With X or (, the digits show the magnitude, and the sign appears as DR or parentheses.
  if (negative && (picture.has('X') || picture.has('('))) value = -value;
  std::string number = convDoubleToStr(value, int(templ.size()), decimals);
  const size_t separators = size_t(std::count(templ.begin(), templ.end(), thousands));
  // One leading byte is dropped per thousands separator in the template, so digits plus separators
  // fit its width.
  number.erase(0, std::min(separators, number.size()));
  std::string out = templ;
  size_t next = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const char t = templ[i];
    if (isPlaceholder(t) || t == '*' || t == '$') {
      out[i] = next < number.size() ? number[next++] : ' ';
      continue;
    }
    // At a literal position the number's '.' is skipped, and the template's own byte stands in for
    // it.
    if (next < number.size() && number[next] == '.') ++next;
    // A separator after a blank is blanked; one after '-' takes the minus and leaves a blank
    // before it.
    if (t == thousands && i > 0) {
      if (out[i - 1] == ' ') out[i] = ' ';
      if (out[i - 1] == '-') {
        out[i] = '-';
        out[i - 1] = ' ';
      }
    }
  }
  const size_t firstNonBlank = std::min(out.find_first_not_of(' '), out.size());
  // With '*', leading blanks become '*' and '$' takes the first byte. Otherwise '$' goes just
  // before the first non-blank, if a blank precedes it.
  if (templ.find('*') != std::string::npos) {
    std::fill(out.begin(), out.begin() + ptrdiff_t(firstNonBlank), '*');
    if (templ.find('$') != std::string::npos) out[0] = '$';
  } else if (templ.find('$') != std::string::npos && firstNonBlank > 0 && firstNonBlank < out.size()) {
    out[firstNonBlank - 1] = '$';
  }
  if (picture.has('C') && !negative) out += "CR";
  if (picture.has('X') && negative) out += "DR";
  // A negative value gets ')' at the end and '(' just before the first non-blank, with a blank
  // added in front when needed.
  if (picture.has('(') && negative) {
    out += ')';
    if (out.empty() || out[0] != ' ') out.insert(out.begin(), ' ');
    const size_t first = out.find_first_not_of(' ');
    out[first - 1] = '(';
  }
  if (picture.has('B')) out.erase(0, std::min(out.find_first_not_of(' '), out.size()));
  return out;
}

}  // namespace

void fnIif(EvalContext&, Cell* cell) {
  // Type, length and blank flag are read from the chosen branch before any write; memmove allows
  // the two ranges to overlap.
  const Cell& chosen = cell[0].logical() ? cell[1] : cell[2];
  const char type = chosen.type;
  const int32_t length = chosen.length, blank = chosen.blank;
  std::memmove(cell->data, chosen.data, size_t(length));
  cell->type = type;
  cell->length = length;
  cell->blank = blank;
}

void fnEmpty(EvalContext& context, Cell* cell) {
  // Character and text dates count as empty when all blank (zero length included); numbers are
  // empty at 0, logicals when false, and julian dates at 0 or 1e100. Other types give false.
  bool empty = false;
  switch (cell->type) {
    case 'C': case 'D': empty = allBlank(cell->text()); break;
    case 'L': empty = cell->logical() == 0; break;
    case 'N': empty = cell->number() == 0; break;
    case 'd': empty = isEmptyJulian(cell->number()); break;
  }
  setLogicalResult(context, cell, empty);
}

void fnIsNull(EvalContext& context, Cell* cell) {
  bool null = false;
  switch (cell->type) {
    case 'C': null = allBlank(cell->text()); break;
    case 'D': null = cell->text() == "  /  /  " || cell->text() == "        "; break;
    case 'N': case 'L': null = cell->blank != 0; break;
    case 'd': null = isEmptyJulian(cell->number()); break;
    case 'n': null = cell->length > 0 && cell->data[0] == '*'; break;
  }
  // True asks whether the value is null, false whether it is not.
  const bool want = cell[1].logical() != 0;
  setLogicalResult(context, cell, want ? null : !null);
}

void fnTransform(EvalContext& context, Cell* cell) {
  const std::string_view text = cell[1].text();
  Picture picture;
  // "@!R 999" gives functions "!R" and template "999"; "@Z" has no blank, so it gives no template.
  if (!text.empty() && text[0] == '@') {
    const size_t blank = text.find(' ');
    picture.functions = std::string(text.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1));
    if (blank != std::string_view::npos) picture.templ = std::string(text.substr(blank + 1));
  } else {
    picture.templ = std::string(text);
  }
  if (picture.has('$')) picture.templ.insert(picture.templ.begin(), '$');
  // Pictures beyond what the formatting was made for are refused, not cut.
  if (picture.functions.size() > kMaxPictureFunctions || picture.templ.size() > kMaxTemplate + 1 ||
      (!picture.has('$') && picture.templ.size() > kMaxTemplate)) {
    reportExprError(context.task, kExprErrParameter, text, true);
    cell->fail();
    return;
  }
  std::string out;
  switch (cell->type) {
    case 'C':
      // Character input under N is read as a number using the driver's decimal separator.
      if (picture.has('N')) {
        out = transformNumber(convStrToDouble(cell->chars(), cell->length, driverContext().decimalSeparator), picture);
      } else {
        out = transformText(std::string(cell->text()), picture);
      }
      break;
    case 'L': {
      const bool v = cell->logical() != 0;
      // Y/N is used only when a Y appears in the template or functions and no L appears in either.
      const bool yesNo = picture.templ.find('L') == std::string::npos && !picture.has('L') &&
                         (picture.templ.find('Y') != std::string::npos || picture.has('Y'));
      out.assign(1, yesNo ? (v ? 'Y' : 'N') : (v ? 'T' : 'F'));
      break;
    }
    case 'N': out = transformNumber(cell->number(), picture); break;
    case 'd': {
      char date[8];
      julianToText(context, cell->number(), date);
      // Dates ignore the picture argument and use the task's date picture.
      out = convDateToPicture(std::string_view(date, 8), context.task->datePicture);
      break;
    }
    default: return;
  }
  // The output is built before reserving because it overwrites the argument in the same cell.
  if (!context.reserve(cell, int64_t(out.size()))) return;
  std::memcpy(cell->data, out.data(), out.size());
  cell->setText(int32_t(out.size()));
}

}  // namespace mxe::driver::expr
