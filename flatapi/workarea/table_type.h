// Which kind of table a file is, from its first byte and the files beside
// it (found without regard to case), as vantor::TableFilesOf tells it: 2
// FoxPro (.FPT), 3 NZR (.ZMT, or no memo fields beside an NZR index), 4 NZR
// with DBT memos, 0 when the memo file its first byte calls for is missing,
// and 2 for a file that cannot be read or that nothing else tells of.
#pragma once

#include <cstdint>
#include <filesystem>

namespace flatapi {

uint8_t recognizeTableType(const std::filesystem::path& table);

}  // namespace flatapi
