// Runs a handler of a form and shows what it throws as an error message, as
// the platform's application object showed uncaught exceptions: the program
// goes on. Qt must never see an exception leave a slot. A UserError's detail
// (the engine's own report) is written to the log, not shown.
#pragma once

#include <functional>

#include "ui/prompter.h"

namespace surva {

// Returns false when the handler threw.
bool runGuarded(Prompter& prompter, const std::function<void()>& handler);

}  // namespace surva
