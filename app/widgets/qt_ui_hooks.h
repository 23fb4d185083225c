// The Qt side of the libraries' UI hooks: their messages go to the program's
// prompter, progress to a progress window, pictures to the clipboard, and a
// request to end the program ends the event loop once the current call returns.
#pragma once

#include "os/ui.h"
#include "ui/prompter.h"

namespace surva {

// Installs the hooks; returns those that were installed before.
os::ui::Hooks installQtUiHooks(Prompter& prompter);

}  // namespace surva
