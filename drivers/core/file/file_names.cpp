#include "file/file_names.h"

#include <filesystem>

#include "os/code_page.h"
#include "os/file.h"

namespace mxe::driver {

namespace {
size_t lastSeparator(std::string_view path) { return path.find_last_of('/'); }

bool hasLowerCase(std::string_view text) {
  for (char c : text)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}
}  // namespace

std::string fioDefaultExt(std::string_view name, std::string_view extension) {
  std::string out(name.substr(0, 255));
  while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
  if (!out.empty() && out.back() == '.') {
    out.pop_back();
    return out;
  }
  const size_t separator = lastSeparator(out);
  const size_t dot = out.rfind('.');
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) return out;
  if (extension.empty()) return out;
  if (extension.front() != '.') out += '.';
  out += extension;
  return out;
}

std::string fioStripExtension(std::string_view path) {
  const size_t separator = lastSeparator(path);
  const size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator))
    return std::string(path.substr(0, dot));
  return std::string(path);
}

std::string companionFile(std::string_view tablePath, std::string_view extension) {
  const std::string base = fioStripExtension(tablePath);
  const std::filesystem::path wanted(base + std::string(extension));
  std::filesystem::path folder = wanted.parent_path();
  if (folder.empty()) folder = ".";
  if (auto found = os::findFileIgnoringCase(folder, wanted.filename().string())) return found->string();
  const std::string_view tableExt = tablePath.substr(base.size());
  const size_t separator = base.rfind('/');
  const std::string_view source =
      tableExt.empty() ? std::string_view(base).substr(separator == std::string::npos ? 0 : separator + 1) : tableExt;
  const bool lower = hasLowerCase(source);
  return base + (lower ? lowerAscii(extension) : std::string(extension));
}

std::string fioBaseName(std::string_view path, bool keepFolder, bool keepExtension) {
  std::string name(path);
  if (!keepFolder) {
    const size_t separator = lastSeparator(name);
    if (separator != std::string::npos) name.erase(0, separator + 1);
  }
  if (!keepExtension) name = fioStripExtension(name);
  if (!keepFolder && name.size() > 8) name.resize(8);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return keepFolder ? name : os::toUpper(name);
}

bool fioFileExists(const std::string& path) { return os::fileExists(path); }

std::string fioExtensionInAnyCase(const std::string& path) {
  if (os::fileExists(path)) return path;
  const std::filesystem::path wanted(path);
  std::filesystem::path folder = wanted.parent_path();
  if (folder.empty()) folder = ".";
  const auto found = os::findFileIgnoringCase(folder, wanted.filename().string());
  if (!found || found->stem().string() != wanted.stem().string()) return path;
  return (wanted.parent_path() / found->filename()).string();
}

bool fioDeleteFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return !std::filesystem::exists(path, ec);
}

}  // namespace mxe::driver
