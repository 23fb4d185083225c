// Requests with a stream answer, and requests whose payload is built in
// WriteStream.
#include <algorithm>
#include <cstring>

#include "frames/wire_fields.h"
#include "os/endian.h"
#include "requests/engine_requests.h"

namespace vantor {
namespace {

// The cipher password travels in a field of exactly this many bytes: a shorter one is padded with
// NUL bytes and a longer one is refused.
constexpr size_t kCipherPasswordWidth = 255;

// The bytes vn_Replace sends for a value of `type` at `data`.
std::string replaceValueBytes(int16_t type, const void* data) {
  uint8_t bytes[8];
  switch (type) {
    case 1: {  // a 16-bit value travels in a 4-byte field
      int16_t v;
      std::memcpy(&v, data, sizeof v);
      // The value is sign-extended before store_le32 writes its 4 bytes, so an int16_t of -2 is
      // sent as the 32-bit value -2, not 65534.
      os::store_le32(bytes, uint32_t(int32_t(v)));
      return std::string(reinterpret_cast<const char*>(bytes), 4);
    }
    // Types 2 and 32 copy 4 bytes, type 8 copies 8 and type 128 copies 1, so data must point at
    // that many readable bytes.
    case 2: case 32: return std::string(static_cast<const char*>(data), 4);
    case 8: return std::string(static_cast<const char*>(data), 8);
    case 128: return std::string(static_cast<const char*>(data), 1);
    // These types copy a NUL-terminated text up to, but not including, the NUL. Any other type
    // gives no bytes, so only the name and the type are sent.
    case 1024: case 1025: case 1056: case 3072: return std::string(static_cast<const char*>(data));
    default: return {};
  }
}

}  // namespace

void TVantorEngineRequests::vn_GetRecord(uint8_t* cpRecord, int32_t iRecSize) {
  reportedVoid("GetRecord", [&] {
    vcl::TMemoryStream* answer = ClientStreamReceive("0515", "");
    // A null stream, a negative size or an answer shorter than iRecSize throws. cpRecord must hold
    // iRecSize bytes, and a size of 0 copies nothing.
    if (answer == nullptr || iRecSize < 0 || answer->Size() < iRecSize)
      throw EWireField("Record shorter than the record size");
    if (iRecSize > 0) std::memcpy(cpRecord, answer->Memory(), size_t(iRecSize));
  });
}

vcl::TMemoryStream* TVantorEngineRequests::vn_GetStructure() {
  return reported("GetStructure", static_cast<vcl::TMemoryStream*>(nullptr), [&] {
    vcl::TMemoryStream* answer = ClientStreamReceive("0581", "");
    // The stream is rewound so the caller reads the structure from its first byte.
    if (answer) answer->SetPosition(0);
    return answer;
  });
}

int32_t TVantorEngineRequests::vn_DBRlockList(char* ulpArray, int32_t capacity) {
  return reported("VantorConnection.DBRLockList", "DBRLockList", int32_t(0), [&] {
    vcl::TMemoryStream* answer = ClientStreamReceive("0588", "");
    if (answer == nullptr) return int32_t(0);
    // At most capacity bytes are copied and the count is returned: a 120-byte answer with capacity
    // 64 gives 64, and a negative capacity gives 0.
    const int64_t n = std::min<int64_t>(answer->Size(), std::max(capacity, 0));
    if (n > 0) std::memcpy(ulpArray, answer->Memory(), size_t(n));
    return int32_t(n);
  });
}

int32_t TVantorEngineRequests::vn_PutBlob(const char* cpFieldName, const void* vpVar, int32_t lSize) {
  return reported("PutBlob", int32_t(0), [&] {
    if (lSize < 0) throw EWireField("Negative blob size");
    FWriteStream.Clear();
    // The payload is the field name padded to 10 characters, then the size as H8, then the blob
    // bytes. The answer to 0498 is not read; the result comes from the separate 0624 request.
    writeBytes(FWriteStream, PadRight(arg(cpFieldName), 10));
    writeBytes(FWriteStream, H8(lSize));
    FWriteStream.Write(vpVar, lSize);
    ClientStreamSendReceive("0498");
    FWriteStream.Clear();
    return HexFieldToInt(xmit("0624", ""));
  });
}

int16_t TVantorEngineRequests::vn_PutRecord(const uint8_t* cpRecord, int32_t iRecSize) {
  forgetRefusal();
  return reported("PutRecord", int16_t(0), [&] {
    FWriteStream.Clear();
    // A negative size writes nothing. streamStep sends the stream, clears it and returns -1 for an
    // empty answer, or 0 for a refusal or a failed transport.
    FWriteStream.Write(cpRecord, std::max(iRecSize, 0));
    return streamStep("0499");
  });
}

int16_t TVantorEngineRequests::vn_Replace(const char* cpFieldname, int16_t iDataType, const void* vpData) {
  forgetRefusal();
  FWriteStream.Clear();
  // The payload is built outside the try: the name padded to 10, the type as H4 and, unless vpData
  // is null, the value's bytes.
  writeBytes(FWriteStream, PadRight(arg(cpFieldname), 10));
  writeBytes(FWriteStream, H4(iDataType));
  if (vpData != nullptr) writeBytes(FWriteStream, replaceValueBytes(iDataType, vpData));
  try {
    return streamStep("0501");
  } catch (const EWireField&) {
    // An answer that is neither "done" nor a refusal: told as every
    // wrapper tells its failures (the frame layer's own pass unchanged).
    ClientError("VantorConnection.Replace", "Replace");
    return 0;
  }
}

namespace {

// The cipher requests share their layout: length, password field, data.
char* cipherRequest(TVantorEngineRequests& connection, vcl::TMemoryStream& writeStream, const char* code,
                    const char* cpBuffer, const char* cpPassword, int32_t iLen) {
  // A null password is sent as an empty one; the check below also refuses a negative iLen.
  const std::string_view password = cpPassword ? std::string_view(cpPassword) : std::string_view();
  if (password.size() > kCipherPasswordWidth || iLen < 0)
    throw EWireField("Password longer than 255 characters");
  std::string passwordField(password);
  passwordField.resize(kCipherPasswordWidth, '\0');
  writeStream.Clear();
  writeBytes(writeStream, H8(iLen));
  writeBytes(writeStream, passwordField);
  writeStream.Write(cpBuffer, iLen);
  vcl::TMemoryStream* answer = connection.ClientStreamSendReceive(code);
  writeStream.Clear();
  if (answer == nullptr || answer->Size() < iLen) throw EWireField("Answer shorter than the data");
  // The answer is cut to iLen + 1 bytes with a NUL at iLen, so for iLen 16 the size becomes 17 and
  // byte 16 is 0. The pointer returned is into the answer stream's memory.
  answer->SetSize(int64_t(iLen) + 1);
  answer->Memory()[iLen] = 0;
  answer->SetPosition(0);
  return reinterpret_cast<char*>(answer->Memory());
}

}  // namespace

// Decrypt and Encrypt differ only in the request code passed to cipherRequest.
char* TVantorEngineRequests::vn_Decrypt(const char* cpBuffer, const char* cpPassword, int32_t iLen) {
  return reported("Decrypt", static_cast<char*>(nullptr),
                  [&] { return cipherRequest(*this, FWriteStream, "0572", cpBuffer, cpPassword, iLen); });
}

char* TVantorEngineRequests::vn_Encrypt(const char* cpBuffer, const char* cpPassword, int32_t iLen) {
  return reported("Encrypt", static_cast<char*>(nullptr),
                  [&] { return cipherRequest(*this, FWriteStream, "0573", cpBuffer, cpPassword, iLen); });
}

}  // namespace vantor
