/*
 * Serves table requests: each request code maps to a handler that takes the payload, parses
 * fixed-width fields, calls the engine's zr_ functions and encodes the answer as hex, decimal or
 * Y/N text. The constructor loads the engine and fills operations_ group by group. handle() sends
 * the login code to login() and every other code through the map. Any exception becomes an empty
 * answer, and a handler that returns no value sends no reply at all. Handlers pass no table handle
 * to the engine, so each acts on whatever earlier requests opened, selected or moved to; request
 * order matters. Paths are built only through tablePath, inside the configured database folders.
 */
#include "table_forwarder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "engine/mxe_engine.h"

namespace standin {
namespace {

namespace zr = vantor::zr;

// Drops every byte up to and including space from both ends, so tabs, CR and NUL go too. Bytes
// above 127 count as text because of the unsigned cast.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only; other bytes are left as they are.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return u;
}

// Prints the low 32 bits in uppercase, zero-padded to at least `digits`. With 8 digits, -1 gives
// "FFFFFFFF". Digits is a minimum, so 0x12345 with 4 gives "12345".
std::string hex(int64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(uint32_t(value)));
  return text;
}

std::string dec(int64_t value) { return std::to_string(value); }
std::string yn(int64_t truth) { return truth ? "Y" : "N"; }
std::string text(const char* t) { return t ? std::string(t) : std::string(); }

// Up to 15 significant digits, so 0.1 stays "0.1" and 1e20 prints as "1e+20".
std::string number(double value) {
  char t[64];
  std::snprintf(t, sizeof t, "%.15g", value);
  return t;
}

// Blanks are trimmed first and an empty field gives 0. Any other non-hex byte throws, which
// handle() turns into an empty answer. The sum wraps in 32 bits, so "FFFFFFFF" comes back as -1.
int32_t parseHex(std::string_view s) {
  uint32_t v = 0;
  for (char c : trimmed(s)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::runtime_error("not hexadecimal");
    v = v * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return int32_t(v);
}

// std::stoi throws on text with no number, and handle() catches that exception.
int32_t parseDec(std::string_view s) { return std::stoi(std::string(trimmed(s))); }
// Only an uppercase 'Y' in the first byte counts as true; "y" or an empty field is false.
bool isY(std::string_view s) { return !s.empty() && s[0] == 'Y'; }

// A C string of a payload part for the engine.
std::string cstr(std::string_view s) { return std::string(s); }

// A negative size from the engine is treated as 0, and then the engine is not asked to fill
// anything.
std::string recordImage() {
  std::string image(size_t(std::max(zr::zr_RecSize(), 0)), '\0');
  if (!image.empty()) zr::zr_GetRecord(image.data());
  return image;
}

// Field widths in request payloads: text fields take 255 bytes, and field names in write requests
// take 10.
constexpr size_t kP255 = 255;
constexpr size_t kP10 = 10;

}  // namespace

// Works byte by byte and keeps the length. Each of ten ranges of ten byte values is shifted by its
// own fixed amount, and bytes outside those ranges pass through unchanged.
std::string unscrambleLogin(std::string_view scrambled) {
  std::string plain(scrambled);
  for (char& c : plain) {
    const int o = uint8_t(c);
    if (o >= 5 && o <= 14) c = char(o + 25);
    else if (o >= 15 && o <= 24) c = char(o + 35);
    else if (o >= 25 && o <= 34) c = char(o + 15);
    else if (o >= 65 && o <= 74) c = char(o - 5);
    else if (o >= 95 && o <= 104) c = char(o - 25);
    else if (o >= 125 && o <= 134) c = char(o - 45);
    else if (o >= 155 && o <= 164) c = char(o - 65);
    else if (o >= 185 && o <= 194) c = char(o - 85);
    else if (o >= 215 && o <= 224) c = char(o - 105);
    else if (o >= 245 && o <= 254) c = char(o - 125);
  }
  return plain;
}

TableForwarder::TableForwarder(ForwarderSettings settings) : settings_(std::move(settings)) {
  // The engine must be loaded before any handler can call it, so construction fails outright
  // instead of serving requests that would all fail.
  if (!vantor::LoadEngineOnce())
    throw std::runtime_error("cannot load the engine: " + vantor::EngineBinding.LoadError());
  // Each add call fills operations_; a code set by a later group would replace an earlier one.
  addNavigation();
  addFieldReads();
  addRecordWrites();
  addOrders();
  addSettings();
  addTableOpening();
  addFiles();
}

