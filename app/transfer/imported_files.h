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
// questionnaire are one step for every other workstation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "exchange/data_packet.h"

namespace surva {

// The fingerprint of a questionnaire: every field's name and value but its
// identifier (which the import writes into the file), as 64 hex digits. A
// file and its copies, marked or not, give the same.
std::string questionnaireFingerprint(const DataPacket& packet, const PacketRecord& record);

class ImportedFiles {
 public:
  // The list of the table in `tableFile`'s folder.
  explicit ImportedFiles(const std::filesystem::path& tableFile);

  // Whether a questionnaire of that fingerprint was imported. Throws
  // os::OsError when the list cannot be read.
  bool knows(std::string_view fingerprint) const;
  // Notes an import. Throws os::OsError when the list cannot be written.
  void add(std::string_view fingerprint, int32_t id);

 private:
  std::filesystem::path folder_;
};

}  // namespace surva
