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

// What the filter builder shows for one table: its fields and, when asked
// for, its index tags, each as "name<TAB>type<TAB>length<TAB>decimals" and
// "tag<TAB>key expression" lines, and the expression to start from.
struct FilterDialogRequest {
  void* parent = nullptr;  // the host's window, opaque to the libraries
  std::string caption;
  std::string expression;
  std::vector<std::string> fields;
  std::vector<std::string> tags;
  bool withIndexList = false;
};

// Lets the user build a filter expression in the host's modal dialog.
// Returns the expression, or nothing when the user cancels. Without a host
// there is no dialog and the answer is nothing.
MXE_PROCESS_API std::optional<std::string> filterDialog(const FilterDialogRequest& request);

// Installs the host's filter builder (an empty function: none); returns the one before.
using FilterDialogHook = std::function<std::optional<std::string>(const FilterDialogRequest&)>;
MXE_PROCESS_API FilterDialogHook installFilterDialog(FilterDialogHook hook);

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
