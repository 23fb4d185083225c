/*
 * Answers questions about questionnaire entries by reading survaIni_ or userIni_ on every call,
 * with the entry identifier as the section name, so nothing is cached.
 */
#include "config/questionnaire.h"

namespace surva {

std::vector<std::string> Questionnaire::entries() const { return survaIni_.ReadSectionValues("FRAGEN"); }

// The value is compared case-sensitively, though the key name itself matches in any case.
bool Questionnaire::isMemo(std::string_view id) const { return survaIni_.ReadString(id, "TYP", "") == "MEMO"; }

bool Questionnaire::isPartHeading(std::string_view id) const {
  return !isQuestion(id) && title(id).starts_with("Teil");
}

std::string Questionnaire::title(std::string_view id) const { return survaIni_.ReadString(id, "TITEL", ""); }

std::string Questionnaire::shownTitle(std::string_view id) const {
  std::string own = userIni_.ReadString(id, "TITEL", "");
  return own.empty() ? title(id) : own;
}

std::string Questionnaire::evaluationTitle(std::string_view id) const {
  // Without TITEL, the identifier itself is the title; USERTITEL counts as set for any nonzero
  // number.
  std::string titleText = survaIni_.ReadString(id, "TITEL", id);
  if (survaIni_.ReadBool(id, "USERTITEL", false)) return userIni_.ReadString(id, "TITEL", titleText);
  return titleText;
}

bool Questionnaire::notApplicableAllowed(std::string_view id) const {
  // With UserZutreffend at 1, the user's Zutreffend alone decides, even when the questionnaire's
  // own zutreffend would allow it.
  if (survaIni_.ReadInteger(id, "UserZutreffend", 0) == 1) return userIni_.ReadInteger(id, "Zutreffend", 0) == 1;
  return survaIni_.ReadInteger(id, "zutreffend", 0) == 1;
}

bool Questionnaire::visible(std::string_view id) const { return userIni_.ReadInteger(id, "SICHTBAR", 1) != 0; }

bool Questionnaire::userTicksVisible(std::string_view id) const {
  // Unlike visible, any value but 1 leaves the box unticked: "2" shows the entry yet leaves
  // Sichtbar unticked.
  return userIni_.ReadInteger(id, "Sichtbar", 1) == 1;
}

bool Questionnaire::userTicksNotApplicable(std::string_view id) const {
  return userIni_.ReadInteger(id, "Zutreffend", 0) == 1;
}

bool Questionnaire::userMayRetitle(std::string_view id) const { return survaIni_.ReadInteger(id, "UserTitel", 0) == 1; }

bool Questionnaire::userMayHide(std::string_view id) const { return survaIni_.ReadInteger(id, "UserSichtbar", 0) == 1; }

bool Questionnaire::userMayChooseNotApplicable(std::string_view id) const {
  return survaIni_.ReadInteger(id, "UserZutreffend", 0) == 1;
}

bool Questionnaire::centralInstallationAllowed() const { return survaIni_.ReadInteger("PROGRAMM", "ZV", 1) == 1; }

int Questionnaire::userVersion() const { return userIni_.ReadInteger("PROGRAMM", "VERSION", 0); }

}  // namespace surva
