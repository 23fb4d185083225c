// What the main form keeps for every form of the program: the two
// configuration files, the mode, the paths, the questionnaire table and the
// way to ask the user.
#pragma once

#include <filesystem>
#include <optional>

#include "config/config_password.h"
#include "config/osl_ini.h"
#include "config/questionnaire.h"
#include "survey/survey_table.h"
#include "ui/prompter.h"

namespace surva {

struct SurvaState {
  SurvaState(Prompter& p, SurveyTable& t) : prompter(p), table(t) {}

  Prompter& prompter;
  SurveyTable& table;
  ConfigFileSettings settings;

  TOSLini SurvaINI;  // surva.conf
  TOSLini UserINI;   // survau.conf
  bool ZentralVersion = false;
  std::filesystem::path mstrUSBbogenFileName;  // a portable copy's one exchange file, or empty
  std::filesystem::path mAppPath;   // the program's folder
  std::filesystem::path mRootPath;  // the installation root

  Questionnaire questionnaire() const { return Questionnaire(SurvaINI, UserINI); }
};

}  // namespace surva
