// The user's words for a free-text answer the questionnaire table would not
// keep as given, one line per answer, naming the question by its identifier
// and the title the user sees. Shared by the capture form and the import,
// which both ask before such an answer is stored. Texts are cp1252.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/questionnaire.h"

namespace surva {

// "Die Antwort auf die Frage F010103 (1.1.3 Anmerkungen) enthält 2 Zeichen,
// die die Fragebogentabelle nicht speichern kann: Sie werden als "?" gespeichert."
std::string answerWithCharactersLacked(const Questionnaire& questionnaire, std::string_view id, size_t lacked);

// "... ist 300 Zeichen lang: Gespeichert werden nur die ersten 250."
std::string answerTooLong(const Questionnaire& questionnaire, std::string_view id, size_t length, size_t room);

}  // namespace surva
