// Which kind of table a file is, from its first byte and whether its memo
// file exists beside it (found without regard to case): 1 NTX (.DBT memos),
// 2 FoxPro (.FPT), 3 NZR (.ZMT), 0 when the memo file its first byte calls
// for is missing, and 2 for a file that cannot be read or names no memo file.
#pragma once

#include <cstdint>
#include <filesystem>

namespace flatapi {

uint8_t recognizeTableType(const std::filesystem::path& table);

}  // namespace flatapi
