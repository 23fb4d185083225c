// Memo texts as readers get them: cleaned of the soft line breaks and zero
// bytes that other editors leave in memos, and word-wrapped to a width.
#pragma once

#include <cstddef>
#include <string>

namespace mxe::cdx::fpt {

// The longest memo text the driver hands out.
inline constexpr size_t kMaxMemoText = 65518;

// Widths below this leave a text unwrapped.
inline constexpr int kMinWrapWidth = 10;

// Replaces each soft line break (0x8D 0x0A) by one blank and each zero byte
// by a blank, shortening the text in place.
void cleanMemoText(std::string& text);

// Breaks the text into lines of at most `width` characters, joined by
// carriage return and line feed. A line ends after a carriage return of the
// text, else at the last blank that lets it fit (the blank is dropped); a
// word longer than the width is cut at the width. Widths below 10 return the
// text unchanged.
std::string wrapMemoText(const std::string& text, int width);

}  // namespace mxe::cdx::fpt
