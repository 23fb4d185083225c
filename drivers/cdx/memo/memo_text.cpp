#include "memo_text.h"

namespace mxe::cdx::fpt {

void cleanMemoText(std::string& text) {
  size_t out = 0;
  for (size_t in = 0; in < text.size(); ++in) {
    const unsigned char c = static_cast<unsigned char>(text[in]);
    if (c == 0x8D && in + 1 < text.size() && text[in + 1] == '\n') {
      text[out++] = ' ';
      ++in;
    } else {
      text[out++] = c == 0 ? ' ' : char(c);
    }
  }
  text.resize(out);
}

namespace {

struct Line {
  size_t end;        // one past the line's last character kept
  size_t next;       // where the next line starts
  bool endedByText;  // the text's own carriage return ended it
};

// One line from `start`: what the scan takes and where it breaks.
Line nextLine(const std::string& text, size_t start, size_t width) {
  size_t i = start;
  size_t count = 0;
  while (i < text.size()) {
    if (text[i] == '\r') {
      // The line feed of the pair belongs to this line, not to the width of the next.
      const size_t end = i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
      return {end, end, true};
    }
    if (count == width) break;  // text[i] would be character width + 1
    ++count;
    ++i;
  }
  if (i >= text.size()) return {text.size(), text.size(), false};
  // text[i] is the first character that does not fit.
  size_t last = i;
  if (text[i] != '\n' && text[i] != ' ') {
    size_t blank = i;
    while (blank > start + 1 && text[blank - 1] != ' ') --blank;
    // A word longer than the width is cut at the width: the character that
    // did not fit starts the next line.
    if (blank <= start + 1) return {i, i, false};
    last = blank - 1;
  }
  if (text[last] == ' ') return {last, last + 1, false};
  return {last + 1, last + 1, false};
}

}  // namespace

std::string wrapMemoText(const std::string& text, int width) {
  if (width < kMinWrapWidth) return text;
  std::string out;
  out.reserve(text.size() + text.size() / size_t(width) * 2 + 2);
  size_t start = 0;
  while (start < text.size()) {
    const Line line = nextLine(text, start, size_t(width));
    out.append(text, start, line.end - start);
    start = line.next;
    if (start < text.size() && !line.endedByText) out += "\r\n";
  }
  return out;
}

}  // namespace mxe::cdx::fpt
