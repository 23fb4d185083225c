/*
 * Reads a table's field layout from the driver once into the host area and answers the exported
 * field queries from that copy. The layout covers type letters, widths, decimals, full and short
 * names and running offsets. A field designator goes through fieldNumber: first as a position,
 * then as the exact name, then as the name in any case, then as the short name. The header query
 * skips the driver and reads the table file's leading bytes itself, using the file name the driver
 * reports. loadStructure clears and rebuilds fields, fieldNumbers, recordLength and record
 * together, so they always describe the same table.
 */
#include "structure.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "errors.h"
#include "os/code_page.h"
#include "os/endian.h"

namespace mxe7 {
namespace {

// The fixed part of the header, read first. Its bytes 8 and 9 give the header's full length, and a
// length below this size is treated as a broken file.
constexpr size_t kHeaderPrefix = 32;
// Up to this many fields, a plain byte compare over the list is tried before the map of exact
// names.
constexpr size_t kFieldsComparedInTurn = 16;

// Names of different lengths are unequal at once, without the code-page compare.
bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && os::equalsIgnoringCase(a, b, os::CodePage::Ansi);
}

// Reads the first `length` bytes of the file, each pread at offset `done`, whatever the
// descriptor's position. Short reads are looped over; a read error, or end of file before `length`
// bytes, gives false.
bool readAll(int fd, uint8_t* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, buffer + done, length - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string tableFileName(HostArea& host) {
  // Info code 1 writes the name into this zeroed buffer. Forcing its last byte to zero cuts a name
  // that fills all 4096 bytes at 4095 instead of reading past the end.
  std::vector<char> name(4096, '\0');
  VALUE value{};
  value.data.ptr = name.data();
  host.driver->table->dbfInfo(host.area, 1, &value);
  name.back() = '\0';
  return name.data();
}

bool loadStructure(HostArea& host) {
  const DRIVERFUNCTABLE& driver = *host.driver->table;
  uint16_t count = 0;
  driver.dbfFieldCount(host.area, &count);

  host.fields.clear();
  host.fieldNumbers.clear();
  host.fields.reserve(count);
  // Image byte 0 is the deletion mark, so the first field starts at 1. For fields C 6 and N 5, the
  // offsets are 1 and 7 and recordLength is 12.
  uint32_t offset = 1;
  char name[512];
  for (uint16_t i = 0; i < count; ++i) {
    // Naming a field hands over its descriptor as the table's header holds it.
    std::memset(name, 0, sizeof name);
    // Cleared so that a descriptor left over from the previous field is never taken for this one.
    host.area->lastNamedField = nullptr;
    const bool named = driver.dbfFieldName(host.area, static_cast<uint16_t>(i + 1), name) != 0;
    const auto* descriptor = static_cast<const uint8_t*>(host.area->lastNamedField);
    if (!named || descriptor == nullptr) {
      reportError(700, tableFileName(host));
      return false;
    }
    FieldInfo field;
    // A 'C' field's width is a little-endian 16-bit value at bytes 16 and 17, so it can exceed
    // 255. Other types take bytes 16 and 17 as width and decimals.
    field.type = static_cast<char>(descriptor[11]);
    if (field.type == 'C') {
      field.width = os::load_le16(descriptor + 16);
    } else {
      field.width = descriptor[16];
      field.decimals = descriptor[17];
    }
    // The short name is the descriptor's first bytes, up to its first zero byte or 11 bytes.
    const size_t shortLength = strnlen(reinterpret_cast<const char*>(descriptor), 11);
    field.shortName = upperCase(std::string_view(reinterpret_cast<const char*>(descriptor), shortLength));
    // Terminated here in case the driver filled all 512 bytes.
    name[sizeof name - 1] = '\0';
    field.name = upperCase(name);
    field.offset = static_cast<uint16_t>(offset);
    offset += field.width;
    // emplace keeps the first number when two fields share a name, matching the first hit of the
    // linear searches.
    host.fieldNumbers.emplace(field.name, static_cast<int>(i + 1));
    host.fields.push_back(std::move(field));
  }
  host.recordLength = static_cast<uint16_t>(offset);
  host.record.assign(offset, ' ');
  return true;
}

// Trailing spaces are trimmed first. Digit-led text is a position: "3" gives 3 when the table has
// at least 3 fields, and "3A" or "0" gives 0. The cap check runs before each multiply, so a long
// run of digits ends as 0 instead of overflowing.
int fieldNumber(const HostArea& host, std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) return 0;
  if (name[0] >= '0' && name[0] <= '9') {
    // Field names begin with a letter: a number names the field by position.
    int number = 0;
    for (char c : name) {
      if (c < '0' || c > '9' || number > kMaxFieldNumber) return 0;
      number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= static_cast<int>(host.fields.size()) ? number : 0;
  }
  // Callers mostly pass the name as the table has it; try that first. A
  // few names compare faster than they hash.
  if (host.fields.size() > kFieldsComparedInTurn) {
    // The map holds names exactly as loaded (upper case), so a miss here still goes on to the
    // case-insensitive pass below.
    if (const auto found = host.fieldNumbers.find(name); found != host.fieldNumbers.end()) return found->second;
  } else {
    for (size_t i = 0; i < host.fields.size(); ++i) {
      const std::string& field = host.fields[i].name;
      if (field.size() == name.size() && std::memcmp(field.data(), name.data(), name.size()) == 0) {
        return static_cast<int>(i + 1);
      }
    }
  }
  for (size_t i = 0; i < host.fields.size(); ++i) {
    if (equalNoCase(host.fields[i].name, name)) return static_cast<int>(i + 1);
  }
  // A field with a long name answers to its short name too, as in expressions.
  for (size_t i = 0; i < host.fields.size(); ++i) {
    if (equalNoCase(host.fields[i].shortName, name)) return static_cast<int>(i + 1);
  }
  return 0;
}

// The text before "->" picks the area by alias, and the rest is resolved there. An unknown alias
// reports 6300 with the whole designator. A failure leaves `ref.host` null for onField to test.
FieldRef resolveDesignator(const char* designator) {
  Engine& e = engine();
  FieldRef ref;
  std::string_view text = designator != nullptr ? designator : "";
  int16_t areaNumber = e.current();
  auto arrow = text.find("->");
  if (arrow != std::string_view::npos) {
    areaNumber = e.areaOfAlias(text.substr(0, arrow));
    text = text.substr(arrow + 2);
    if (areaNumber == 0) {
      reportError(6300, designator);
      return ref;
    }
  }
  HostArea* host = e.openArea(areaNumber);
  // An area still being defined has no table and no fields yet.
  if (host == nullptr || host->defining) {
    reportError(3200);
    return ref;
  }
  int number = fieldNumber(*host, text);
  if (number == 0) {
    reportError(1500, text);
    return ref;
  }
  ref.host = host;
  ref.area = areaNumber;
  ref.number = static_cast<uint16_t>(number);
  // Points into host->fields, valid until loadStructure rebuilds that list.
  ref.info = &host->fields[number - 1];
  return ref;
}

bool readRecordImage(HostArea& host) {
  // Grown only when short; the image is never shrunk here.
  if (host.record.size() < host.recordLength) host.record.assign(host.recordLength, ' ');
  VALUE value{};
  value.data.ptr = host.record.data();
  // Field number 0 asks the driver for the whole record image into host.record.
  return host.driver->table->dbfGetValue(host.area, 0, &value, 0) != 0;
}

std::string driverFieldText(const FieldRef& ref) {
  // The text is cut to 1023 bytes by forcing the buffer's last byte to zero, whatever the driver
  // writes.
  char text[1024] = {};
  VALUE value{};
  value.type = MXE_VT_STRING;
  value.data.ptr = text;
  ref.host->driver->table->dbfGetValue(ref.host->area, ref.number, &value, 0);
  text[sizeof text - 1] = '\0';
  return text;
}

}  // namespace mxe7

using namespace mxe7;

namespace {

// The field `designator` names in the current area, without any report
// beyond the resolution's own.
const FieldInfo* fieldOf(const char* designator) { return resolveField(designator).info; }

}  // namespace

MXE7_EXPORT int16_t zr_FieldCount(void) {
  return entry<int16_t>("zr_FieldCount", 0, [] {
    HostArea* host = engine().currentArea();
    return host == nullptr ? int16_t{0} : static_cast<int16_t>(host->fields.size());
  });
}

MXE7_EXPORT const char* zr_FieldName(int16_t number) {
  return entry<const char*>("zr_FieldName", "", [&]() -> const char* {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return "";
    // Positions outside 1..count report 1500 with the number as text, as an unknown field does.
    if (number < 1 || number > static_cast<int>(host->fields.size())) {
      reportError(1500, std::to_string(number));
      return "";
    }
    return engine().keepText(host->fields[number - 1].name);
  });
}

MXE7_EXPORT int16_t zr_FieldNum(const char* field) {
  return entry<int16_t>("zr_FieldNum", 0, [&] {
    HostArea* host = engine().currentArea();
    // A name that matches nothing gives 0 with no report.
    if (host == nullptr || field == nullptr) return int16_t{0};
    return static_cast<int16_t>(fieldNumber(*host, field));
  });
}

MXE7_EXPORT const char* zr_FieldType(const char* field) {
  return entry<const char*>("zr_FieldType", "", [&]() -> const char* {
    const FieldInfo* info = fieldOf(field);
    return info == nullptr ? "" : engine().keepText(std::string(1, info->type));
  });
}

MXE7_EXPORT int16_t zr_FieldWidth(const char* field) {
  return entry<int16_t>("zr_FieldWidth", 0, [&] {
    const FieldInfo* info = fieldOf(field);
    return info == nullptr ? int16_t{0} : static_cast<int16_t>(info->width);
  });
}

MXE7_EXPORT int16_t zr_FieldDecimals(const char* field) {
  return entry<int16_t>("zr_FieldDecimals", 0, [&] {
    const FieldInfo* info = fieldOf(field);
    return info == nullptr ? int16_t{0} : static_cast<int16_t>(info->decimals);
  });
}

MXE7_EXPORT int16_t zr_FieldOffset(const char* field) {
  return entry<int16_t>("zr_FieldOffset", 0, [&] {
    const FieldInfo* info = fieldOf(field);
    // 1-based, as callers take it: the first field, behind the deletion
    // mark at image byte 0, is at 2.
    return info == nullptr ? int16_t{0} : static_cast<int16_t>(info->offset + 1);
  });
}

MXE7_EXPORT int32_t zr_RecSize(void) {
  return entry<int32_t>("zr_RecSize", 0, [] {
    HostArea* host = engine().currentArea();
    // The length includes the deletion mark byte.
    return host == nullptr ? int32_t{0} : int32_t{host->recordLength};
  });
}

MXE7_EXPORT int32_t zr_DBFHeader(void* buffer, int32_t size) {
  return entry<int32_t>("zr_DBFHeader", 0, [&]() -> int32_t {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return 0;
    // A negative size is refused with 3050 before the file is touched. A zero size still returns
    // the header length and copies nothing.
    if (buffer == nullptr || size < 0) {
      reportError(3050);
      return 0;
    }
    std::string fileName = tableFileName(*host);
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      reportError(1800, fileName);
      return 0;
    }
    uint8_t prefix[kHeaderPrefix];
    bool ok = readAll(fd, prefix, sizeof prefix);
    // For a header of 65 bytes and a `size` of 8, only 8 bytes are copied but 65 is returned, so
    // the caller learns the buffer was too small.
    size_t headerLength = ok ? os::load_le16(prefix + 8) : 0;
    size_t wanted = std::min(headerLength, static_cast<size_t>(size));
    // Each readAll starts at offset 0, so the caller's buffer gets the header from its first byte,
    // prefix included. A length outside 32..32767 reports 700 as an unreadable header.
    ok = ok && headerLength >= kHeaderPrefix && headerLength < 32768 &&
         readAll(fd, static_cast<uint8_t*>(buffer), wanted);
    ::close(fd);
    if (!ok) {
      reportError(700, fileName);
      return 0;
    }
    return static_cast<int32_t>(headerLength);
  });
}
