// The password-keyed byte-stream cipher of the configuration files. The
// stream's feedback byte takes the plain byte in both directions, so a state
// fresh from the same password deciphers what another enciphered.
// The state is cleared after every text so no key material stays in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace surva {

struct TCipherState {
  std::array<uint8_t, 256> S{};
  uint8_t i = 0;
  uint8_t j = 0;
  uint8_t f = 0;  // feedback byte
};

// Keys the state; refuses an empty key (std::invalid_argument).
void CipherKeySetup(TCipherState& state, const uint8_t* key, size_t length);
// Sets all of the state to zero in a way the compiler cannot drop.
void CipherClear(TCipherState& state);
void CipherEncrypt(TCipherState& state, const uint8_t* source, uint8_t* target, size_t count);
void CipherDecrypt(TCipherState& state, const uint8_t* source, uint8_t* target, size_t count);

// A text of the same number of code units: its UTF-16 bytes (low byte first)
// run through a state keyed with the password's UTF-16 bytes.
std::u16string CipherEncryptText(std::u16string_view text, std::u16string_view password);
std::u16string CipherDecryptText(std::u16string_view text, std::u16string_view password);

}  // namespace surva
