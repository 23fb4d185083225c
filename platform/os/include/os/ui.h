// Hooks through which libraries reach the user: message boxes, progress,
// the clipboard picture and the request to end the program. Without a host
// program they write to standard error or do nothing; a GUI host installs its own.
#pragma once

#include "os/process_state.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::ui {

// Shows a message (cp1252 text) and returns when the user has seen it.
MXE_PROCESS_API void showMessage(std::string_view title, std::string_view text);

// Reports progress of a long operation, 0 to 100.
MXE_PROCESS_API void progress(std::string_view what, int percent);

// A host may hand a library one of its windows to receive the progress of
// long operations (index builds). The library asks whether the handle still
// names a window before it uses it, and tells the window each new percentage.
// Without a host there are no windows.
MXE_PROCESS_API bool isWindow(void* window);
MXE_PROCESS_API void windowProgress(void* window, int percent);

// Puts a picture (a device-independent bitmap's bytes) on the clipboard.
MXE_PROCESS_API void putPicture(std::string_view bytes);

// Asks the program to end after the current call.
MXE_PROCESS_API void requestQuit();

struct Hooks {
  std::function<void(std::string_view, std::string_view)> showMessage;
  std::function<void(std::string_view, int)> progress;
  std::function<bool(void*)> isWindow;
  std::function<void(void*, int)> windowProgress;
  std::function<void(std::string_view)> putPicture;
  std::function<void()> requestQuit;
};

// Replaces the installed hooks; an empty member means the default behaviour.
// Returns the hooks that were installed before, so a caller can put them back.
MXE_PROCESS_API Hooks installHooks(Hooks hooks);

}  // namespace os::ui
