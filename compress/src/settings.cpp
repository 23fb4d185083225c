#include "settings.h"

#include <charconv>
#include <mutex>

#include "os/library.h"
#include "zip_errors.h"

namespace mxezip {
namespace {

std::mutex& settingsMutex() {
  static std::mutex m;
  return m;
}

// The settings at load: the defaults, with the expand cap of the ini file
// beside the library.
CompressionSettings loadedSettings() {
  CompressionSettings s;
  try {
    if (const auto folder = os::moduleFolder(reinterpret_cast<const void*>(&loadedSettings)))
      s.expandLimit = expandLimitFrom(os::IniFile::load(*folder / "mxecrypt7.ini"));
  } catch (const std::exception&) {
    // An unreadable file leaves the default.
  }
  return s;
}

CompressionSettings& settings() {
  static CompressionSettings s = loadedSettings();
  return s;
}

}  // namespace

CompressionSettings currentSettings() {
  std::lock_guard lock(settingsMutex());
  return settings();
}

void setPackLevel(int level) {
  // The compressor picks its parameters from a table by the level; nothing
  // outside the table may get that far.
  if (level < 0 || level > 9)
    throw EInvalidSetting("Compression level " + std::to_string(level) + " is outside 0 to 9");
  std::lock_guard lock(settingsMutex());
  settings().packLevel = level;
}

void setEntryName(std::string name) {
  std::lock_guard lock(settingsMutex());
  settings().entryName = std::move(name);
}

void setExpandLimit(uint64_t bytes) {
  if (bytes == 0) throw EInvalidSetting("The expand limit must be positive");
  std::lock_guard lock(settingsMutex());
  settings().expandLimit = bytes;
}

void resetSettings() {
  std::lock_guard lock(settingsMutex());
  settings() = loadedSettings();
}

uint64_t expandLimitFrom(const os::IniFile& ini) {
  const std::optional<std::string> text = ini.value("Limits", "ExpandLimit");
  if (!text) return kDefaultExpandLimit;
  uint64_t value = 0;
  const char* const end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  return error == std::errc() && stop == end && value > 0 ? value : kDefaultExpandLimit;
}

std::string trimmedName(const std::string& name) {
  size_t b = 0, e = name.size();
  while (b < e && static_cast<unsigned char>(name[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(name[e - 1]) <= ' ') --e;
  return name.substr(b, e - b);
}

}  // namespace mxezip