// The database name is trimmed and uppercased for the lookup. Any directory part of the file name
// is cut at the last '/' or '\\', so database " main " with "..\\x\\CUST.DBF" gives the MAIN
// folder / "CUST.DBF". Empty, "." and ".." are refused, so the result stays inside a configured
// folder.
std::filesystem::path TableForwarder::tablePath(std::string_view database, std::string_view file) const {
  const auto found = settings_.databases.find(upper(trimmed(database)));
  if (found == settings_.databases.end()) throw std::runtime_error("unknown database");
  std::string_view name = trimmed(file);
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.empty() || name == "." || name == "..") throw std::runtime_error("no file name");
  return found->second / std::string(name);
}

std::optional<std::string> TableForwarder::login(ServerSession& session, std::string_view payload) {
  const std::string plain = unscrambleLogin(payload);
  // Layout after unscrambling: password in bytes 0–254, user in 255–509, a third 255-byte block
  // that is not read, then digits and a 'Y' flag for packed answers.
  if (plain.size() < 3 * kP255 + 2) return std::string("NLogin request too short");
  const std::string password(trimmed(std::string_view(plain).substr(0, kP255)));
  const std::string user(trimmed(std::string_view(plain).substr(kP255, kP255)));
  size_t at = 3 * kP255;
  while (at < plain.size() && std::isdigit(static_cast<unsigned char>(plain[at]))) ++at;
  const bool packed = at < plain.size() && plain[at] == 'Y';
  // Tables are closed before the credentials are checked, so even a refused login starts from no
  // open table.
  zr::zr_CloseAll();
  // With no user configured, any credentials are accepted.
  if (!settings_.user.empty() && (user != upper(settings_.user) || password != settings_.password))
    return std::string("N Unknown user or wrong password");
  session.packAnswers = packed;
  return std::string("Y");
}

void TableForwarder::handle(ServerSession& session, const RequestFrame& request) {
  std::optional<std::string> answer;
  try {
    // Login is matched before the map because it needs the session, which map handlers do not
    // receive.
    if (request.code == "0464") {
      answer = login(session, request.body);
    } else {
      const auto found = operations_.find(request.code);
      // An unknown code still gets an empty reply rather than silence.
      answer = found == operations_.end() ? std::string() : found->second(request.body);
    }
  } catch (const std::exception&) {
    answer = std::string();
  }
  // An empty optional comes only from handlers that return no value; those requests get no reply.
  if (answer) session.send(request.code, *answer);
}

