// Fields of type "V": a value whose kind is chosen when it is written (date,
// integer, logical, number, text), short fields by their length, longer ones
// by a kind tag in their last two bytes; a long text spills into the memo file.
//
// Layout of a field of L bytes (integers little-endian):
//   L = 3   packed date;  L = 4 (and 5)  32-bit integer;
//   L >= 6  data area of L - 6 bytes, 4-byte extension area (a memo block),
//           16-bit kind tag in the last 2 bytes: 0..64000 a text of that
//           length, else one of the kinds below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

inline constexpr uint16_t kVfldMaxText = 64000;
inline constexpr uint16_t kVfldDate = 64001;
inline constexpr uint16_t kVfldInteger = 64002;
inline constexpr uint16_t kVfldLogical = 64003;
inline constexpr uint16_t kVfldNumber = 64004;

// The field value entry points' work for a "V" field (`field` from 0).
// vfldGet returns 1; it reads the field of the current record buffer into a
// value of the requested type (a type query fills in the type instead); a
// value beyond the integer type asked is reported (6200) and reads as 0.
// vfldPut returns 1 when the value is stored and the record marked changed,
// 0 after a report: a type the field cannot hold (2800), an integer beyond
// its 4 bytes or a day beyond the years 0 to 9999 (6200), a text beyond 64000
// characters (3700), a memo write that failed (3900) or a table kind without
// memo files (8150). A refused value leaves the field as it was.
uint16_t vfldGet(WORKAREA* area, TableArea& table, uint16_t field, VALUE* value, int emptyTest);
uint16_t vfldPut(WORKAREA* area, TableArea& table, uint16_t field, VALUE* value);

// The field's kind in the current record buffer: kVfldDate for 3 bytes,
// kVfldInteger for 4 and 5, else the tag. A field of 6 bytes or more whose
// tag and extension area are blank gets the tag of an empty text first; a
// blank 5-byte field is zero-filled.
uint16_t vfldKind(TableArea& table, uint16_t field);

// The whole text of a V field of a text kind (up to 64000 characters, the
// part in the memo file included), for copies that must not cut it as the
// host's reads do; nothing for the other kinds.
std::optional<std::string> vfldWholeText(WORKAREA* area, TableArea& table, uint16_t field);

// Stores the memo parts of the current record's V fields (spilled texts,
// numbers kept in the memo file) again, scrambled when `scrambled` is set,
// plain otherwise, and points the fields at the new copies. They are read as
// the record's mark and the area's key say they are stored now. For
// converting a table to or from its key; false after a report.
bool vfldRewriteMemos(WORKAREA* area, TableArea& table, bool scrambled);

// Packs a date into 3 bytes (year * 512 + month * 32 + day, most significant
// byte first) and back.
void vfldPackDate(uint8_t* target, int year, int month, int day);
void vfldUnpackDate(const uint8_t* source, int& year, int& month, int& day);

}  // namespace mxe::driver
