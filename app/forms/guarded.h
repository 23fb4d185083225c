// Runs a handler of a form and shows what it throws as an error message, as
// the platform's application object showed uncaught exceptions: the program
// goes on. Qt must never see an exception leave a slot. A UserError's detail
// (the engine's own report) is written to the log, not shown; so is every
// text that is not the program's own German (the engine's and the
// components' English), in whose place the user reads kStepFailed.
#pragma once

#include <functional>

#include "ui/prompter.h"

namespace surva {

inline constexpr char kStepFailed[] =
    "Dieser Schritt konnte nicht ausgef\xFChrt werden.\r\nVersuchen Sie es noch einmal. Tritt der Fehler wieder auf, "
    "beenden Sie Surva und starten Sie es neu; hilft auch das nicht, wenden Sie sich an Ihren Administrator.";

// Returns false when the handler threw.
bool runGuarded(Prompter& prompter, const std::function<void()>& handler);

}  // namespace surva