void TableForwarder::addNavigation() {
  auto& op = operations_;
  op["0465"] = [](std::string_view) { zr::zr_CloseAll(); return std::string(); };
  // A per-forwarder counter, incremented on every request and answered as at least four hex
  // digits.
  op["0459"] = [this](std::string_view) { return hex(++serialCounter_, 4); };
  op["0053"] = [](std::string_view) { return std::string("STANDIN"); };
  op["0470"] = [](std::string_view) { return dec(zr::zr_RecCount()); };
  op["0476"] = [](std::string_view) { return yn(zr::zr_Bof()); };
  op["0478"] = [](std::string_view) { return yn(zr::zr_Deleted()); };
  op["0479"] = [](std::string_view) { return yn(zr::zr_Eof()); };
  op["0494"] = [](std::string_view) { zr::zr_GoBottom(); return std::string(); };
  op["0495"] = [](std::string_view) { zr::zr_GoTop(); return std::string(); };
  op["0500"] = [](std::string_view) { return dec(zr::zr_RecNo()); };
  op["0514"] = [](std::string_view) { return dec(zr::zr_RecSize()); };
  op["0516"] = [](std::string_view) { return dec(zr::zr_Count()); };
  op["0520"] = [](std::string_view) { return dec(zr::zr_OrderRecNo()); };
  op["0523"] = [](std::string_view) { zr::zr_Close(); return std::string(); };
  op["0548"] = [](std::string_view) { return yn(zr::zr_Found()); };
  op["0565"] = [](std::string_view) { zr::zr_CloseAll(); return std::string(); };
  op["0610"] = [](std::string_view) { return dec(zr::zr_FieldCount()); };
  op["0618"] = [](std::string_view) { return text(zr::zr_Version()); };
  op["0625"] = [](std::string_view) { return dec(zr::zr_OpenMode()); };
  op["0532"] = [](std::string_view) { return text(zr::zr_BaseName()); };
  op["0493"] = [](std::string_view p) {
    // The target record number arrives in hex; the answer is the order position as 8 hex digits.
    zr::zr_Go(parseHex(p));
    return hex(zr::zr_OrderRecNo(), 8);
  };
  op["0509"] = [](std::string_view p) { zr::zr_Skip(parseHex(p)); return std::string(); };
  op["0504"] = [](std::string_view p) { zr::zr_Select(int16_t(parseHex(p))); return std::string(); };
  op["0503"] = [](std::string_view p) { return yn(zr::zr_Seek(cstr(p).c_str())); };
  op["0529"] = [](std::string_view p) {
    if (p.size() < 2) throw std::runtime_error("short");
    // Byte 0 and byte 1 are Y/N flags passed to the engine as -1 or 0; the expression starts at
    // byte 2.
    const int32_t found = zr::zr_Locate(cstr(p.substr(2)).c_str(), isY(p.substr(0, 1)) ? -1 : 0,
                                        isY(p.substr(1, 1)) ? -1 : 0);
    return dec(found);
  };
  op["0471"] = [](std::string_view p) { return dec(zr::zr_Query(cstr(p).c_str())); };
  op["0519"] = [](std::string_view p) { (void)p; return dec(zr::zr_QueryRecCount()); };
  op["0646"] = [](std::string_view p) {
    const std::string expression = cstr(p);
    const int32_t result = zr::zr_Query(expression.c_str());
    // When zr_QueryTest reports a positive result, the row count comes from the query; otherwise
    // it is the whole table's count. The answer is two 8-digit hex numbers.
    const int32_t rows = zr::zr_QueryTest(expression.c_str()) > 0 ? zr::zr_QueryRecCount() : zr::zr_RecCount();
    return hex(result, 8) + hex(rows, 8);
  };
  op["0592"] = [](std::string_view p) -> std::optional<std::string> {
    zr::zr_SetFilter(cstr(p).c_str());
    return std::nullopt;
  };

  // A block of records from LastRecNo on, in the direction asked for, read
  // as a table reads locally: a move that finds no further record leaves
  // the engine on the last (first) record and ends the block with one entry
  // for end of file (beginning of file).
  op["0626"] = [](std::string_view p) {
    // Layout: first-crack flag, last-crack flag, a move-to-last digit, the mode digit, one byte
    // that is not read, 8 hex digits of count and 8 of the start record.
    if (p.size() != 2 + 3 + 16) throw std::runtime_error("bad fetch request");
    const bool firstCrack = isY(p.substr(0, 1)), lastCrack = isY(p.substr(1, 1));
    const bool moveLastAtEof = parseDec(p.substr(2, 1)) == 1;
    const int getMode = parseDec(p.substr(3, 1));
    const int32_t fetchCount = parseHex(p.substr(5, 8));
    const int32_t lastRecNo = parseHex(p.substr(13, 8));
    if (getMode < 0 || getMode > 2 || fetchCount < 1) throw std::runtime_error("bad fetch request");
    const std::string filler(size_t(std::max(zr::zr_RecSize(), 0)), ' ');
    std::string records;
    int32_t count = 0;
    // An entry is the result byte, the record number and the order number (0 unless the result is
    // '0') in 8 hex digits each, then the record image, or blanks of record size when there is no
    // record.
    auto add = [&](char result) {
      const bool ok = result == '0';
      records += result + hex(zr::zr_RecNo(), 8) + hex(ok ? zr::zr_OrderRecNo() : 0, 8) + (ok ? recordImage() : filler);
      ++count;
    };
    // Starting at a crack means starting from an end, so the given record is used only when
    // neither flag is set.
    if (!firstCrack && !lastCrack) zr::zr_Go(lastRecNo);
    if (getMode == 0) {
      char result = '0';
      if (zr::zr_Bof() && zr::zr_Eof()) {
        result = '2';
      } else if (zr::zr_Eof() && moveLastAtEof) {
        zr::zr_GoBottom();
        if (zr::zr_Eof()) result = '2';
      }
      add(result);
    } else {
      const int step = getMode == 1 ? 1 : -1;
      bool crack = step > 0 ? firstCrack : lastCrack;
      bool fromEnd = firstCrack || lastCrack;
      while (count < fetchCount) {
        // A skip that leaves the record number unchanged counts as the end. When starting from an
        // end, 0 is used so the first move is never mistaken for a stall.
        const int32_t before = fromEnd ? 0 : zr::zr_RecNo();
        if (crack) step > 0 ? zr::zr_GoTop() : zr::zr_GoBottom();
        else zr::zr_Skip(step);
        crack = fromEnd = false;
        const bool end = step > 0 ? zr::zr_Eof() != 0 : zr::zr_Bof() != 0;
        if (end || zr::zr_RecNo() == before) {
          step > 0 ? zr::zr_GoBottom() : zr::zr_GoTop();
          add(step > 0 ? '2' : '1');
          break;
        }
        add('0');
      }
    }
    // Example: forward, count 3, from record 10 with only 11 and 12 left gives entries '0'(11),
    // '0'(12) and '2', an answer starting "00000003". A count reached without an end adds no end
    // entry.
    return hex(count, 8) + records;
  };
  op["0591"] = [](std::string_view p) {
    if (p.size() < 2 + 2 + 8) throw std::runtime_error("short");
    const bool firstCrack = isY(p.substr(0, 1)), lastCrack = isY(p.substr(1, 1));
    // The mode digit is taken 9 bytes from the end, so the payload's length decides where it sits.
    const int getMode = parseDec(p.substr(p.size() - 9, 1));
    if (firstCrack) zr::zr_GoTop();
    else if (lastCrack) zr::zr_GoBottom();
    else if (getMode == 1) zr::zr_Skip(1);
    else if (getMode == 2) zr::zr_Skip(-1);
    // End of file wins over beginning of file when the engine reports both.
    const char result = zr::zr_Eof() ? '2' : zr::zr_Bof() ? '1' : '0';
    return std::string(1, result) + hex(zr::zr_RecNo(), 8) + recordImage();
  };
}

