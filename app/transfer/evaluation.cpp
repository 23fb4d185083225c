/*
 * Builds the texts for a chosen range of questionnaires and writes an evaluation's files.
 * rangeTexts turns the range's dates into a query, a message and a workbook name. writeEvaluation
 * writes the data export, copies the template to the workbook, writes the title file and then
 * hands the workbook to the opener.
 */
#include "transfer/evaluation.h"

#include <cstdio>

#include "os/file.h"
#include "transfer/csv_export.h"

namespace surva {

std::string shortDate(const CalendarDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
  return text;
}

RangeTexts rangeTexts(const RecordRange& range) {
  if (range.choice == RangeChoice::All) return {"", "(Alle B\xF6gen)", "surva_Alle_Frageb\xF6gen.xls"};
  const std::string vom = shortDate(range.vom);
  const std::string bis = shortDate(range.bis);
  // Every choice other than CaptureDate, that is FillInDate, filters on adatum.
  const bool captured = range.choice == RangeChoice::CaptureDate;
  const std::string field = captured ? "edatum" : "adatum";
  RangeTexts texts;
  // Digits and dots only: the texts come from dates, not from an editor.
  texts.query = field + " >=ctod(\"" + vom + "\") .and. " + field + " <= ctod(\"" + bis + "\") ";
  texts.rangeText = std::string(captured ? "(B\xF6gen erfa\xDFt im Zeitraum " : "(B\xF6gen ausgef\xFCllt im Zeitraum ") +
                    vom + "-" + bis + ")";
  texts.workbookName = std::string(captured ? "surva_Erfassung_in_" : "surva_Ausgef\xFCllt_in_") + vom + "-" + bis + ".xls";
  return texts;
}

std::string titleFileText(const Questionnaire& questionnaire) {
  std::string text = "Frage;Titel\r\n";
  std::vector<std::string> entries = questionnaire.entries();
  // Index 0 is skipped; only entries after the first get a line.
  for (size_t i = 1; i < entries.size(); ++i) {
    std::string title = questionnaire.evaluationTitle(entries[i]);
    // Everything up to and including the first blank is dropped, and a title without a blank stays
    // whole; semicolons become '-' so each line keeps two columns.
    size_t blank = title.find(' ');
    if (blank != std::string::npos) title.erase(0, blank + 1);
    for (char& c : title) {
      if (c == ';') c = '-';
    }
    text += entries[i] + ";" + title + "\r\n";
  }
  return text;
}

EvaluationResult writeEvaluation(SurveyTable& table, const Questionnaire& questionnaire,
                                 const std::filesystem::path& templateFile, const std::filesystem::path& workbook,
                                 const DesktopOpener& open) {
  const std::filesystem::path folder = workbook.parent_path();
  // If the export fails, the function stops before the workbook is touched.
  if (!ExportiereCsv(table, folder / "SurvaDaten.csv", ';', true, "Wahr", "Falsch")) {
    return EvaluationResult::ExportFailed;
  }
  try {
    os::writeFileReplacing(workbook, os::readWholeFile(templateFile));
  } catch (const std::exception&) {
    return EvaluationResult::ExportFailed;
  }
  os::writeFileReplacing(folder / "SurvaTitel.csv", titleFileText(questionnaire));
  // NotOpened is returned both when no opener is given and when the opener reports failure.
  return open && open(workbook) ? EvaluationResult::Opened : EvaluationResult::NotOpened;
}

}  // namespace surva
