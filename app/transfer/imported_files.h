// The questionnaires this installation imported from exchange files, known
// by their content: a file that could not be deleted or marked with its new
// identifier (a write-protected stick, a read-only share, a hold lost on
// the way) is still told apart when it comes again, at any workstation and
// as a copy, and a file two workstations import at once is stored once.
//
// The list lies beside the questionnaire table (surva.imp): one line per
// import, the fingerprint of the questionnaire's content, the identifier
// it was stored under and the fingerprint of the record as the table holds
// it. A number is given again once its questionnaire is deleted: the
// record's fingerprint tells whether the one stored under it now is still
// that import's or another patient's. (Lines of earlier versions end after
// the identifier.) It is read and added to under the identifier lock
// (survey/new_questionnaire.h), so that checking it and storing the
// questionnaire are one step for every other workstation. An import is
// noted before its questionnaire is stored and taken back when the store
// fails, so that the list knows every stored import.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The fingerprint of that questionnaire as the table holds it: the name of
// every field the file fills but the identifier, with the table's text for
// it that `tableText` gives (by the field's position in the packet).
std::string storedFingerprint(const DataPacket& packet, const PacketRecord& record,
                              const std::function<std::string(size_t field)>& tableText);

class ImportedFiles {
 public:
  // The list of the table in `tableFile`'s folder.
  explicit ImportedFiles(const std::filesystem::path& tableFile);

  // What an import noted: the identifier the questionnaire was stored under
  // (0 where its line lost its number) and the record's fingerprint (empty
  // in a line of an earlier version).
  struct Import {
    int32_t id = 0;
    std::string stored;
  };

  // The latest import of a questionnaire of that fingerprint; nothing when
  // none was imported. Throws os::OsError when the list cannot be read.
  std::optional<Import> importedAs(std::string_view fingerprint) const;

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

  // Notes an import under the identifier `id`, its record stored with the
  // fingerprint `stored`. Throws os::OsError when the list cannot be
  // written; the list is then as it was.
  Note add(std::string_view fingerprint, int32_t id, std::string_view stored);

 private:
  std::filesystem::path folder_;
};

}  // namespace surva
