/*
 * Runs a password-keyed byte stream over raw data or UTF-16 text. CipherKeySetup fills a 256-byte
 * permutation plus counters i, j and the feedback byte f. Each data byte then takes one key byte
 * from nextKeyByte and folds the plain byte into f, so enciphering and deciphering keep identical
 * states. runText keys a fresh state for each call and zeroes it on every exit.
 */
#include "config/cipher.h"

#include <cstring>
#include <stdexcept>

#include "config/utf16_text.h"

namespace surva {
namespace {

// Steps shared by both directions: advances the state and returns the key byte.
uint8_t nextKeyByte(TCipherState& s) {
  s.i = uint8_t(s.i + 1);
  uint8_t a = s.S[s.i];
  s.j = uint8_t(s.j + a);
  s.S[s.i] = uint8_t(s.S[s.j] ^ s.f);
  s.S[s.j] = uint8_t(a - s.f);  // when i = j this overwrites the line above, as the stream requires
  uint8_t t = uint8_t(a + s.S[s.i]);
  return s.S[t];
}

enum class Direction { Encrypt, Decrypt };

std::u16string runText(std::u16string_view text, std::u16string_view password, Direction direction) {
  std::string key = unitsToLittleEndian(password);
  std::string bytes = unitsToLittleEndian(text);
  TCipherState state;
  try {
    CipherKeySetup(state, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    if (direction == Direction::Encrypt) {
      CipherEncrypt(state, data, data, bytes.size());
    } else {
      CipherDecrypt(state, data, data, bytes.size());
    }
  } catch (...) {
    // Zeroed before rethrowing, so a failed key setup or run leaves no key material in the state.
    CipherClear(state);
    throw;
  }
  CipherClear(state);
  std::u16string result = unitsFromLittleEndian(bytes);
  explicit_bzero(key.data(), key.size());
  return result;
}

}  // namespace

void CipherKeySetup(TCipherState& state, const uint8_t* key, size_t length) {
  if (length == 0) throw std::invalid_argument("cipher key is empty");
  std::array<uint8_t, 256> T{};
  int32_t k = 0;
  for (int n = 0; n < 256; ++n) {
    state.S[n] = uint8_t(n);
    uint8_t c = uint8_t(key[size_t(n) % length] ^ (k % 256));
    T[n] = c;
    // k stays within 1..2147483647; the product goes through int64 because c*257 + k can exceed
    // int32. Example: a first key byte of 65 with k 0 gives k = 65*257 + 1 = 16706.
    k = int32_t((int64_t(c) * 257 + k) % 2147483647) + 1;
  }
  state.i = 0;
  state.j = 0;
  // The final k's second byte seeds f, and its low byte seeds the shuffle index x.
  state.f = uint8_t((k / 256) % 256);
  uint8_t x = uint8_t(k % 256);
  for (int n = 0; n < 256; ++n) {
    x = uint8_t(x + state.S[n] + T[n]);
    std::swap(state.S[n], state.S[x]);
  }
  explicit_bzero(T.data(), T.size());
}

void CipherClear(TCipherState& state) { explicit_bzero(&state, sizeof state); }

void CipherEncrypt(TCipherState& state, const uint8_t* source, uint8_t* target, size_t count) {
  for (size_t n = 0; n < count; ++n) {
    uint8_t p = source[n];
    target[n] = uint8_t(nextKeyByte(state) ^ p);
    // Feeds back the plain byte, as CipherDecrypt does after recovering it.
    state.f = uint8_t(state.f ^ p);
  }
}

void CipherDecrypt(TCipherState& state, const uint8_t* source, uint8_t* target, size_t count) {
  for (size_t n = 0; n < count; ++n) {
    uint8_t p = uint8_t(nextKeyByte(state) ^ source[n]);
    target[n] = p;
    state.f = uint8_t(state.f ^ p);
  }
}

std::u16string CipherEncryptText(std::u16string_view text, std::u16string_view password) {
  return runText(text, password, Direction::Encrypt);
}

std::u16string CipherDecryptText(std::u16string_view text, std::u16string_view password) {
  return runText(text, password, Direction::Decrypt);
}

}  // namespace surva
