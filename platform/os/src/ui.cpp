#include "os/ui.h"

#include <cstdio>
#include <mutex>

namespace os::ui {
namespace {

std::mutex& hooksMutex() {
  static std::mutex m;
  return m;
}

Hooks& installed() {
  static Hooks h;
  return h;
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

void putPicture(std::string_view bytes) {
  if (auto f = hook(&Hooks::putPicture)) f(bytes);
}

void requestQuit() {
  if (auto f = hook(&Hooks::requestQuit)) f();
}

Hooks installHooks(Hooks hooks) {
  std::lock_guard lock(hooksMutex());
  Hooks before = installed();
  if (hooks.showMessage) installed().showMessage = std::move(hooks.showMessage);
  if (hooks.progress) installed().progress = std::move(hooks.progress);
  if (hooks.putPicture) installed().putPicture = std::move(hooks.putPicture);
  if (hooks.requestQuit) installed().requestQuit = std::move(hooks.requestQuit);
  return before;
}

}  // namespace os::ui
