// The key of a number in the form a table's numeric fields hold it, read
// straight from the field's bytes: building a tag on a numeric field reads
// a million of them, and the general text conversion costs more than the
// rest of the key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mxe::index {

// Writes the 8-byte key (as doubleToKey) of the number `text` holds when it
// has the usual form: blanks, a minus, at most 15 digits with a point among
// them and a digit after it, nothing after. False for any other form, which
// the caller converts the general way; the key is not written then.
bool numberTextToKey(uint8_t* key, const uint8_t* text, size_t length);

}  // namespace mxe::index
