// Name helpers of the file layer. Paths are native and never recoded or
// upper-cased; companion files are found without regard to case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mxe::driver {

// The file a symbolic link at `path` points to, followed to its end; `path`
// itself when it is no link or leads nowhere. A file written anew beside
// this and moved over it replaces the linked-to file and keeps the link.
std::filesystem::path throughLinks(const std::filesystem::path& path);
// The same for a name as text, which an open looks up without taking it apart.
std::string throughLinks(const std::string& path);

// `name` with `extension` appended unless its last component has a '.'
// already; a name ending in '.' loses the dot and gets no extension. Trailing
// blanks are dropped.
std::string fioDefaultExt(std::string_view name, std::string_view extension);

// The path without the extension of its last component.
std::string fioStripExtension(std::string_view path);

// The companion of `tablePath` with `extension` (".CDX", ".LFN" ...): an
// existing file of that name in any letter case, else the name in the case
// of the table's own extension (lower-case extension for a lower-case table
// name). Throws os::OsError as findCompanionFile does.
std::string companionFile(std::string_view tablePath, std::string_view extension);
// The existing companion file of that name in any letter case, nothing when
// there is none: the name as asked for, else the name in the table's case,
// else any other case found in the folder's listing. Throws os::OsError
// when the folder must be listed and cannot be: the companion may exist.
std::optional<std::string> findCompanionFile(std::string_view tablePath, std::string_view extension);

// The name without folder and extension, cut to 8 characters and upper-cased
// (as tag names are made from file names); with `keepFolder` the folder stays
// and nothing is cut or recased, because paths are never recoded.
std::string fioBaseName(std::string_view path, bool keepFolder, bool keepExtension);

// `path` when that file exists; else an existing file whose name differs
// from it only in the letter case of its extension ("other.CDX" for
// "other.cdx"); else `path`. Throws os::OsError when the folder must be
// listed and cannot be.
std::string fioExtensionInAnyCase(const std::string& path);

bool fioFileExists(const std::string& path);
// Deletes the file; true when it is gone afterwards.
bool fioDeleteFile(const std::string& path);

}  // namespace mxe::driver
