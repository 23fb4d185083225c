#include "widgets/windows_line_metrics.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "os/endian.h"

namespace surva {
namespace {

// Offsets in the sfnt tables this reads and writes.
constexpr uint32_t kTableCountAt = 4, kTableRecordsAt = 12, kTableRecordSize = 16;
constexpr uint32_t kHeadUnitsPerEmAt = 18, kHeadSize = 54;
constexpr uint32_t kOs2SelectionAt = 62, kOs2WinAscentAt = 74, kOs2WinDescentAt = 76, kOs2Size = 78;
constexpr uint16_t kUseTypoMetrics = 1u << 7;
constexpr uint32_t kStrikeCountAt = 4, kStrikesAt = 8, kStrikeSize = 48;
constexpr uint32_t kStrikeAscenderAt = 16, kStrikeDescenderAt = 17, kStrikePpemYAt = 45;

struct Table {
  uint8_t* data;
  uint32_t length;
};

// The table `tag`, when its record and its bytes lie inside the face and it
// is at least `minimum` bytes long.
std::optional<Table> findTable(QByteArray& face, const char* tag, uint32_t minimum) {
  const auto size = uint64_t(face.size());
  auto* bytes = reinterpret_cast<uint8_t*>(face.data());
  if (size < kTableRecordsAt) return std::nullopt;
  const uint16_t count = os::load_be16(bytes + kTableCountAt);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t record = kTableRecordsAt + uint64_t(i) * kTableRecordSize;
    if (record + kTableRecordSize > size) return std::nullopt;
    if (QByteArrayView(bytes + record, 4) != QByteArrayView(tag, 4)) continue;
    const uint32_t offset = os::load_be32(bytes + record + 8);
    const uint32_t length = os::load_be32(bytes + record + 12);
    if (length < minimum || uint64_t(offset) + length > size) return std::nullopt;
    return Table{bytes + offset, length};
  }
  return std::nullopt;
}

// A metric of `units` at `ppem` pixels, rounded as Windows rounds it (the
// forms' sizes are made for these lines), kept inside the strike's signed
// byte.
int8_t pixels(uint16_t units, uint8_t ppem, uint16_t unitsPerEm) {
  return int8_t(std::lround(std::min(127.0, double(units) * ppem / unitsPerEm)));
}

}  // namespace

QByteArray withWindowsLineMetrics(QByteArray face) {
  std::optional<Table> head = findTable(face, "head", kHeadSize);
  std::optional<Table> os2 = findTable(face, "OS/2", kOs2Size);
  if (!head || !os2) return face;
  const uint16_t unitsPerEm = os::load_be16(head->data + kHeadUnitsPerEmAt);
  if (unitsPerEm == 0) return face;
  const uint16_t winAscent = os::load_be16(os2->data + kOs2WinAscentAt);
  const uint16_t winDescent = os::load_be16(os2->data + kOs2WinDescentAt);
  os::store_be16(os2->data + kOs2SelectionAt,
                 uint16_t(os::load_be16(os2->data + kOs2SelectionAt) & ~kUseTypoMetrics));
  if (std::optional<Table> strikes = findTable(face, "EBLC", kStrikesAt)) {
    const uint32_t count = os::load_be32(strikes->data + kStrikeCountAt);
    for (uint64_t i = 0; i < count && kStrikesAt + (i + 1) * kStrikeSize <= strikes->length; ++i) {
      uint8_t* strike = strikes->data + kStrikesAt + i * kStrikeSize;
      const uint8_t ppem = strike[kStrikePpemYAt];
      strike[kStrikeAscenderAt] = uint8_t(pixels(winAscent, ppem, unitsPerEm));
      strike[kStrikeDescenderAt] = uint8_t(-pixels(winDescent, ppem, unitsPerEm));
    }
  }
  return face;
}

}  // namespace surva