void TableForwarder::addFieldReads() {
  auto& op = operations_;
  op["0481"] = [](std::string_view p) { return dec(zr::zr_GetBlobLength(cstr(p).c_str())); };
  op["0482"] = [](std::string_view p) { return text(zr::zr_GetByte(cstr(p).c_str())); };
  op["0483"] = [](std::string_view p) { return hex(zr::zr_GetDateJulian(cstr(p).c_str()), 8); };
  op["0484"] = [](std::string_view p) { return text(zr::zr_GetDateString(cstr(p).c_str())); };
  op["0485"] = [](std::string_view p) { return number(zr::zr_GetDouble(cstr(p).c_str())); };
  op["0486"] = [](std::string_view p) { return dec(zr::zr_GetInteger(cstr(p).c_str())); };
  op["0487"] = [](std::string_view p) { return yn(zr::zr_GetLogical(cstr(p).c_str())); };
  op["0488"] = [](std::string_view p) { return dec(zr::zr_GetLong(cstr(p).c_str())); };
  op["0491"] = [](std::string_view p) { return text(zr::zr_GetString(cstr(p).c_str())); };
  op["0492"] = [](std::string_view p) { return text(zr::zr_GetTrimString(cstr(p).c_str())); };
  op["0540"] = [](std::string_view p) { return yn(zr::zr_Empty(cstr(p).c_str())); };
  op["0543"] = [](std::string_view p) { return yn(zr::zr_EvalLogical(cstr(p).c_str())); };
  op["0544"] = [](std::string_view p) { return number(zr::zr_EvalNumeric(cstr(p).c_str())); };
  op["0545"] = [](std::string_view p) { return text(zr::zr_EvalString(cstr(p).c_str())); };
  op["0611"] = [](std::string_view p) { return dec(zr::zr_FieldDecimals(cstr(p).c_str())); };
  op["0612"] = [](std::string_view p) { return text(zr::zr_FieldName(int16_t(parseDec(p)))); };
  op["0613"] = [](std::string_view p) { return dec(zr::zr_FieldNum(cstr(p).c_str())); };
  op["0614"] = [](std::string_view p) { return dec(zr::zr_FieldOffset(cstr(p).c_str())); };
  op["0615"] = [](std::string_view p) { return text(zr::zr_FieldType(cstr(p).c_str())); };
  op["0616"] = [](std::string_view p) { return dec(zr::zr_FieldWidth(cstr(p).c_str())); };
  op["0515"] = [](std::string_view) { return recordImage(); };
  op["0480"] = [](std::string_view p) {
    const std::string field = cstr(p);
    // The length is asked for first and sizes the buffer. The string is then cut to the count
    // zr_GetBlob returns, with a negative count giving an empty result.
    std::string blob(size_t(std::max(zr::zr_GetBlobLength(field.c_str()), 0)), '\0');
    if (!blob.empty()) blob.resize(size_t(std::max(zr::zr_GetBlob(field.c_str(), blob.data()), 0)));
    return blob;
  };
  op["0489"] = [](std::string_view p) {
    if (p.size() < 16) throw std::runtime_error("short");
    // Bytes 8–15 give a number in hex and the field name starts at byte 16. The engine's buffer is
    // copied before it is freed.
    char* memo = zr::zr_GetMemo(cstr(p.substr(16)).c_str(), int16_t(parseHex(p.substr(8, 8))));
    std::string out = text(memo);
    if (memo) zr::zr_MemDealloc(memo);
    return out;
  };
  // The structure: five lines per field (name, type, width, decimals, offset).
  op["0581"] = [](std::string_view) {
    std::string out;
    // Field numbers start at 1. Width, decimals and offset each take 4 hex digits.
    for (int16_t i = 1; i <= zr::zr_FieldCount(); ++i) {
      const std::string name = text(zr::zr_FieldName(i));
      out += name + "\r\n" + text(zr::zr_FieldType(name.c_str())) + "\r\n" +
             hex(zr::zr_FieldWidth(name.c_str()), 4) + "\r\n" + hex(zr::zr_FieldDecimals(name.c_str()), 4) +
             "\r\n" + hex(zr::zr_FieldOffset(name.c_str()), 4) + "\r\n";
    }
    return out;
  };
}

