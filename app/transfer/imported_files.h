// The questionnaires this installation imported from exchange files, known
// by their content: a file that could not be deleted or marked with its new
// identifier (a write-protected stick, a read-only share, a hold lost on
// the way) is still told apart when it comes again, at any workstation and
// as a copy, and a file two workstations import at once is stored once.
//
// The list lies beside the questionnaire table (surva.imp): one line per
// import, the fingerprint of the questionnaire's content and the identifier
// it was stored under. It is read and added to under the identifier lock
// (survey/new_questionnaire.h), so that checking it and storing the
// questionnaire are one step for every other workstation. An import is
// noted before its questionnaire is stored and taken back when the store
// fails, so that the list knows every stored import.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/data_packet.h"
#include "os/file.h"

namespace surva {

// The fingerprint of a questionnaire: every field's name and value but its
// identifier (which the import writes into the file), as 64 hex digits. A
// file and its copies, marked or not, give the same.
std::string questionnaireFingerprint(const DataPacket& packet, const PacketRecord& record);

class ImportedFiles {
 public:
  // The list of the table in `tableFile`'s folder.
  explicit ImportedFiles(const std::filesystem::path& tableFile);

  // The identifier the latest import of a questionnaire of that fingerprint
  // was stored under (0 where its line lost its number); nothing when none
  // was imported. Throws os::OsError when the list cannot be read.
  std::optional<int32_t> importedAs(std::string_view fingerprint) const;

  // An import noted in the list: unless kept, the list is cut back to what
  // it held before (a list this import began is removed), as the store that
  // was to follow failed.
  class Note {
   public:
    Note(Note&&) noexcept = default;
    Note& operator=(Note&&) = delete;
    ~Note();
    // The questionnaire is stored: the line stays.
    void keep() noexcept { kept_ = true; }

   private:
    friend class ImportedFiles;
    Note(os::File file, uint64_t before) : file_(std::move(file)), before_(before) {}
    os::File file_;
    uint64_t before_;
    bool kept_ = false;
  };

  // Notes an import under the identifier `id`. Throws os::OsError when the
  // list cannot be written; the list is then as it was.
  Note add(std::string_view fingerprint, int32_t id);

 private:
  std::filesystem::path folder_;
};

}  // namespace surva
