// The questionnaire as the two configuration files describe it: surva.conf
// (the entries, their titles and answer kinds, what the user may adjust)
// and survau.conf (the user's adjustments). Every answer is read from the
// files when asked, so a change the settings form writes is seen at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/osl_ini.h"

namespace surva {

class Questionnaire {
 public:
  // Both objects must outlive this one.
  Questionnaire(const TOSLini& survaIni, const TOSLini& userIni) : survaIni_(survaIni), userIni_(userIni) {}

  // The entry identifiers of [FRAGEN] in display order. The first is a
  // heading that the capture form builds but never resets or enables.
  std::vector<std::string> entries() const;

  // "F" and six digits is a question; anything else a heading.
  static bool isQuestion(std::string_view id) { return id.starts_with('F'); }
  // A free-text question: TYP is "MEMO" exactly (not "memo").
  bool isMemo(std::string_view id) const;
  // A heading whose title begins with "Teil" heads a part.
  bool isPartHeading(std::string_view id) const;

  // The questionnaire's own title of an entry.
  std::string title(std::string_view id) const;
  // The user's title when there is one, else the questionnaire's.
  std::string shownTitle(std::string_view id) const;
  // The evaluation's title: the user's when USERTITEL allows it.
  std::string evaluationTitle(std::string_view id) const;

  // The rating "not applicable", the highest there is.
  static constexpr int kNotApplicable = 5;
  // Whether the rating offers "5", not applicable: the user decides when
  // UserZutreffend is 1, the questionnaire otherwise.
  bool notApplicableAllowed(std::string_view id) const;
  // The highest rating a question offers: its ratings are "0" up to it, 5
  // where not applicable is allowed, 4 otherwise.
  int highestRating(std::string_view id) const {
    return notApplicableAllowed(id) ? kNotApplicable : kNotApplicable - 1;
  }
  // Shown in the capture form unless SICHTBAR is 0.
  bool visible(std::string_view id) const;

  // The settings form's check boxes: ticked only for an explicit 1.
  bool userTicksVisible(std::string_view id) const;
  bool userTicksNotApplicable(std::string_view id) const;

  // What the settings form offers the user for an entry.
  bool userMayRetitle(std::string_view id) const;
  bool userMayHide(std::string_view id) const;
  bool userMayChooseNotApplicable(std::string_view id) const;

  // [PROGRAMM] ZV of surva.conf is 1 (missing counts as 1).
  bool centralInstallationAllowed() const;
  // [PROGRAMM] VERSION of survau.conf (missing counts as 0).
  int userVersion() const;

 private:
  const TOSLini& survaIni_;
  const TOSLini& userIni_;
};

}  // namespace surva