void TableForwarder::addRecordWrites() {
  auto& op = operations_;
  op["0472"] = [](std::string_view) { return hex(zr::zr_Append(), 8); };
  op["0473"] = [](std::string_view) { return hex(zr::zr_AppendBlank(), 8); };
  op["0477"] = [](std::string_view) { zr::zr_Delete(); return std::string(); };
  op["0569"] = [](std::string_view) { zr::zr_Recall(); return std::string(); };
  op["0511"] = [](std::string_view) { zr::zr_Commit(); return std::string(); };
  // The record number for locking is decimal here but hexadecimal for unlocking (0510).
  op["0502"] = [](std::string_view p) { return yn(zr::zr_Rlock(parseDec(p))); };
  op["0510"] = [](std::string_view p) { zr::zr_Unlock(parseHex(p)); return std::string(); };
  op["0547"] = [](std::string_view) { return yn(zr::zr_Flock()); };
  op["0580"] = [](std::string_view p) { return yn(zr::zr_Locked(parseDec(p))); };
  op["0589"] = [](std::string_view) { return dec(zr::zr_LockCount()); };
  op["0499"] = [](std::string_view p) {
    // A record image is written only when its length equals the record size exactly; anything else
    // is dropped with an empty reply.
    if (int32_t(p.size()) == zr::zr_RecSize()) zr::zr_PutRecord(p.data());
    return std::string();
  };
  op["0584"] = [](std::string_view p) {
    if (p.size() < kP10) throw std::runtime_error("short");
    // The first 10 bytes are the blank-padded field name and the rest is the memo text.
    return dec(zr::zr_PutMemo(cstr(trimmed(p.substr(0, kP10))).c_str(), cstr(p.substr(kP10)).c_str()));
  };
  op["0501"] = [](std::string_view p) {
    if (p.size() < kP10 + 4) throw std::runtime_error("short");
    const std::string field = cstr(trimmed(p.substr(0, kP10)));
    // Layout: 10-byte field name, 4 hex digits of type, then the raw value.
    const int16_t type = int16_t(parseHex(p.substr(kP10, 4)));
    std::string value(p.substr(kP10 + 4));
    if (type == 1 && value.size() >= 4) {  // a 16-bit value in a 4-byte field
      int16_t v;
      // The first two value bytes are copied in host byte order; the other two are not passed.
      std::memcpy(&v, value.data(), 2);
      zr::zr_Replace(field.c_str(), type, &v);
    } else {
      // Other types go to the engine as a NUL-terminated string.
      value.push_back('\0');
      zr::zr_Replace(field.c_str(), type, value.data());
    }
    return std::string();
  };
  op["0498"] = [this](std::string_view p) {
    if (p.size() < kP10 + 8) throw std::runtime_error("short");
    const std::string field = cstr(trimmed(p.substr(0, kP10)));
    // Bytes 10–17 are not read; the data starts at byte 18 and is passed with its length, so it
    // may hold NUL bytes.
    const std::string_view data = p.substr(kP10 + 8);
    // The result is kept instead of answered, and 0624 reports it afterwards; a write must come
    // before that request.
    pendingBlobResult_ = zr::zr_PutBlob(field.c_str(), data.data(), int32_t(data.size()));
    return std::string();
  };
  op["0624"] = [this](std::string_view) { return hex(pendingBlobResult_, 8); };
}

