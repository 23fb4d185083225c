// What the import tells and asks the user about a questionnaire (cp1252):
// once it is stored but its exchange file stays as it was, the number it
// was stored under, why the file could not be deleted or marked, and what
// to do now; before it is imported a second time, which questionnaire it
// was stored as before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace surva {

enum class FileKept {
  ReadOnly,    // known before the delete question: a write-protected medium or folder
  NotDeleted,  // the user chose to delete it, which failed
  NotMarked,   // the user chose to keep it, and writing its new identifier failed
};

// `fileName` is the file's name without its folder; `reason` the system's
// failure in the user's words (unused for ReadOnly). The list of imported
// questionnaires knows the file, so that a later import asks first.
std::string storedButFileKept(int32_t id, std::string_view fileName, FileKept kept, std::string_view reason);

// The dates of a stored questionnaire as the table shows them (dd.MM.yyyy,
// empty where it has none).
struct StoredDates {
  std::string captured;  // EDATUM
  std::string filledIn;  // ADATUM
};

// The question whether to import a questionnaire that was imported before:
// under the number `id` (0: not known), with `dates` as it is stored,
// nothing when it is no longer stored. Two patients who answered alike on
// one day give the same questionnaire, which the user can tell by these.
// With `numberOfTheFile`, the number is only the one the file was marked
// with (this installation's list does not know the file): it may be another
// installation's, and nothing stored here is named by it.
std::string importAgainQuestion(int64_t id, const std::optional<StoredDates>& dates, bool numberOfTheFile = false);

}  // namespace surva
