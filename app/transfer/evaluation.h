// Export and evaluation of a range of questionnaires: which records the
// range lets through (an xBase query built from date values, never from
// text a user typed), the names proposed for the files, the title file, and
// the evaluation's files next to the chosen workbook, which the desktop's
// opener then opens.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "config/questionnaire.h"
#include "exchange/data_packet.h"
#include "survey/survey_table.h"

namespace surva {

enum class RangeChoice { All = 0, CaptureDate = 1, FillInDate = 2 };

struct RecordRange {
  RangeChoice choice = RangeChoice::All;
  CalendarDate vom{}, bis{};  // used unless All
};

struct RangeTexts {
  std::string query;         // empty: no restriction
  std::string rangeText;     // for the export's message
  std::string workbookName;  // proposed for the evaluation, cp1252
};

RangeTexts rangeTexts(const RecordRange& range);

// dd.MM.yyyy
std::string shortDate(const CalendarDate& date);

// SurvaTitel.csv: "Frage;Titel" and one line per entry after the first.
std::string titleFileText(const Questionnaire& questionnaire);

// Opens a document with the desktop's program for it; false when it cannot.
using DesktopOpener = std::function<bool(const std::filesystem::path&)>;

// NotOpened: the files are written but no program opened the workbook (a
// machine without a desktop), so the user must be told where it lies.
enum class EvaluationResult { Opened, NotOpened, ExportFailed };

// Writes SurvaDaten.csv beside `workbook`, copies the template to
// `workbook`, writes SurvaTitel.csv there and opens the workbook. The title
// file's failure throws; the workbook and data are in place by then.
EvaluationResult writeEvaluation(SurveyTable& table, const Questionnaire& questionnaire,
                                 const std::filesystem::path& templateFile, const std::filesystem::path& workbook,
                                 const DesktopOpener& open);

}  // namespace surva