void TableForwarder::addOrders() {
  auto& op = operations_;
  op["0507"] = [](std::string_view p) { return dec(zr::zr_SetOrder(int16_t(parseHex(p)))); };
  op["0553"] = [](std::string_view) { return dec(zr::zr_IndexType()); };
  op["0526"] = [](std::string_view) { return dec(zr::zr_IndexOrd()); };
  op["0527"] = [](std::string_view) { return dec(zr::zr_TagCount()); };
  op["0518"] = [](std::string_view p) { return text(zr::zr_TagName(int16_t(parseHex(p)))); };
  op["0525"] = [](std::string_view p) { return text(zr::zr_IndexName(int16_t(parseDec(p)))); };
  op["0517"] = [](std::string_view p) { return dec(zr::zr_TagArea(cstr(p).c_str())); };
  op["0554"] = [](std::string_view) { return text(zr::zr_IndexKey()); };
  op["0552"] = [](std::string_view) { return text(zr::zr_IndexCondition()); };
  op["0579"] = [](std::string_view) { return text(zr::zr_KeyData()); };
  op["0567"] = [](std::string_view p) {
    if (p.size() < 8 + 2 * kP255) throw std::runtime_error("short");
    // Two 4-digit hex lengths are followed by two 255-byte blocks. Each length is capped at 255,
    // so "0003" takes the first 3 bytes of the low block.
    const size_t lowLength = size_t(parseHex(p.substr(0, 4))), highLength = size_t(parseHex(p.substr(4, 4)));
    const std::string low = cstr(p.substr(8, std::min(lowLength, kP255)));
    const std::string high = cstr(p.substr(8 + kP255, std::min(highLength, kP255)));
    return yn(zr::zr_SetScope(low.c_str(), high.c_str()));
  };
}

void TableForwarder::addSettings() {
  auto& op = operations_;
  // Flags go to the engine as -1 for 'Y' and 0 for anything else.
  op["0505"] = [](std::string_view p) { zr::zr_SetSoftSeek(isY(p) ? -1 : 0); return std::string(); };
  op["0506"] = [](std::string_view p) { zr::zr_SetExact(isY(p) ? -1 : 0); return std::string(); };
  op["0508"] = [](std::string_view p) { zr::zr_SetDeleted(isY(p) ? -1 : 0); return std::string(); };
  op["0556"] = [](std::string_view p) { zr::zr_SetCentury(isY(p) ? -1 : 0); return std::string(); };
  op["0557"] = [](std::string_view p) { zr::zr_SetDateFormat(int16_t(parseHex(p))); return std::string(); };
  op["0576"] = [](std::string_view p) { zr::zr_SetTurboRead(isY(p) ? -1 : 0); return std::string(); };
  op["0593"] = [](std::string_view p) { return dec(zr::zr_SetEpoch(int16_t(parseHex(p)))); };
  op["0594"] = [](std::string_view p) { return hex(zr::zr_SetMemoBlockSize(int16_t(parseDec(p))), 4); };
  // An engine property: the item, then its value as a flag, a digit or
  // eight hexadecimal digits, by item.
  op["0563"] = [](std::string_view p) {
    if (p.size() < 8) throw std::runtime_error("short");
    // The item comes as 8 hex digits and only the low 16 bits are kept.
    const uint16_t item = uint16_t(parseHex(p.substr(0, 8)));
    const std::string_view value = p.substr(8);
    intptr_t data = 0;
    // The value is an 8-digit hex number, "Y" or "1" for 1, and anything else is 0. The engine
    // receives it as a pointer-sized value.
    if (value.size() == 8) data = parseHex(value);
    else if (value == "Y" || value == "1") data = 1;
    return hex(zr::zr_SysProp(int16_t(item), reinterpret_cast<void*>(data)), 8);
  };
  op["0512"] = [](std::string_view p) { return dec(zr::zr_CommitLevel(int16_t(parseDec(p)))); };
  op["0566"] = [](std::string_view p) -> std::optional<std::string> {
    zr::zr_SetPassword(cstr(p).c_str());
    return std::nullopt;
  };
  op["0577"] = [](std::string_view p) -> std::optional<std::string> {
    zr::zr_SetLockTimeout(int16_t(parseDec(p)));
    return std::nullopt;
  };
  op["0587"] = [](std::string_view p) -> std::optional<std::string> {
    zr::zr_SetTranslate(isY(p) ? -1 : 0);
    return std::nullopt;
  };
  op["0585"] = [](std::string_view p) -> std::optional<std::string> {
    // A payload shorter than 9 bytes changes nothing and still gets no reply.
    if (p.size() >= 9) zr::zr_SetQueryBit(parseHex(p.substr(0, 8)), isY(p.substr(8, 1)) ? -1 : 0);
    return std::nullopt;
  };
}

