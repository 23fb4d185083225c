/*
 * Builds the user's messages about a free-text answer that the table will not keep as typed. Both
 * share one opening that names the question by identifier and shown title.
 */
#include "survey/answers_not_kept.h"

namespace surva {
namespace {

std::string answer(const Questionnaire& questionnaire, std::string_view id) {
  return "Die Antwort auf die Frage " + std::string(id) + " (" + questionnaire.shownTitle(id) + ")";
}

}  // namespace

// The wording switches on lacked == 1 for the singular; 2 gives the plural sentence, and 0 also
// takes the plural.
std::string answerWithCharactersLacked(const Questionnaire& questionnaire, std::string_view id, size_t lacked) {
  return answer(questionnaire, id) + " enth\xE4lt " + std::to_string(lacked) +
         (lacked == 1 ? " Zeichen, das die Fragebogentabelle nicht speichern kann: Es wird"
                      : " Zeichen, die die Fragebogentabelle nicht speichern kann: Sie werden") +
         " als \"?\" gespeichert.";
}

std::string answerTooLong(const Questionnaire& questionnaire, std::string_view id, size_t length, size_t room) {
  return answer(questionnaire, id) + " ist " + std::to_string(length) + " Zeichen lang: Gespeichert werden nur die ersten " +
         std::to_string(room) + ".";
}

}  // namespace surva
