#include "files/file_version.h"

#include <fstream>
#include <string_view>
#include <vector>

#include "os/endian.h"

namespace surva {
namespace {

constexpr uint32_t kSignature = 0xFEEF04BD;
constexpr uint32_t kStructureVersion = 0x00010000;
constexpr size_t kFixedInfoSize = 52;
// Offsets inside VS_FIXEDFILEINFO.
constexpr size_t kStructureVersionAt = 4, kFileVersionMsAt = 8, kFileVersionLsAt = 12, kFlagsMaskAt = 24,
                 kFlagsAt = 28;

struct Flag {
  uint32_t bit;
  const char* text;
};
constexpr Flag kFlags[] = {{0x01, " debug"}, {0x02, " beta"}, {0x08, " private"}, {0x20, " special"}};

std::optional<FileVersionInfo> fixedInfoAt(const uint8_t* p) {
  if (os::load_le32(p) != kSignature || os::load_le32(p + kStructureVersionAt) != kStructureVersion) {
    return std::nullopt;
  }
  FileVersionInfo info;
  uint32_t ms = os::load_le32(p + kFileVersionMsAt), ls = os::load_le32(p + kFileVersionLsAt);
  info.parts = {uint16_t(ms >> 16), uint16_t(ms), uint16_t(ls >> 16), uint16_t(ls)};
  info.flags = os::load_le32(p + kFlagsAt) & os::load_le32(p + kFlagsMaskAt);
  return info;
}

}  // namespace

std::string FileVersionInfo::text() const {
  std::string out = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
                    std::to_string(parts[3]);
  for (const Flag& flag : kFlags) {
    if (flags & flag.bit) out += flag.text;
  }
  return out;
}

std::optional<FileVersionInfo> readFileVersion(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[2] = {};
  if (!in.read(magic, 2) || std::string_view(magic, 2) != "MZ") return std::nullopt;
  // The resource's structures are aligned to four bytes; the file is read in
  // pieces that overlap by one structure, so any size is read in bounded memory.
  constexpr size_t kPiece = size_t(1) << 20;
  std::vector<uint8_t> buffer(kPiece + kFixedInfoSize);
  in.seekg(0);
  size_t kept = 0;
  while (in) {
    in.read(reinterpret_cast<char*>(buffer.data() + kept), std::streamsize(kPiece));
    size_t available = kept + size_t(in.gcount());
    for (size_t at = 0; at + kFixedInfoSize <= available; at += 4) {
      if (std::optional<FileVersionInfo> info = fixedInfoAt(buffer.data() + at)) return info;
    }
    // Keep the unscanned tail (a multiple of four from here) for the next piece.
    size_t scanned = available >= kFixedInfoSize ? (available - kFixedInfoSize + 4) & ~size_t(3) : 0;
    kept = available - scanned;
    std::copy(buffer.begin() + long(scanned), buffer.begin() + long(available), buffer.begin());
  }
  return std::nullopt;
}

}  // namespace surva
