#include "config/cipher.h"

#include <gtest/gtest.h>

#include "config/utf16_text.h"

namespace surva {
namespace {

TEST(Cipher, RoundTripKeepsLengthAndText) {
  struct Case {
    std::u16string text;
    std::u16string password;
  };
  const Case cases[] = {
      {u"", u"KVM847]=!@;~"},
      {u"[PROGRAMM]\r\nZV=1", u"KVM847]=!@;~"},
      {u"\u00e4\u00f6\u00fc\u00df \u20ac", u"x"},  // one character gives a key of two bytes
      {std::u16string(5000, u'A'), u"a longer password than the key schedule's table needs, twice over"},
      {u"\xD800 lone surrogate \xDFFF", u"\xFFFF"},
  };
  for (const Case& c : cases) {
    std::u16string ciphertext = CipherEncryptText(c.text, c.password);
    EXPECT_EQ(ciphertext.size(), c.text.size());
    EXPECT_EQ(CipherDecryptText(ciphertext, c.password), c.text);
    EXPECT_EQ(CipherEncryptText(c.text, c.password), ciphertext) << "the same text and password give one ciphertext";
    if (!c.text.empty()) {
      EXPECT_NE(ciphertext, c.text);
      EXPECT_NE(CipherDecryptText(ciphertext, c.password + u"!"), c.text);
    }
  }
}

// Existing installations hold files enciphered by this stream: any change to
// the key schedule or the byte steps would make them unreadable. The bytes
// come from a separate script of the same stream.
constexpr char kKnownCiphertext[] =
    "\xD5\x24\xB5\xA3\xD3\xF5\x2D\x19\xA8\x6E\x96\x64\x6F\x27\xB7\x20"
    "\x1A\xA3\x9F\xFE\x22\xFD\x51\x74\xA4\x84\x02\xE2\xCA\x6C\x7B\xC4";

TEST(Cipher, KnownCiphertextOfTheLegacyPassword) {
  std::u16string ciphertext = CipherEncryptText(u"[PROGRAMM]\r\nZV=1", u"KVM847]=!@;~");
  EXPECT_EQ(unitsToLittleEndian(ciphertext), std::string(kKnownCiphertext, sizeof kKnownCiphertext - 1));
}

TEST(Cipher, FeedbackMakesEachByteDependOnThePlainTextBeforeIt) {
  std::u16string a = CipherEncryptText(u"ABCD", u"pw");
  std::u16string b = CipherEncryptText(u"XBCD", u"pw");
  EXPECT_NE(a.substr(1), b.substr(1));
}

TEST(Cipher, EmptyKeyIsRefused) {
  TCipherState state;
  uint8_t key = 0;
  EXPECT_THROW(CipherKeySetup(state, &key, 0), std::invalid_argument);
}

TEST(Cipher, ClearZeroesTheWholeState) {
  TCipherState state;
  const uint8_t key[] = {1, 2, 3};
  CipherKeySetup(state, key, sizeof key);
  CipherClear(state);
  for (uint8_t b : state.S) ASSERT_EQ(b, 0);
  EXPECT_EQ(state.i | state.j | state.f, 0);
}

}  // namespace
}  // namespace surva
