// Entry names in zip archives of MS-DOS hosts are stored in the OEM code page
// (850); the system's own text is ANSI (1252). These conversions work on bytes.
// Characters without a form in the other page become their nearest plain form.
#pragma once

#include <string>
#include <string_view>

namespace mxezip {

std::string ansiToOem(std::string_view ansi);
std::string oemToAnsi(std::string_view oem);

// The ANSI text after a trip through the OEM page and back: what survives of a
// name once it is stored.
inline std::string oemRoundTrip(std::string_view ansi) { return oemToAnsi(ansiToOem(ansi)); }

}  // namespace mxezip
