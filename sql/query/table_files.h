// Where the file of a table named in a statement lies. Every name is resolved
// against the database folder, never against the working directory: a name
// written as an identifier is a file of that folder and cannot leave it; a
// quoted path or a caller's table definition may name another folder, and a
// relative one is taken from the database folder. Linux names are matched
// without regard to case, as the system's own were.
#pragma once

#include <functional>
#include <string>

namespace mxesql {

enum class TableNameKind {
  Identifier,  // written in the statement as a name: a file of the database folder
  Path,        // a quoted path or a table definition: may name another folder
};

// The path of the table's file: `name` with ".dbf" added when `addExtension`
// and it has none, in `databaseFolder`. The file's case as it exists on disk
// when a file matches ignoring case. Empty when an identifier names a folder.
// `regularFile`, when given, is set when the path is known to name an
// existing regular file (false also means: not known). A path `heldOpen`
// says this library has open as a table is not asked for again: the share
// lock of the open table keeps every user of the locking rules from removing
// or renaming the file meanwhile.
std::string ResolveTableFile(const std::string& databaseFolder, const std::string& name, TableNameKind kind,
                             bool addExtension, bool* regularFile = nullptr,
                             const std::function<bool(const std::string&)>& heldOpen = {});

// True when the path names an existing regular file.
bool TableFileExists(const std::string& path);

// The folder with one trailing '/' (none added to an empty text).
std::string WithTrailingSeparator(const std::string& folder);

}  // namespace mxesql
