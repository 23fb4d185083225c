// Character functions: substrings, trimming, padding, case, search, SOUNDEX.
// Results are written in place into the first argument's cell; a handler
// that writes more than that cell held reserves the room first.
#include <algorithm>
#include <cstring>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "expr/functions.h"
#include "os/code_page.h"

namespace mxe::driver::expr {

namespace {

// Only ' ' counts, not NUL; an all-blank text returns its whole length.
int32_t trailingBlanks(const Cell* cell) {
  int32_t n = 0;
  while (n < cell->length && cell->data[cell->length - 1 - n] == ' ') ++n;
  return n;
}

int32_t leadingBlanks(const Cell* cell) {
  int32_t n = 0;
  while (n < cell->length && cell->data[n] == ' ') ++n;
  return n;
}

// memmove because source and destination overlap; n must not exceed the length.
void dropLeading(Cell* cell, int32_t n) {
  std::memmove(cell->data, cell->data + n, size_t(cell->length - n));
  cell->setText(cell->length - n);
}

// Changes case of a text as the compile area's table stores it: ANSI tables
// by the Windows mapping; OEM tables by ASCII letters only when the task asks
// for it, else through the ANSI page and back.
void changeCase(EvalContext& context, Cell* cell, bool upper, bool oemFunction) {
  char* text = cell->chars();
  const size_t n = size_t(cell->length);
  const bool oemTable = context.compileTableIsOem();
  // The ASCII path leaves every byte outside A..Z and a..z untouched, including bytes of 128 and
  // above.
  if (oemTable && context.task->asciiCase) {
    for (size_t i = 0; i < n; ++i) {
      const char c = text[i];
      if (upper && c >= 'a' && c <= 'z') text[i] = char(c - 32);
      if (!upper && c >= 'A' && c <= 'Z') text[i] = char(c + 32);
    }
    return;
  }
  // OEM text, from the table or from the OEM functions, is mapped to ANSI, changed there and
  // mapped back in place.
  const bool viaAnsi = oemTable || oemFunction;
  if (viaAnsi) os::oemToAnsiInPlace(text, n);
  if (upper) {
    os::toUpperInPlace(text, n);
  } else {
    os::toLowerInPlace(text, n);
  }
  if (viaAnsi) os::ansiToOemInPlace(text, n);
}

// where < 0 pads on the left, 0 centers and > 0 pads on the right. A text already at least n long
// is cut to its first n bytes whatever the side. Centering 3 bytes to 8 gives extra 5, 2 fill
// bytes before and 3 after.
void pad(EvalContext& context, Cell* cell, int where) {
  const int64_t n = toCount(cell[1].number());
  const std::string_view fillText = cell[2].text();
  const char fill = fillText.empty() ? ' ' : fillText[0];
  if (n < 0) {
    cell->setText(0);
    return;
  }
  const int32_t length = cell->length;
  if (length >= n) {
    cell->setText(int32_t(n));
    return;
  }
  if (!context.reserve(cell, n)) return;
  const int32_t extra = int32_t(n) - length;
  const int32_t left = where < 0 ? extra : (where == 0 ? extra / 2 : 0);
  // The text moves before the fill is written because both regions overlap in the same buffer.
  std::memmove(cell->data + left, cell->data, size_t(length));
  std::memset(cell->data, fill, size_t(left));
  std::memset(cell->data + left + length, fill, size_t(extra - left));
  cell->setText(int32_t(n));
}

// 1-based position of `needle` in `haystack`, 0 when absent or either is empty.
size_t position(std::string_view needle, std::string_view haystack, bool last) {
  // A first byte of NUL counts as empty, so such a needle or haystack gives 0.
  if (needle.empty() || haystack.empty() || !needle[0] || !haystack[0]) return 0;
  const size_t at = last ? haystack.rfind(needle) : haystack.find(needle);
  return at == std::string_view::npos ? 0 : at + 1;
}

// Vowels and H, W, Y map to 0, meaning uncoded; every letter not listed maps to '2'.
char soundexCode(char upper) {
  switch (upper) {
    case 'B': case 'F': case 'P': case 'V': return '1';
    case 'D': case 'T': return '3';
    case 'L': return '4';
    case 'M': case 'N': return '5';
    case 'R': return '6';
    case 'A': case 'E': case 'H': case 'I': case 'O': case 'U': case 'W': case 'Y': return 0;
    default: return '2';
  }
}

}  // namespace

// SUBSTR('HELLO', 2, 10): start becomes 1, n is min(10, 4) = 4, giving "ELLO". A start of 0 or
// below counts as the first byte; a negative count fails the cell.
void fnSubstr(EvalContext&, Cell* cell) {
  int64_t start = toCount(cell[1].number()) - 1;
  const int64_t count = toCount(cell[2].number());
  if (count < 0) {
    cell->fail();
    return;
  }
  if (start < 0) start = 0;
  const int64_t length = cell->length;
  // A start past the end gives the empty text, like a start right at the end.
  if (start >= length) {
    cell->setText(0);
    return;
  }
  const int64_t n = std::min(count, length - start);
  std::memmove(cell->data, cell->data + start, size_t(n));
  cell->setText(int32_t(n));
}

void fnLeft(EvalContext&, Cell* cell) {
  const int64_t n = toCount(cell[1].number());
  if (n < 0) {
    cell->fail();
    return;
  }
  cell->setText(int32_t(std::min<int64_t>(n, cell->length)));
}

// A negative count gives the empty text here, while LEFT fails the cell. RIGHT('HELLO', 2) drops 3
// leading bytes and leaves "LO".
void fnRight(EvalContext&, Cell* cell) {
  const int64_t n = toCount(cell[1].number());
  if (n < 0) {
    cell->setText(0);
    return;
  }
  if (n < cell->length) dropLeading(cell, cell->length - int32_t(n));
}

void fnTrim(EvalContext& context, Cell* cell) {
  const int32_t blanks = trailingBlanks(cell);
  // The count of removed blanks is kept in shared state only while the state asks for counting.
  if (context.state.countingTrimmedBlanks) context.state.trimmedBlanks += blanks;
  cell->setText(cell->length - blanks);
}

void fnLtrim(EvalContext&, Cell* cell) { dropLeading(cell, leadingBlanks(cell)); }

void fnAlltrim(EvalContext&, Cell* cell) {
  // The right side is trimmed first, so an all-blank text is already empty when the leading blanks
  // are counted.
  cell->setText(cell->length - trailingBlanks(cell));
  dropLeading(cell, leadingBlanks(cell));
}

void fnUpper(EvalContext& context, Cell* cell) { changeCase(context, cell, true, false); }
void fnLower(EvalContext& context, Cell* cell) { changeCase(context, cell, false, false); }
void fnOemUpper(EvalContext& context, Cell* cell) { changeCase(context, cell, true, true); }
void fnOemLower(EvalContext& context, Cell* cell) { changeCase(context, cell, false, true); }

void fnDescend(EvalContext&, Cell* cell) {
  const COREFUNCTABLE* core = driverContext().core;
  // Without the host callback, or on an empty text, the cell stays unchanged.
  if (!core || !core->descendText || cell->length == 0) return;
  // The host's callback takes a zero-terminated text; the cell keeps its length.
  std::string text(cell->text());
  const char* turned = core->descendText(cell, text.c_str());
  // At most the cell's length is copied; a shorter returned text leaves the cell's remaining bytes
  // as they were.
  if (turned) std::memcpy(cell->data, turned, strnlen(turned, size_t(cell->length)));
}

void fnSpace(EvalContext& context, Cell* cell) {
  const int64_t n = toCount(cell->number());
  if (n < 0) {
    cell->fail();
    return;
  }
  if (!context.reserve(cell, n)) return;
  std::memset(cell->data, ' ', size_t(n));
  cell->setText(int32_t(n));
}

void fnLen(EvalContext& context, Cell* cell) { setNumberResult(context, cell, cell->length); }

void fnAt(EvalContext& context, Cell* cell) {
  setNumberResult(context, cell, double(position(cell[0].text(), cell[1].text(), false)));
}

void fnRat(EvalContext& context, Cell* cell) {
  setNumberResult(context, cell, double(position(cell[0].text(), cell[1].text(), true)));
}

void fnPadc(EvalContext& context, Cell* cell) { pad(context, cell, 0); }
void fnPadl(EvalContext& context, Cell* cell) { pad(context, cell, -1); }
void fnPadr(EvalContext& context, Cell* cell) { pad(context, cell, 1); }

// Only the low 8 bits are kept: 321 gives 65 and -1 gives 255.
void fnChr(EvalContext& context, Cell* cell) {
  const int64_t code = toCount(cell->number());
  cell->data[0] = uint8_t(code & 0xFF);  // a number cell always has 8 bytes
  (void)context;
  cell->setText(1);
}

void fnSoundex(EvalContext& context, Cell* cell) {
  char out[4] = {'0', '0', '0', '0'};
  int written = 0;
  char previous = 0;
  // "Robert": R is kept, o is uncoded, b adds 1, e is uncoded, r adds 6 and t adds 3, giving
  // "R163". Non-letters are skipped without resetting previous.
  for (int32_t i = 0; i < cell->length && written < 4; ++i) {
    const char c = char(cell->data[i]);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter) continue;
    const char upper = c >= 'a' ? char(c - 32) : c;
    const char code = soundexCode(upper);
    if (written == 0) {
      out[written++] = upper;
    } else if (code && code != previous) {
      out[written++] = code;
    }
    // previous follows every letter, uncoded ones included, so a vowel between two equal codes
    // lets the code repeat.
    previous = code;
  }
  // Text with no letters gives "0000".
  if (!context.reserve(cell, 4)) return;
  std::memcpy(cell->data, out, 4);
  cell->setText(4);
}

}  // namespace mxe::driver::expr
