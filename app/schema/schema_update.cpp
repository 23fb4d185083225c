/*
 * Runs the start-up update of the questionnaire table and the two configuration files.
 * PruefeUpdate decides whether anything is due and notes whether F020517 existed before any field
 * is added. ErgaenzeFelder adds fields for questions the table lacks, through AddTableFields.
 * MigriereDaten then moves answers and user sections to the version-20 numbering and saves both
 * files. Run calls these in that order, which the migration depends on.
 */
#include "schema/schema_update.h"

#include "schema/osl_db.h"

namespace surva {

namespace {

const char kUpdateFailed[] =
    "Das Update kann nicht installiert werden! Die Programmdatei befindet sich in Verwendung!\n\r"
    "Versuchen Sie es sp\xE4ter erneut!";

// Source to target, from the top down, so no answer is overwritten before it is copied.
constexpr std::pair<const char*, const char*> kMovedAnswers[] = {
    {"F020515", "F020517"}, {"F020514", "F020516"}, {"F020513", "F020515"}, {"F020512", "F020514"},
    {"F020511", "F020513"}, {"F020510", "F020512"}, {"F020509", "F020511"}, {"F020508", "F020510"},
    {"F020507", "F020509"}, {"F020506", "F020507"}, {"F020505", "F020506"}, {"F020504", "F020505"},
    {"F020503", "F020504"}, {"F020502", "F020503"}};

struct MovedSection {
  const char* from;
  const char* to;
  const char* oldNumber;
  const char* newNumber;
};
// Each entry renames a user section and rewrites its number text; an entry runs after the one
// whose section it moves into, so F020513's lines go to F020515 only once F020515's have left for
// F020517.
constexpr MovedSection kMovedSections[] = {{"F020515", "F020517", "2.5.15", "2.5.17"},
                                           {"F020514", "F020516", "2.5.14", "2.5.16"},
                                           {"F020513", "F020515", "2.5.13", "2.5.15"}};

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not matched again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

SchemaUpdate::SchemaUpdate(SurveyTable& table, TOSLini& survaIni, TOSLini& userIni, std::filesystem::path folder,
                           std::string tableName, std::string password)
    : table_(table),
      survaIni_(survaIni),
      userIni_(userIni),
      folder_(std::move(folder)),
      tableName_(std::move(tableName)),
      password_(std::move(password)) {}

// Only entries starting with 'F' are questions; others in [FRAGEN], such as "T02", are skipped.
std::vector<std::string> SchemaUpdate::questions() const {
  std::vector<std::string> result;
  for (const std::string& line : survaIni_.ReadSectionValues("FRAGEN")) {
    if (line.starts_with('F')) result.push_back(line);
  }
  return result;
}

bool SchemaUpdate::PruefeUpdate() {
  // Must run before ErgaenzeFelder adds F020517, or every table would look migrated already.
  hadMigratedField_ = HasField(table_, "F020517");
  if (userIni_.ReadInteger("PROGRAMM", "VERSION", 0) < kSchemaVersion) return true;
  for (const std::string& question : questions()) {
    if (!HasField(table_, question)) return true;
  }
  return false;
}

// MEMO questions become 250-character text fields; all others are numeric with width 0, which
// AddTableFields widens to one digit. Any failure, including a table in use elsewhere, is reported
// as EUpdateFailed with the fixed message, dropping the cause.
void SchemaUpdate::ErgaenzeFelder() {
  std::vector<TFieldData> missing;
  for (const std::string& question : questions()) {
    if (HasField(table_, question)) continue;
    if (survaIni_.ReadString(question, "Typ", "") == "MEMO") {
      missing.push_back({question, "C", 250, 0, ""});
    } else {
      missing.push_back({question, "N", 0, 0, "0"});
    }
  }
  if (missing.empty()) return;
  try {
    AddTableFields(table_, folder_, tableName_, missing);
    for (const TFieldData& field : missing) {
      if (field.fieldtype == "N") SetFieldForAllRecords(table_, field.fieldname, "0");
    }
  } catch (const std::exception&) {
    throw EUpdateFailed(kUpdateFailed);
  }
}

void SchemaUpdate::MigriereDaten() {
  if (userIni_.ReadInteger("PROGRAMM", "VERSION", 0) >= kSchemaVersion) return;
  // Answers are shifted only for a table that had no F020517; the two questions 2.5.2 and 2.5.8
  // that have no old answers are set to 0.
  if (!hadMigratedField_) {
    for (const auto& [from, to] : kMovedAnswers) CopyFieldForAllRecords(table_, from, to);
    SetFieldForAllRecords(table_, "F020502", "0");
    SetFieldForAllRecords(table_, "F020508", "0");
  }
  for (const MovedSection& moved : kMovedSections) {
    if (!userIni_.SectionExists(moved.from)) continue;
    std::vector<std::string> lines = userIni_.ReadSectionValues(moved.from);
    for (std::string& line : lines) replaceAll(line, moved.oldNumber, moved.newNumber);
    userIni_.EraseSection(moved.from);
    SchreibeAbschnitt(moved.to, lines);
  }
  // VERSION is written only after all moves, so an update that throws earlier runs again at the
  // next start.
  userIni_.WriteInteger("PROGRAMM", "VERSION", kSchemaVersion);
  survaIni_.Save(stWithoutChange, password_);
  userIni_.Save(stWithoutChange, password_);
}

// Each line is split at its first '=', so "Titel=2.5.17 Wartezeit" writes key Titel; lines without
// '=' are dropped.
void SchemaUpdate::SchreibeAbschnitt(const std::string& section, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    userIni_.WriteString(section, line.substr(0, equals), line.substr(equals + 1));
  }
}

void SchemaUpdate::Run() {
  if (!PruefeUpdate()) return;
  ErgaenzeFelder();
  MigriereDaten();
}

}  // namespace surva
