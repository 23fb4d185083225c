// The operations of OSLSys that reach the desktop: links, starting programs,
// file types, the desktop folder, versions and network names.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMimeDatabase>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <sstream>

#include "files/desktop_entry.h"
#include "files/file_version.h"
#include "files/network_path.h"
#include "files/osl_sys.h"
#include "os/code_page.h"
#include "os/file.h"

extern char** environ;

namespace surva {
namespace {

namespace fs = std::filesystem;

// Starts argv[0] (searched on PATH when it has no folder) in workDir and
// waits for it to end; false when it could not be started.
bool spawnAndWait(const std::vector<std::string>& argv, const fs::path& workDir) {
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = 0;
  int error = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

fs::path linkFileName(fs::path name) {
  if (name.extension() != ".desktop") name.replace_extension(".desktop");
  return name;
}

}  // namespace

void OSLSys::CreateLink(const fs::path& target, const std::vector<std::string>& args, const fs::path& workDir,
                        const fs::path& shortCutName, const fs::path& icon, int) {
  const fs::path file = linkFileName(shortCutName);
  try {
    os::writeFileReplacing(file, desktopEntryText({file.stem().string(), target, args, workDir, icon}));
    // Desktops start only entries marked executable.
    fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
  } catch (const std::exception&) {
    // A link that cannot be written is passed over without a word.
  }
}

bool OSLSys::ExecAndWait(const fs::path& fileName, const std::vector<std::string>& params, int) {
  std::error_code error;
  if (fileName.empty() || !fs::exists(fileName, error)) return false;
  const fs::path file = fs::absolute(fileName, error);
  if (error) return false;
  std::vector<std::string> argv;
  if (fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0) {
    argv.push_back(file.string());
    argv.insert(argv.end(), params.begin(), params.end());
  } else {
    // A document opens in the program the desktop associates with it; the
    // opener takes the document alone.
    argv = {"xdg-open", file.string()};
  }
  return spawnAndWait(argv, file.parent_path());
}

std::string OSLSys::GetAssociatedProgramName(const fs::path& file) {
  QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(file.string()));
  if (!type.isValid() || type.isDefault()) return {};
  return os::utf8ToAnsi(type.comment().toStdString());
}

std::string OSLSys::GetDesktopPath() {
  std::string desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
  if (desktop.empty()) return {};
  std::error_code error;
  fs::create_directories(desktop, error);
  if (!desktop.ends_with('/')) desktop += '/';
  return desktop;
}

std::string OSLSys::GetFileVersion(const fs::path& fileName) {
  std::optional<FileVersionInfo> info = readFileVersion(fileName);
  return info ? info->text() : "NoVersionInfo";
}

bool OSLSys::GetFileVersion(const fs::path& fileName, uint16_t& v1, uint16_t& v2, uint16_t& v3, uint16_t& v4) {
  std::optional<FileVersionInfo> info = readFileVersion(fileName);
  if (!info) return false;
  v1 = info->parts[0];
  v2 = info->parts[1];
  v3 = info->parts[2];
  v4 = info->parts[3];
  return true;
}

std::string OSLSys::ConvertPathToUNC(const std::string& fileName, bool) {
  std::optional<std::string> remote;
  try {
    remote = networkNameOf(fileName, os::readWholeFile("/proc/self/mountinfo"));
  } catch (const std::exception&) {
    return fileName;
  }
  if (!remote) return fileName;
  // The server's name is kept only where it leads to the same folder here.
  std::error_code error;
  bool remoteFolder = fs::is_directory(fs::path(*remote).parent_path(), error);
  bool localFolder = fs::is_directory(fs::path(fileName).parent_path(), error);
  return !remoteFolder && localFolder ? fileName : *remote;
}

}  // namespace surva
