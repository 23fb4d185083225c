// Import of a portable copy's exchange file into the central installation:
// the questionnaire becomes a new record with the next identifier, then the
// file is deleted or gets that identifier written back, so that a second
// import of it is noticed; the list of imported questionnaires
// (transfer/imported_files.h), written with every store, notices it too
// where the file cannot be changed, and the user is told the number it was
// stored under. Before a second import the user is asked, with the number
// and dates of the questionnaire stored before, as long as the record under
// that number is still the one it stored. The file is
// untrusted input: it is read through the exchange file's hardened reader, a
// rating no settings offer refuses the file before anything is stored (one
// these settings no longer offer is stored as it is), a free-text answer the
// table would cut or change (longer than its field, characters its code page
// lacks) is stored only when the user agrees, and a failure while the record
// is filled in or posted cancels the record and leaves the file untouched.
#pragma once

#include <filesystem>

#include "config/questionnaire.h"
#include "survey/survey_table.h"
#include "ui/prompter.h"

namespace surva {

class ExchangeImport {
 public:
  // The questionnaire is this installation's: it says which ratings each question offers.
  ExchangeImport(SurveyTable& table, const Questionnaire& questionnaire, Prompter& prompter)
      : table_(table), questionnaire_(questionnaire), prompter_(prompter) {}

  // Loads and checks one exchange file, then imports it or not; true when
  // a questionnaire was added. Load and copy failures throw.
  bool ImportVorbereitung(const std::filesystem::path& fileName);

 private:
  SurveyTable& table_;
  const Questionnaire& questionnaire_;
  Prompter& prompter_;
};

}  // namespace surva
