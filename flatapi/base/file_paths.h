// The parts of a path as callers of the flat interface name them: the folder
// (with its trailing separator), the file name and the file title. A path
// may come in this system's form ('/') or in the Windows form its callers
// were written for ('\', a drive's ':'): each of the three separates.
#pragma once

#include <string>
#include <string_view>

namespace flatapi {

// Up to and including the last separator; empty when there is none.
std::string extractFilePath(std::string_view path);
// After the last separator.
std::string extractFileName(std::string_view path);
// The file name up to, not including, its first '.'.
std::string extractFileTitle(std::string_view path);

}  // namespace flatapi
