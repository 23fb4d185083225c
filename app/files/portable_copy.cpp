/*
 * Turns a chosen folder into a checked copy plan and then carries it out. planPortableCopy
 * resolves the installation root and the target <chosen>/Surva to canonical paths, refuses a
 * target at or inside the installation, refuses a Surva or Surva/PRG that is a link or not a
 * folder, and lists source and target pairs plus a library pattern. runPortableCopy repeats the
 * folder checks just before creating the folders, copies each pair through OSLSys and collects the
 * sources that failed. exchangeFilesIn and deleteExchangeFiles are a separate pair for the *.sur
 * files in a folder.
 */
#include "files/portable_copy.h"

#include <algorithm>

#include "files/install_paths.h"
#include "files/osl_sys.h"
#include "os/code_page.h"
#include "os/file.h"
#include "os/folder_listings.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

// Compares whole path components, so the result is true when path equals folder or lies below it:
// /x/Surva is inside /x, but /x/PRG2 is not inside /x/PRG, because PRG2 and PRG differ as
// components.
bool isSameOrInside(const fs::path& path, const fs::path& folder) {
  auto [folderEnd, pathEnd] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folderEnd == folder.end();
}

// A folder of the copy that may exist already, but only as a real folder.
void checkCopyFolder(const fs::path& folder) {
  // symlink_status does not follow a link, so a link named Surva counts as a link rather than as
  // the folder it points to; a missing folder passes, because it is created later.
  fs::file_status status = fs::symlink_status(folder);
  if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_directory(status))) {
    throw EPortableCopy(os::utf8ToAnsi("Das Zielverzeichnis enthält " + folder.string() +
                                       " als Verknüpfung oder Datei; die USB-Version wird dort nicht angelegt."));
  }
}

// The name is matched ignoring case, and the target keeps the spelling found on disk, so
// Surva.conf stays Surva.conf in the copy; a missing match or one that is not a regular file is
// left out without an error.
void addIfPresent(PortableCopyPlan& plan, const fs::path& folder, const std::string& name, const fs::path& targetFolder) {
  std::optional<fs::path> found = os::findFileIgnoringCase(folder, name);
  if (found && fs::is_regular_file(*found)) plan.files.emplace_back(*found, targetFolder / found->filename());
}

}  // namespace

PortableCopyPlan planPortableCopy(const fs::path& chosenFolder, const PortableCopySource& source) {
  std::error_code error;
  // The error_code only keeps is_directory from throwing, so an unreadable folder is reported as
  // missing.
  if (chosenFolder.empty() || !fs::is_directory(chosenFolder, error)) {
    throw EPortableCopy(os::utf8ToAnsi("Das Zielverzeichnis " + chosenFolder.string() + " gibt es nicht."));
  }
  // canonical resolves links and "..", so a chosen folder reached through a link is compared by
  // where it really lies; it throws filesystem_error when the root does not exist.
  fs::path root = fs::canonical(installationRoot(source.programFolder));
  PortableCopyPlan plan;
  plan.targetRoot = fs::canonical(chosenFolder) / "Surva";
  // The target root is checked rather than the chosen folder, so choosing the parent of an
  // installation folder that is itself named Surva is refused too.
  if (isSameOrInside(plan.targetRoot, root)) {
    throw EPortableCopy(os::utf8ToAnsi("Die USB-Version kann nicht innerhalb der Installation (" + root.string() +
                                       ") angelegt werden. Wählen Sie ein anderes Zielverzeichnis."));
  }
  checkCopyFolder(plan.targetRoot);
  checkCopyFolder(plan.targetRoot / "PRG");

  fs::path prg = plan.targetRoot / "PRG";
  // The starter is the file named surva in the root, in any case. It is skipped when it is the
  // program itself, as happens when the program folder is not named PRG and is therefore its own
  // root; equivalent compares the file itself, not the spelling.
  std::optional<fs::path> starter = os::findFileIgnoringCase(root, "surva");
  if (starter && fs::is_regular_file(*starter) && !fs::equivalent(*starter, source.programFile)) {
    plan.files.emplace_back(*starter, plan.targetRoot / starter->filename());
  }
  // Copy order is starter, Surva.conf, program, survau.conf; the libraries come last, through the
  // pattern.
  addIfPresent(plan, source.programFolder, "surva.conf", prg);
  plan.files.emplace_back(source.programFile, prg / source.programFile.filename());
  addIfPresent(plan, source.programFolder, "survau.conf", prg);
  // Only the pattern is stored; CopyWildcard expands it at run time, so a library added later is
  // picked up without changing this list.
  plan.libraryPattern = source.programFolder / "libmxe*.so";
  return plan;
}

std::vector<fs::path> runPortableCopy(const PortableCopyPlan& plan) {
  // The checks run again because the folders may have changed since planning; create_directory
  // does nothing for a folder that already exists, so a second copy into the same place goes
  // ahead.
  checkCopyFolder(plan.targetRoot);
  fs::create_directory(plan.targetRoot);
  checkCopyFolder(plan.targetRoot / "PRG");
  fs::create_directory(plan.targetRoot / "PRG");
  std::vector<fs::path> failed;
  for (const auto& [source, target] : plan.files) {
    // Passing false as the third argument lets an existing target be replaced, so a repeated copy
    // refreshes every file.
    if (!OSLSys::CopyFile(source, target, false)) failed.push_back(source);
  }
  // A failed wildcard copy is reported by its pattern, because it is not known here which library
  // failed.
  if (!plan.libraryPattern.empty() && !OSLSys::CopyWildcard(plan.libraryPattern, plan.targetRoot / "PRG", false)) {
    failed.push_back(plan.libraryPattern);
  }
  return failed;
}

std::vector<fs::path> exchangeFilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  // A listing error ends the loop quietly, so a missing folder gives an empty list.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // symlink_status keeps links to .sur files and folders named *.sur out of the list.
    if (it->symlink_status().type() != fs::file_type::regular) continue;
    if (os::toLower(it->path().extension().string()) == ".sur") files.push_back(it->path());
  }
  // The extension is lowercased before comparing, so ALT.SUR counts; sorting gives the caller a
  // fixed order.
  std::sort(files.begin(), files.end());
  return files;
}

void deleteExchangeFiles(const std::vector<fs::path>& files) {
  // One that cannot be deleted is passed over: the next copy offers it again.
  for (const fs::path& file : files) OSLSys::DelFile(file);
}

}  // namespace surva
