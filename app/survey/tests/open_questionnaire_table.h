// Opens a questionnaire table as the program does: shared, in the order of
// its ID tag, so that its last record holds the highest identifier.
#pragma once

#include <filesystem>

#include "survey/survey_table.h"

namespace surva {

inline void openQuestionnaireTable(SurveyTable& table, const std::filesystem::path& folder) {
  table.SetLocation(folder, "surva.osb");
  table.Open();
  table.SetOrder(table.TagArea("ID"));
}

}  // namespace surva
