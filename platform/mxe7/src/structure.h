// The structure of an open table as the engine keeps it (names, type letters,
// widths, decimals and offsets, read from the table's header once at open),
// and the resolution of field designators.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine.h"

namespace mxe7 {

// Reads the structure of the table open in `host` from its file header.
// Reports 700 (with the file name) when the header does not hold the fields
// the driver counts; returns false then.
bool loadStructure(HostArea& host);

// The table's full file name as the driver holds it.
std::string tableFileName(HostArea& host);

// 1-based number of the field `name` (a name, case-insensitive, or its number
// as decimal text) in `host`; 0 when there is none. Reports nothing.
int fieldNumber(const HostArea& host, std::string_view name);

// A field designator resolved: "ALIAS->NAME" names another area.
struct FieldRef {
  HostArea* host = nullptr;
  int16_t area = 0;
  uint16_t number = 0;
  const FieldInfo* info = nullptr;
};

// More fields than any record can hold.
inline constexpr int kMaxFieldNumber = 32768;

// resolveField the full way: an alias, a name or a number.
FieldRef resolveDesignator(const char* designator);

// Resolves `designator` on the current area (or the alias it names).
// Reports 3200 without an open area and 1500 with the name when the field is
// not found; `host` is null then.
// Inline: programs that put a field of every record they change name it by
// its number. Digits alone name no alias and no field name, and the current
// area's field of that number is taken without either search; anything
// else, and every designator that does not resolve, goes the full way, which
// reports it.
inline FieldRef resolveField(const char* designator) {
  if (designator != nullptr && designator[0] >= '0' && designator[0] <= '9') {
    const char* p = designator;
    int number = 0;
    while (*p >= '0' && *p <= '9' && number <= kMaxFieldNumber) number = number * 10 + (*p++ - '0');
    Engine& e = engine();
    HostArea* host = *p == '\0' ? e.openArea(e.current()) : nullptr;
    if (host != nullptr && !host->defining && number >= 1 && number <= static_cast<int>(host->fields.size()))
      return FieldRef{host, e.current(), static_cast<uint16_t>(number), &host->fields[number - 1]};
  }
  return resolveDesignator(designator);
}

// Runs `body(ref, driverTable)` on the area the designator names, with that
// area current for the driver's callbacks; `neutral` when the field cannot
// be resolved.
template <class R, class F>
R onField(const char* designator, R neutral, F&& body) {
  FieldRef ref = resolveField(designator);
  if (ref.host == nullptr) return neutral;
  AreaScope scope(ref.area);
  return body(ref, *ref.host->driver->table);
}

// Copies the current record image into host.record through the driver.
bool readRecordImage(HostArea& host);

// The text the driver reads out of the field of the current record (at most
// 1023 bytes): for a field whose bytes are no text, the value they hold.
std::string driverFieldText(const FieldRef& ref);

}  // namespace mxe7
