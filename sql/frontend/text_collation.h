// The order of texts in the SQL engine: German dictionary order (umlauts
// beside their base letters, "ß" beside "ss"), as a German user expects of
// ORDER BY and of text comparisons. Texts are code page 1252 bytes. Texts the
// collation would see as equal but whose bytes differ are ordered by their
// bytes (case-blind first), so that only byte-equal texts compare equal and
// equal texts always sort next to each other.
#pragma once

#include <cstdint>
#include <string_view>

namespace mxesql {

// Negative, 0 or positive as `a` sorts before, with or after `b`. Without
// `caseSensitive` texts that differ only by case are equal; with it lower
// case sorts before upper case where texts differ only by case.
int collateTexts(std::string_view a, std::string_view b, bool caseSensitive);

// The first characters of a text by their weight at the collation's first
// level (0 after the text's end), for sorts that compare many texts: two
// prefixes whose weights differ before both prefixes' decisive characters
// order their texts (printable ASCII is weighed so; another character ends
// what the prefix tells).
struct CollationPrefix {
  uint64_t Ranks = 0;
  uint32_t More = 0;  // the weights after those in Ranks, and the Decisive count
};
CollationPrefix CollationPrefixOf(std::string_view text);
// Negative or positive as the texts of the prefixes collate where the
// prefixes tell; 0 where the texts themselves must be compared.
int ComparePrefixes(const CollationPrefix& a, const CollationPrefix& b);

// The order of the case-folded bytes, then lower case before upper case where
// texts differ only by case (with `caseSensitive`): for orders that only need
// to find equal texts again, such as a memory index.
int compareFoldedBytes(std::string_view a, std::string_view b, bool caseSensitive);

}  // namespace mxesql
