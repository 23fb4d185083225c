#include "os/table_cipher.h"

#include <cstring>

namespace os {

namespace {

constexpr uint32_t kSeedMultiplier = 17;
constexpr uint32_t kStateMultiplier = 208965205;
constexpr int kKeyWords = 7;  // overlapping little-endian words of bytes i, i + 1

uint32_t rotate16(uint32_t v) { return (v << 16) | (v >> 16); }
uint8_t rotateRight8(uint8_t v, unsigned t) { return uint8_t((v >> t) | (v << ((8 - t) & 7))); }
uint8_t rotateLeft8(uint8_t v, unsigned t) { return uint8_t((v << t) | (v >> ((8 - t) & 7))); }
uint16_t keyWord(const uint8_t* key, int i) { return uint16_t(key[i] | (key[i + 1] << 8)); }

// The key stream: one 16-bit value r per byte; the low three bits of r also
// give the byte's rotation.
class KeyStream {
 public:
  // The key is copied: a caller may scramble the key's own bytes in place.
  explicit KeyStream(const uint8_t* key) {
    std::memcpy(key_, key, sizeof key_);
    uint32_t seed = 0;
    for (int i = 0; i < kKeyWords; ++i) {
      seed = rotate16(seed) * kSeedMultiplier + keyWord(key_, i);
      if ((seed & 1) == 0) ++seed;
    }
    state_ = rotate16(seed);
    r_ = uint16_t(seed);
  }
  uint16_t value() const { return r_; }
  void next() {
    state_ *= kStateMultiplier;
    const uint16_t h = uint16_t((state_ >> 16) | 1);
    r_ = uint16_t(keyWord(key_, q_) + h);
    q_ = q_ + 1 < kKeyWords ? q_ + 1 : 0;
  }

 private:
  uint8_t key_[8];
  uint32_t state_ = 0;
  uint16_t r_ = 0;
  int q_ = 0;
};

}  // namespace

void cryptEncodeBytes(const uint8_t* source, uint8_t* target, const uint8_t* key, size_t n) {
  KeyStream stream(key);
  for (size_t i = 0; i < n; ++i, stream.next()) {
    const uint16_t r = stream.value();
    target[i] = uint8_t(r + rotateRight8(source[i], r & 7));
  }
}

void cryptDecodeBytes(const uint8_t* source, uint8_t* target, const uint8_t* key, size_t n) {
  KeyStream stream(key);
  for (size_t i = 0; i < n; ++i, stream.next()) {
    const uint16_t r = stream.value();
    target[i] = rotateLeft8(uint8_t(source[i] - r), r & 7);
  }
}

TableKey tableKeyOf(const char* password) {
  TableKey plain{};
  if (password) std::memcpy(plain.data(), password, strnlen(password, plain.size()));
  TableKey key{};
  cryptEncodeBytes(plain.data(), key.data(), plain.data(), key.size());
  // The password's characters leave no copy behind on the stack.
  explicit_bzero(plain.data(), plain.size());
  return key;
}

}  // namespace os