void TableForwarder::addTableOpening() {
  auto& op = operations_;
  // Table opening in one answer: area, counts, record size, encryption,
  // index condition, order and the index definitions.
  op["0469"] = [this](std::string_view p) {
    // Layout: database 0–254, file 255–509, open mode digit at 510, table type digit at 511, index
    // name 768–1022, four 4-digit hex settings at 1023–1034, flags at 1035–1040, and a decimal
    // number from 1041 on.
    if (p.size() < 1042) throw std::runtime_error("short");
    const std::filesystem::path path = tablePath(p.substr(0, kP255), p.substr(kP255, kP255));
    const int16_t openMode = int16_t(parseDec(p.substr(510, 1)));
    const int16_t tableType = int16_t(parseDec(p.substr(511, 1)));
    const std::string indexName(trimmed(p.substr(768, kP255)));
    // The date, memo and seek settings are applied only when the flag at 1040 is 'Y'; translation
    // is set on every open.
    if (isY(p.substr(1040, 1))) {
      zr::zr_SetEpoch(int16_t(parseHex(p.substr(1023, 4))));
      zr::zr_SetDateFormat(int16_t(parseHex(p.substr(1027, 4))));
      zr::zr_SetMemoBlockSize(int16_t(parseHex(p.substr(1031, 4))));
      zr::zr_SetDeleted(isY(p.substr(1035, 1)) ? -1 : 0);
      zr::zr_SetCentury(isY(p.substr(1036, 1)) ? -1 : 0);
      zr::zr_SetSoftSeek(isY(p.substr(1037, 1)) ? -1 : 0);
      zr::zr_SetExact(isY(p.substr(1038, 1)) ? -1 : 0);
    }
    zr::zr_SetTranslate(isY(p.substr(1039, 1)) ? -1 : 0);
    const int16_t area = zr::zr_UseEx(path.c_str(), nullptr, openMode, tableType,
                                      int16_t(parseDec(p.substr(1041))));
    std::string answer;
    if (area < 1) {
      const std::string error = "Cannot open table";
      // A failed open answers in the same layout with zeros, 'N' and a blank condition, then 1 in
      // the last slot followed by the error text.
      return hex(0, 4) + hex(0, 8) + hex(0, 8) + hex(0, 8) + "N" + std::string(kP255, ' ') + hex(0, 4) +
             hex(0, 4) + hex(0, 8) + hex(1, 8) + error;
    }
    if (!indexName.empty()) zr::zr_SetOrder(zr::zr_TagArea(indexName.c_str()));
    std::string defs;
    // A negative tag count is treated as none, and the engine is asked for tag details only when
    // there are tags.
    const int16_t tags = zr::zr_TagCount();
    std::vector<ZR_TAGINFO> info(size_t(std::max<int16_t>(tags, 0)));
    ZR_TAGSINFO all{int32_t(info.size()), info.data()};
    if (!info.empty()) zr::zr_TagInfo(&all);
    auto field = [](const char* t) {
      std::string s = text(t).substr(0, kP255);
      s.resize(kP255, ' ');
      return s;
    };
    for (const ZR_TAGINFO& t : info) {
      defs += field(t.name) + field(t.keyExpression) + field(t.name) + field(t.keyExpression);
      // Each definition is name, key, name, key, each cut or padded to 255, then six flag digits
      // with unique and descending in the second and third place: 1026 bytes per tag.
      defs += std::string("0") + (t.unique ? "1" : "0") + (t.descending ? "1" : "0") + "0" + "1" + "0";
    }
    std::string condition = text(zr::zr_IndexCondition()).substr(0, kP255);
    condition.resize(kP255, ' ');
    // Success ends with the definitions' byte length, the definitions, and 8 zero hex digits where
    // the failure answer puts 1.
    return hex(area, 4) + hex(zr::zr_RecCount(), 8) + hex(zr::zr_FieldCount(), 8) + hex(zr::zr_RecSize(), 8) +
           yn(zr::zr_IsEncrypted(0)) + condition + hex(zr::zr_IndexOrd(), 4) + hex(int64_t(info.size()), 4) +
           hex(int64_t(defs.size()), 8) + defs + hex(0, 8);
  };
  auto plainOpen = [this](std::string_view p, bool withMode) {
    if (p.size() < 2 * kP255 + 2) throw std::runtime_error("short");
    const std::filesystem::path path = tablePath(p.substr(0, kP255), p.substr(kP255, kP255));
    const int16_t area = zr::zr_UseEx(path.c_str(), nullptr, int16_t(parseDec(p.substr(510, 1))),
                                      int16_t(parseDec(p.substr(511, 1))),
                                      int16_t(withMode && p.size() > 512 ? parseDec(p.substr(512)) : 1));
    // A negative area from the engine is answered as 0.
    return hex(std::max<int16_t>(area, 0), 4);
  };
  op["0467"] = [plainOpen](std::string_view p) { return plainOpen(p, true); };
  op["0468"] = [plainOpen](std::string_view p) { return plainOpen(p, false); };
}

