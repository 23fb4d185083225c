// The questionnaires as delimited text for other programs: one line per
// visible record in the table's order, cp1252, CR LF, each record on one
// line (line breaks inside values become a bar), the delimiter never inside
// a value (it becomes "_"), character fields between quotation marks.
#pragma once

#include <filesystem>
#include <string>

#include "survey/survey_table.h"

namespace surva {

// Writes the table's visible records to fileName, replacing it; the table
// is back on its record afterwards. False when anything failed; the old
// file is then left as it was.
bool ExportiereCsv(SurveyTable& table, const std::filesystem::path& fileName, char delimiter, bool header,
                   const std::string& trueText, const std::string& falseText);

}  // namespace surva
