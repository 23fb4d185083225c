// The current record: reading its fields, blobs and memos, writing it, its
// locks, and the engine's expression and cipher calls on it.
#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/engine_reports.h"
#include "engine/mxe_engine.h"
#include "table_forwarder.h"
#include "wire_text.h"

namespace standin {
namespace {

namespace zr = vantor::zr;

std::string cstr(std::string_view s) { return std::string(s); }

std::string recordImage() {
  // A negative record size is clamped to 0, so an engine error gives an empty image instead of a
  // huge buffer. The record is read only into a non-empty buffer.
  std::string image(size_t(std::max(zr::zr_RecSize(), 0)), '\0');
  if (!image.empty()) zr::zr_GetRecord(image.data());
  return image;
}

// Encrypt and Decrypt: a length, 255 bytes of password (up to its first
// NUL) and the bytes; the answer is the bytes after the engine's cipher.
std::string cipher(std::string_view p, bool encrypt) {
  PayloadFields f(p);
  const int32_t length = f.hexField(8);
  const std::string_view passwordField = f.raw(kP255);
  // The password stops at the first NUL, or takes the whole field if there is none. For example,
  // "abc" followed by NULs gives "abc".
  const std::string password(passwordField.substr(0, std::min(passwordField.find('\0'), passwordField.size())));
  const std::string_view data = f.tail();
  // The stated length must equal the bytes that follow exactly; any other value, negative
  // included, throws before the engine is called.
  if (length < 0 || size_t(length) != data.size()) throw std::runtime_error("bad cipher length");
  std::string buffer(data);
  // A NUL is added past the data so the buffer is also terminated for the engine. The length still
  // passed keeps embedded NULs in the data.
  buffer.push_back('\0');
  char* out = encrypt ? zr::zr_Encrypt(buffer.data(), password.c_str(), length)
                      : zr::zr_Decrypt(buffer.data(), password.c_str(), length);
  // A null result from the engine answers with empty text.
  if (!out) return std::string();
  // Exactly length bytes are copied from the engine's result, so NULs inside it are kept.
  return std::string(out, size_t(length));
}

// A field read as a whole number: the engine's 0 for a value the type
// cannot hold comes with its refusal behind it, as the client reads it.
std::string wholeNumberAnswer(const std::function<int32_t()>& read) {
  // Reports are cleared before the read, so only a report raised by this read counts.
  vantor::ForgetEngineReports();
  const int32_t value = read();
  // The refusal is appended only when the value is 0 and a report came with it. A nonzero value is
  // answered alone, and a genuine 0 with no report is plain "0".
  return dec(value) + (value == 0 && engineReported() ? refusalAnswer() : std::string());
}

}  // namespace

void TableForwarder::addFieldReads() {
  auto& op = operations_;
  // In these reads the whole payload is the field name or expression, copied to a NUL-terminated
  // string for the engine.
  op["0481"] = [](std::string_view p) { return dec(zr::zr_GetBlobLength(cstr(p).c_str())); };
  op["0482"] = [](std::string_view p) { return text(zr::zr_GetByte(cstr(p).c_str())); };
  // The Julian date is answered as 8-digit hex, unlike the decimal numbers of the other reads.
  op["0483"] = [](std::string_view p) { return hex(zr::zr_GetDateJulian(cstr(p).c_str()), 8); };
  op["0484"] = [](std::string_view p) { return text(zr::zr_GetDateString(cstr(p).c_str())); };
  op["0485"] = [](std::string_view p) { return number(zr::zr_GetDouble(cstr(p).c_str())); };
  op["0486"] = [](std::string_view p) {
    return wholeNumberAnswer([&] { return zr::zr_GetInteger(cstr(p).c_str()); });
  };
  op["0487"] = [](std::string_view p) { return yn(zr::zr_GetLogical(cstr(p).c_str())); };
  op["0488"] = [](std::string_view p) {
    return wholeNumberAnswer([&] { return zr::zr_GetLong(cstr(p).c_str()); });
  };
  op["0491"] = [](std::string_view p) { return text(zr::zr_GetString(cstr(p).c_str())); };
  op["0492"] = [](std::string_view p) { return text(zr::zr_GetTrimString(cstr(p).c_str())); };
  op["0540"] = [](std::string_view p) { return yn(zr::zr_Empty(cstr(p).c_str())); };
  op["0543"] = [](std::string_view p) { return yn(zr::zr_EvalLogical(cstr(p).c_str())); };
  op["0544"] = [](std::string_view p) { return number(zr::zr_EvalNumeric(cstr(p).c_str())); };
  op["0545"] = [](std::string_view p) { return text(zr::zr_EvalString(cstr(p).c_str())); };
  op["0546"] = [](std::string_view p) { return dec(zr::zr_EvalTest(cstr(p).c_str())); };
  op["0610"] = [](std::string_view) { return dec(zr::zr_FieldCount()); };
  op["0611"] = [](std::string_view p) { return dec(zr::zr_FieldDecimals(cstr(p).c_str())); };
  op["0612"] = [](std::string_view p) { return text(zr::zr_FieldName(int16_t(parseDec(p)))); };
  op["0613"] = [](std::string_view p) { return dec(zr::zr_FieldNum(cstr(p).c_str())); };
  op["0614"] = [](std::string_view p) { return dec(zr::zr_FieldOffset(cstr(p).c_str())); };
  op["0615"] = [](std::string_view p) { return text(zr::zr_FieldType(cstr(p).c_str())); };
  op["0616"] = [](std::string_view p) { return dec(zr::zr_FieldWidth(cstr(p).c_str())); };
  op["0514"] = [](std::string_view) { return dec(zr::zr_RecSize()); };
  op["0515"] = [](std::string_view) { return recordImage(); };
  op["0480"] = [](std::string_view p) {
    const std::string field = cstr(p);
    // The buffer is sized by the blob length, with a negative length giving none. It is then cut
    // to the count the blob read returns, so a failing read leaves it empty.
    std::string blob(size_t(std::max(zr::zr_GetBlobLength(field.c_str()), 0)), '\0');
    if (!blob.empty()) blob.resize(size_t(std::max(zr::zr_GetBlob(field.c_str(), blob.data()), 0)));
    return blob;
  };
  op["0489"] = [](std::string_view p) {
    PayloadFields f(p);
    // The first 8-hex field is read and discarded. The line width follows, and the rest is the
    // memo field name.
    f.hexField(8);
    const int16_t lineWidth = int16_t(f.hexField(8));
    char* memo = zr::zr_GetMemo(cstr(f.tail()).c_str(), lineWidth);
    std::string out = text(memo);
    // The memo is released through the engine's own deallocator once its text has been copied out.
    if (memo) zr::zr_MemDealloc(memo);
    return out;
  };
  // The blob of a record written to a file beside the table.
  op["0475"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::string field = f.padded(kP10);
    const std::filesystem::path file = areaFile(f.raw(kP255));
    // Reading the fields in this order puts the record number last. Going to it moves the current
    // record as a side effect of the request.
    zr::zr_Go(f.hexField(8));
    return yn(zr::zr_BlobToFile(field.c_str(), file.c_str()));
  };
  // The structure: five lines per field (name, type, width, decimals, offset).
  op["0581"] = [](std::string_view) {
    std::string out;
    // Fields are numbered from 1 to the field count. Each value ends with CRLF; width, decimals
    // and offset are 4-digit hex. A character field NAME of width 20 at offset 1 gives "NAME",
    // "C", "0014", "0000", "0001".
    for (int16_t i = 1; i <= zr::zr_FieldCount(); ++i) {
      const std::string name = text(zr::zr_FieldName(i));
      out += name + "\r\n" + text(zr::zr_FieldType(name.c_str())) + "\r\n" +
             hex(zr::zr_FieldWidth(name.c_str()), 4) + "\r\n" + hex(zr::zr_FieldDecimals(name.c_str()), 4) +
             "\r\n" + hex(zr::zr_FieldOffset(name.c_str()), 4) + "\r\n";
    }
    return out;
  };
  // The engine keeps no field list of its own: every field is in it.
  op["0582"] = [](std::string_view) {
    std::string names;
    // Names are joined with commas only between them, so two fields give "ID,NAME" with no
    // trailing comma.
    for (int16_t i = 1; i <= zr::zr_FieldCount(); ++i) names += (i > 1 ? "," : "") + text(zr::zr_FieldName(i));
    return names;
  };
  // Always answers with empty text.
  op["0583"] = [](std::string_view) { return std::string(); };
  op["0572"] = [](std::string_view p) { return cipher(p, false); };
  op["0573"] = [](std::string_view p) { return cipher(p, true); };
}

void TableForwarder::addRecordWrites() {
  auto& op = operations_;
  op["0472"] = [](std::string_view) { return hex(zr::zr_Append(), 8); };
  op["0473"] = [](std::string_view) {
    vantor::ForgetEngineReports();
    const int32_t appended = zr::zr_AppendBlank();
    // A positive record number is success. 0 or less is followed by the refusal, with reports
    // cleared first at the line above.
    return hex(appended, 8) + (appended > 0 ? std::string() : refusalAnswer());
  };
  op["0477"] = [](std::string_view) { return stepAnswer([] { return zr::zr_Delete(); }); };
  op["0569"] = [](std::string_view) { return stepAnswer([] { return zr::zr_Recall(); }); };
  op["0511"] = [](std::string_view) { return stepAnswer([] { return zr::zr_Commit(); }); };
  // The lock request reads its record number as decimal, while unlock reads hex.
  op["0502"] = [](std::string_view p) { return yn(zr::zr_Rlock(parseDec(p))); };
  op["0510"] = [](std::string_view p) { zr::zr_Unlock(parseHex(p)); return std::string(); };
  op["0547"] = [](std::string_view) { return yn(zr::zr_Flock()); };
  op["0580"] = [](std::string_view p) { return yn(zr::zr_Locked(parseDec(p))); };
  op["0589"] = [](std::string_view) { return dec(zr::zr_LockCount()); };
  // The locked records as the engine lists them: the count, then each
  // record number, 32-bit little-endian numbers.
  op["0588"] = [](std::string_view) {
    // One slot more than the lock count holds the count the engine puts first. A negative count is
    // clamped, leaving room for that one slot.
    std::vector<int32_t> list(size_t(std::max<int16_t>(zr::zr_LockCount(), 0)) + 1, 0);
    zr::zr_DBRlockList(list.data());
    std::string bytes(list.size() * 4, '\0');
    for (size_t i = 0; i < list.size(); ++i)
      for (int b = 0; b < 4; ++b) bytes[i * 4 + size_t(b)] = char(uint32_t(list[i]) >> (8 * b));
    return bytes;
  };
  op["0499"] = [](std::string_view p) {
    // An image whose length differs from the record size is answered "N", eight zero hex digits
    // and a message, without calling the engine.
    if (int32_t(p.size()) != zr::zr_RecSize()) return "N" + hex(0, 8) + "The record image does not fit the table";
    return stepAnswer([&] { return zr::zr_PutRecord(p.data()); });
  };
  op["0584"] = [](std::string_view p) {
    PayloadFields f(p);
    const std::string field = f.padded(kP10);
    return dec(zr::zr_PutMemo(field.c_str(), cstr(f.tail()).c_str()));
  };
  op["0501"] = [](std::string_view p) {
    PayloadFields f(p);
    const std::string field = f.padded(kP10);
    const int16_t type = int16_t(f.hexField(4));
    std::string value(f.tail());
    // For type 1 with at least 4 bytes, the first two bytes are read as a 16-bit value in host
    // order and passed by pointer. Every other type gets a NUL-terminated copy of the value.
    if (type == 1 && value.size() >= 4) {  // a 16-bit value in a 4-byte field
      int16_t v;
      std::memcpy(&v, value.data(), 2);
      return stepAnswer([&] { return zr::zr_Replace(field.c_str(), type, &v); });
    }
    value.push_back('\0');
    return stepAnswer([&] { return zr::zr_Replace(field.c_str(), type, value.data()); });
  };
  op["0498"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::string field = f.padded(kP10);
    // The 8-hex length field is skipped; the blob's size is taken from the bytes actually sent.
    f.hexField(8);
    const std::string_view data = f.tail();
    // The blob write answers with empty text. Its result waits in pendingBlobResult_ until the
    // next result request reads it, and a later blob write overwrites it.
    pendingBlobResult_ = zr::zr_PutBlob(field.c_str(), data.data(), int32_t(data.size()));
    return std::string();
  };
  // Answers the last stored blob result as 8-digit hex. It does not clear it, so repeated requests
  // get the same value.
  op["0624"] = [this](std::string_view) { return hex(pendingBlobResult_, 8); };
}

}  // namespace standin
