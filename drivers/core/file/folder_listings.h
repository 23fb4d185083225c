// The names of the folders companion files are looked for in without
// regard to letter case. Reading a folder costs in proportion to what it
// holds, and a data folder keeps years of exchange and backup files: the
// names read are kept with the folder's stamp and read again only once the
// folder has changed, so that a look-up costs the same beside five files
// or five thousand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mxe::driver {

// The entry of `folder` that is `name` in any letter case, as the folder
// holds it now: an exact match wins, else the first match in byte order.
// The full path, or nothing when the folder has no such entry (or is not
// there). Throws os::OsError when the folder is there but cannot be listed:
// the entry may exist all the same.
std::optional<std::string> findInFolderIgnoringCase(std::string_view folder, std::string_view name);

}  // namespace mxe::driver
