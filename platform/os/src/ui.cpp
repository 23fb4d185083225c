/*
 * Routes user-interface requests through replaceable hooks. Each call copies the installed hook
 * under one mutex and runs it only after the lock is released, so a hook may install hooks or call
 * back into these functions without deadlock. Without a hook, messages go to stderr and the other
 * calls do nothing or report no window. installHooks and installFilterBuilder swap in new hooks
 * and return the old ones, so a caller can put them back.
 */
#include "os/ui.h"
#include "os/filter_builder.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "os/never_destroyed.h"

namespace os::ui {
namespace {

std::mutex& hooksMutex() {
  static std::mutex m;
  return m;
}

// Never destroyed: a failure while the process exits closing the tables
// it left open is still shown.
Hooks& installed() {
  static NeverDestroyed<Hooks> h;
  return h.get();
}

template <typename Member>
auto hook(Member member) {
  std::lock_guard lock(hooksMutex());
  return installed().*member;
}

}  // namespace

void showMessage(std::string_view title, std::string_view text) {
  if (auto f = hook(&Hooks::showMessage)) return f(title, text);
  std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(text.size()), text.data());
}

void progress(std::string_view what, int percent) {
  if (auto f = hook(&Hooks::progress)) f(what, percent);
}

bool isWindow(void* window) {
  // A null window never counts as a window, whatever the hook would answer.
  if (auto f = hook(&Hooks::isWindow)) return window != nullptr && f(window);
  return false;
}

void windowProgress(void* window, int percent) {
  if (auto f = hook(&Hooks::windowProgress)) f(window, percent);
}

void putPicture(std::string_view bytes) {
  if (auto f = hook(&Hooks::putPicture)) f(bytes);
}

void requestQuit() {
  if (auto f = hook(&Hooks::requestQuit)) f();
}

static FilterBuilderHook& installedFilterBuilder() {
  static FilterBuilderHook h;
  return h;
}

bool showFilterBuilder(FilterBuilder& builder, void* parent) {
  FilterBuilderHook f;
  {
    std::lock_guard lock(hooksMutex());
    f = installedFilterBuilder();
  }
  // A false result tells the caller that no form could be shown and that the builder was left
  // untouched.
  if (!f) return false;
  f(builder, parent);
  // A form that closed without a result was closed by the user: that is Cancel.
  if (!builder.result()) builder.press(kFilterCancel);
  return true;
}

FilterBuilderHook installFilterBuilder(FilterBuilderHook hook) {
  std::lock_guard lock(hooksMutex());
  return std::exchange(installedFilterBuilder(), std::move(hook));
}

Hooks installHooks(Hooks hooks) {
  std::lock_guard lock(hooksMutex());
  // The old hooks are moved out before the new ones go in, so the caller gets back exactly what it
  // replaced.
  Hooks before = std::move(installed());
  installed() = std::move(hooks);
  return before;
}

}  // namespace os::ui
