/*
 * Translates a local absolute path into the server's name for it by scanning mountinfo lines. It
 * picks the deepest mount point that contains the path, then rewrites that mount's source as
 * //server/share when its type is listed as network. unescapeMountField decodes the octal escapes
 * in the fields, isInside tests containment on separator boundaries, and serverName puts NFS
 * sources into the same form as CIFS ones.
 */
#include "files/network_path.h"

#include <sstream>
#include <vector>

namespace surva {
namespace {

// Only these type names count as network mounts; any other type, including fuse ones, yields no
// name.
constexpr std::string_view kNetworkTypes[] = {"cifs", "smb3", "smbfs", "nfs", "nfs4"};

// Mount points escape blanks, tabs, line breaks and backslashes as \ooo.
std::string unescapeMountField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The escape needs three more characters, so a backslash near the end is copied as it is.
    if (field[i] == '\\' && i + 3 < field.size()) {
      std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        // Octal digits, for example \040 gives 0*64+4*8+0 = 32, a blank.
        out += char((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool isInside(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") return true;
  // The boundary check keeps /mnt/shared from counting as inside /mnt/share.
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// //server/share of a CIFS source as it is; server:/export of NFS as //server/export.
std::string serverName(const std::string& source) {
  // "srv:/exp" becomes "//srv/exp"; a source that already starts with // is returned unchanged.
  size_t colon = source.find(":/");
  if (!source.starts_with("//") && colon != std::string::npos) {
    return "//" + source.substr(0, colon) + source.substr(colon + 1);
  }
  return source;
}

}  // namespace

std::optional<std::string> networkNameOf(const std::string& path, std::string_view mountinfo) {
  if (!path.starts_with('/')) return std::nullopt;
  std::string bestMount, bestSource;
  bool bestIsNetwork = false;
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // Optional fields end at the "-" field; the file system type and the source follow it, while
    // the mount point is always field 4.
    size_t dash = 0;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields.size() < 5 || dash + 2 >= fields.size()) continue;
    std::string mountPoint = unescapeMountField(fields[4]);
    // The longest mount point wins; a later mount over the same point hides the earlier.
    if (!isInside(path, mountPoint) || mountPoint.size() < bestMount.size()) continue;
    bestMount = mountPoint;
    bestSource = unescapeMountField(fields[dash + 2]);
    bestIsNetwork = false;
    // The type is re-tested for each new best mount, so a local mount over a network one clears
    // the result.
    for (std::string_view type : kNetworkTypes) bestIsNetwork = bestIsNetwork || fields[dash + 1] == type;
  }
  if (!bestIsNetwork) return std::nullopt;
  // For the root mount the whole path is kept, because cutting "/" would drop its leading
  // separator.
  std::string rest = bestMount == "/" ? path : path.substr(bestMount.size());
  std::string server = serverName(bestSource);
  while (server.size() > 2 && server.back() == '/') server.pop_back();
  // "//srv/data/" plus "/a" becomes "//srv/data/a", since trailing slashes of the source are
  // removed first.
  return server + rest;
}

}  // namespace surva
