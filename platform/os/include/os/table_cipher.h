// The table key's cipher: a key stream drawn from an 8-byte key scrambles
// record bytes and memo texts byte by byte, so scrambled data keeps its
// length and a record keeps its layout. Tables scrambled by other programs
// with the same password must read back, so the stream is fixed byte for byte.
// Both the table drivers and the core engine (which scrambles a caller's
// buffer without a table or a driver) use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace os {

using TableKey = std::array<uint8_t, 8>;

// Scrambles `n` bytes of `source` into `target` (the same buffer is allowed).
void cryptEncodeBytes(const uint8_t* source, uint8_t* target, const uint8_t* key, size_t n);
// Reverses cryptEncodeBytes with the same key (the same buffer is allowed).
void cryptDecodeBytes(const uint8_t* source, uint8_t* target, const uint8_t* key, size_t n);

// The table key of a password: its first 8 characters (zero-filled when
// shorter, up to its first zero byte) scrambled with themselves as the key.
// Never writes into the password.
TableKey tableKeyOf(const char* password);

}  // namespace os
