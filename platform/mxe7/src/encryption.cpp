// Passwords of the current area's table (its records read and written
// through the table key), converting a whole table to scrambled records and
// back, and scrambling a caller's buffer with the key of a password.
#include <string.h>

#include <string>

#include "current_area.h"
#include "driver_loader.h"
#include "engine.h"
#include "errors.h"
#include "os/table_cipher.h"

using namespace mxe7;

namespace {

constexpr uint16_t kInfoEncrypted = 5;  // dbfInfo: 0 asks the file, non-zero the current record

using Coder = void (*)(const uint8_t*, uint8_t*, const uint8_t*, size_t);

char* codeBuffer(const char* name, void* buffer, const char* password, int32_t length, Coder coder) {
  return entry<char*>(name, static_cast<char*>(buffer), [&]() -> char* {
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (bytes != nullptr && length > 0) {
      const os::TableKey key = os::tableKeyOf(password);
      coder(bytes, bytes, key.data(), size_t(length));
    }
    return static_cast<char*>(buffer);
  });
}

}  // namespace

MXE7_EXPORT int16_t zr_SetPassword(const char* password) {
  return onCurrent<int16_t>("zr_SetPassword", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    // The driver gets a copy: the caller's text is never written into.
    // Null or "" removes the password.
    if (password == nullptr || *password == 0) return truth(d.dbfSetPassword(a, nullptr) != 0);
    std::string text(password);
    const uint16_t set = d.dbfSetPassword(a, reinterpret_cast<uint8_t*>(text.data()));
    explicit_bzero(text.data(), text.size());  // no copy of the password stays in freed memory
    return truth(set != 0);
  });
}

MXE7_EXPORT int16_t zr_DbfEncrypt(void) {
  return onCurrent<int16_t>("zr_DbfEncrypt", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    return truth(d.dbfEncryptDbf(a) != 0);
  });
}

MXE7_EXPORT int16_t zr_DbfDecrypt(void) {
  return onCurrent<int16_t>("zr_DbfDecrypt", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    return truth(d.dbfDecryptDbf(a) != 0);
  });
}

MXE7_EXPORT int16_t zr_IsEncrypted(int16_t which) {
  return onCurrent<int16_t>("zr_IsEncrypted", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    VALUE value{};
    value.data.i32 = which != 0 ? 1 : 0;
    if (!d.dbfInfo(a, kInfoEncrypted, &value)) return 0;
    return truth(value.data.i32 != 0);
  });
}

MXE7_EXPORT char* zr_Encrypt(void* buffer, const char* password, int32_t length) {
  return codeBuffer("zr_Encrypt", buffer, password, length, os::cryptEncodeBytes);
}

MXE7_EXPORT char* zr_Decrypt(void* buffer, const char* password, int32_t length) {
  return codeBuffer("zr_Decrypt", buffer, password, length, os::cryptDecodeBytes);
}
