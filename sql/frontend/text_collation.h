// The order of texts in the SQL engine: German dictionary order (umlauts
// beside their base letters, "ß" beside "ss"), as a German user expects of
// ORDER BY and of text comparisons. Texts are code page 1252 bytes. Texts the
// collation would see as equal but whose bytes differ are ordered by their
// bytes (case-blind first), so that only byte-equal texts compare equal and
// equal texts always sort next to each other.
#pragma once

#include <string_view>

namespace mxesql {

// Negative, 0 or positive as `a` sorts before, with or after `b`. Without
// `caseSensitive` texts that differ only by case are equal; with it lower
// case sorts before upper case where texts differ only by case.
int collateTexts(std::string_view a, std::string_view b, bool caseSensitive);

// The order of the case-folded bytes, then lower case before upper case where
// texts differ only by case (with `caseSensitive`): for orders that only need
// to find equal texts again, such as a memory index.
int compareFoldedBytes(std::string_view a, std::string_view b, bool caseSensitive);

}  // namespace mxesql
