// Files found by name without regard to letter case, as the system the
// programs were written for finds them. Reading a folder costs in proportion
// to what it holds, and a data folder keeps years of exchange and backup
// files: the names read are kept with the folder's stamp and read again only
// once the folder has changed, so that a look-up costs the same beside five
// files or five thousand.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// The entry of `folder` that is `name` in any letter case, as the folder
// holds it now: an exact match wins, else the first match in byte order.
// The full path, or nothing when the folder has no such entry (or is not
// there). Throws OsError when the folder is there but cannot be listed (no
// read permission, no file descriptor left): the entry may exist all the
// same, and a caller that took it for missing would work beside the file.
std::optional<std::string> findInFolderIgnoringCase(std::string_view folder, std::string_view name);

// The same, with a look at the exact name first: that costs one call and
// finds the file also in a folder that may be entered but not listed.
// `name` is a bare name: one with a '/' (or "." / "..") finds nothing.
std::optional<std::filesystem::path> findFileIgnoringCase(const std::filesystem::path& folder,
                                                          std::string_view name);

}  // namespace os