void TableForwarder::addFiles() {
  auto& op = operations_;
  op["0036"] = [this](std::string_view p) {
    if (p.size() < kP255) throw std::runtime_error("short");
    // The file name is everything after the first 255 bytes. A file that cannot be opened yields
    // an empty answer.
    std::ifstream in(tablePath(p.substr(0, kP255), p.substr(kP255)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  op["0037"] = [this](std::string_view p) {
    if (p.size() < 2 * kP255) throw std::runtime_error("short");
    // An existing file is truncated, and everything after the two 255-byte name blocks becomes its
    // content.
    std::ofstream out(tablePath(p.substr(0, kP255), p.substr(kP255, kP255)), std::ios::binary | std::ios::trunc);
    out.write(p.data() + 2 * kP255, std::streamsize(p.size() - 2 * kP255));
    return std::string();
  };
  op["0054"] = [this](std::string_view p) {
    if (p.size() < 2 * kP255) throw std::runtime_error("short");
    return yn(std::filesystem::is_regular_file(tablePath(p.substr(0, kP255), p.substr(kP255, kP255))));
  };
  op["0038"] = [this](std::string_view p) {
    if (p.size() < 2 * kP255) throw std::runtime_error("short");
    // file_size throws for a missing file, which handle() answers with an empty reply.
    return hex(int64_t(std::filesystem::file_size(tablePath(p.substr(0, kP255), p.substr(kP255, kP255)))), 8);
  };
  op["0039"] = [this](std::string_view) {
    std::string names;
    // The names come out in the map's iteration order, each followed by CRLF.
    for (const auto& [name, folder] : settings_.databases) names += name + "\r\n";
    return names;
  };
  op["0040"] = [this](std::string_view p) {
    const auto found = settings_.databases.find(upper(trimmed(p)));
    if (found == settings_.databases.end()) return std::string();
    std::vector<std::string> names;
    // The extension is compared after uppercasing, so ".dbf" matches too. A missing folder makes
    // the iterator throw, which ends in an empty reply.
    for (const auto& entry : std::filesystem::directory_iterator(found->second))
      if (upper(entry.path().extension().string()) == ".DBF") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& n : names) list += n + "\r\n";
    return list;
  };
}

}  // namespace standin
