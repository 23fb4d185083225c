// Import of a portable copy's exchange file into the central installation:
// the questionnaire becomes a new record with the next identifier, then the
// file is deleted or gets that identifier written back, so that a second
// import of it is noticed. The file is untrusted input: it is read through
// the exchange file's hardened reader, and a failure while the record is
// filled in or posted cancels the record and leaves the file untouched.
#pragma once

#include <filesystem>

#include "survey/survey_table.h"
#include "ui/prompter.h"

namespace surva {

class ExchangeImport {
 public:
  ExchangeImport(SurveyTable& table, Prompter& prompter) : table_(table), prompter_(prompter) {}

  // Loads and checks one exchange file, then imports it or not; true when
  // a questionnaire was added. Load and copy failures throw.
  bool ImportVorbereitung(const std::filesystem::path& fileName);

 private:
  SurveyTable& table_;
  Prompter& prompter_;
};

}  // namespace surva
