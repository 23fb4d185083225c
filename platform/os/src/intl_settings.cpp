/*
 * Keeps one process-wide IntlSettings value that every caller shares; reads return a copy taken
 * while the mutex is held, and writes replace the value under the same mutex.
 */
#include <mutex>

#include "os/ini_file.h"

namespace os {
namespace {

std::mutex& intlMutex() {
  static std::mutex m;
  return m;
}

IntlSettings& installedIntl() {
  static IntlSettings settings;
  return settings;
}

}  // namespace

IntlSettings intlSettings() {
  std::lock_guard guard(intlMutex());
  return installedIntl();
}

void setIntlSettings(const IntlSettings& settings) {
  std::lock_guard guard(intlMutex());
  installedIntl() = settings;
}

}  // namespace os
