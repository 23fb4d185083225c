// What the import tells the user once a questionnaire is stored but its
// exchange file stays as it was (cp1252): the number it was stored under,
// why the file could not be deleted or marked, and what to do now.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace surva {

enum class FileKept {
  ReadOnly,    // known before the delete question: a write-protected medium or folder
  NotDeleted,  // the user chose to delete it, which failed
  NotMarked,   // the user chose to keep it, and writing its new identifier failed
};

// `fileName` is the file's name without its folder; `reason` the system's
// failure in the user's words (unused for ReadOnly); `listed` whether the
// list of imported questionnaires knows it, so that a later import asks.
std::string storedButFileKept(int32_t id, std::string_view fileName, FileKept kept, std::string_view reason,
                              bool listed);

}  // namespace surva
