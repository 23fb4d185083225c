/*
 * Derives the installation root from the program folder by a purely lexical rule, and finds the
 * running program through the /proc/self/exe link.
 */
#include "files/install_paths.h"

#include "os/code_page.h"

namespace surva {

std::filesystem::path installationRoot(const std::filesystem::path& programFolder) {
  std::filesystem::path folder = programFolder.lexically_normal();
  // After normalising, "/opt/x/PRG/" still ends in a separator and has an empty filename, so it is
  // cut to "/opt/x/PRG"; the root "/" is left as it is.
  if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) folder = folder.parent_path();
  if (os::equalsIgnoringCase(folder.filename().string(), "PRG") && folder.has_parent_path()) {
    return folder.parent_path();
  }
  return folder;
}

std::filesystem::path runningProgramFile() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::filesystem::path runningProgramFolder() { return runningProgramFile().parent_path(); }

}  // namespace surva
