/*
 * Turns a field's number text of the usual form into an 8-byte key without general conversion.
 */
#include "core/index/number_text_key.h"

#include "core/index/key_encoding.h"

namespace mxe::index {

bool numberTextToKey(uint8_t* key, const uint8_t* text, size_t length) {
  ShortNumber number;
  if (!readShortNumber(text, length, number)) return false;
  doubleToKey(key, number.value());
  return true;
}

}  // namespace mxe::index
