// Start-up's update of the questionnaire table: a field for every listed
// question that lacks one, and once, while the user configuration's version
// is below 20, the answers moved to the question numbering of version 20.
// The answers move only when the table had no field F020517 before the
// fields were added: a table that has it was moved already, and moving it
// again would shift the stored answers a second time.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/osl_ini.h"
#include "survey/survey_table.h"

namespace surva {

// The update could not be installed; the text is the message for the user (cp1252).
class EUpdateFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kSchemaVersion = 20;

class SchemaUpdate {
 public:
  // The table is open at folder/tableName; the objects must outlive this one.
  SchemaUpdate(SurveyTable& table, TOSLini& survaIni, TOSLini& userIni, std::filesystem::path folder,
               std::string tableName, std::string password);

  // Whether an update is due; remembers whether the table has F020517 now.
  bool PruefeUpdate();
  // Adds the missing question fields (numeric ones read 0 in every record).
  void ErgaenzeFelder();
  // The version-20 migration; both configuration files are saved at its end.
  void MigriereDaten();

  // PruefeUpdate, then ErgaenzeFelder and MigriereDaten when due.
  void Run();

 private:
  void SchreibeAbschnitt(const std::string& section, const std::vector<std::string>& lines);
  std::vector<std::string> questions() const;

  SurveyTable& table_;
  TOSLini& survaIni_;
  TOSLini& userIni_;
  std::filesystem::path folder_;
  std::string tableName_;
  std::string password_;
  bool hadMigratedField_ = false;
};

}  // namespace surva
