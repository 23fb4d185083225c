/*
 * Implements OSLSys's file operations on std::filesystem and the os layer. Folder listings go
 * through sortedEntries, so every walk runs in name order, and wildcard work goes through
 * matchingFiles with fnmatch. Copies stream through os::ReplacementFile, and moves fall back to
 * copy and delete only across file systems. Batch operations keep going after a failure and report
 * false at the end, with progress going to os::ui when requested.
 */
#include "files/osl_sys.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>

#include "os/code_page.h"
#include "os/file.h"
#include "os/ui.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

bool entryExists(const fs::path& path) {
  std::error_code error;
  // symlink_status makes a dangling link count as present; when the status cannot be read, the
  // result is not-found, hence false.
  return fs::exists(fs::symlink_status(path, error));
}

std::vector<fs::directory_entry> sortedEntries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  // A listing error stops the walk quietly, and the entries read so far are still returned.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A folder path without its trailing separators (but / stays /).
fs::path withoutTrailingSeparators(const fs::path& dir) {
  std::string text = dir.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The folder a pattern names; the current one for a bare name.
fs::path folderOf(const fs::path& pattern) { return pattern.has_parent_path() ? pattern.parent_path() : fs::path("."); }

// A copy into the folder itself or below it would copy its own copies without end.
bool isSameOrBelow(const fs::path& path, const fs::path& folder) {
  std::error_code error;
  fs::path inner = fs::weakly_canonical(path, error), outer = fs::weakly_canonical(folder, error);
  // Paths are compared element by element, so /data/ab is not counted as below /data/a.
  auto [outerEnd, innerEnd] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return !error && outerEnd == outer.end();
}

// The entries of a folder (not folders) whose names match the mask, any case.
std::vector<fs::path> matchingFiles(const fs::path& folder, const std::string& mask) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : sortedEntries(folder)) {
    // symlink_status counts a link to a folder as a file, so the link itself is matched and
    // transferred.
    if (entry.symlink_status().type() == fs::file_type::directory) continue;
    if (::fnmatch(mask.c_str(), entry.path().filename().c_str(), FNM_CASEFOLD) == 0) files.push_back(entry.path());
  }
  return files;
}

void reportProgress(bool withDialog, const std::string& what, size_t done, size_t total) {
  // A total of zero reports 100; otherwise 3 of 4 done reports 75 percent.
  if (withDialog) os::ui::progress(what, total == 0 ? 100 : int(done * 100 / total));
}

// Copies or moves every file matching the pattern into toDir.
template <typename Transfer>
bool transferWildcard(const fs::path& pattern, const fs::path& toDir, bool withDialog, Transfer transfer) {
  std::vector<fs::path> files = matchingFiles(folderOf(pattern), pattern.filename().string());
  // An empty match returns true before toDir is created.
  if (files.empty()) return true;
  std::error_code error;
  fs::create_directories(toDir, error);
  bool result = true;
  for (size_t i = 0; i < files.size(); ++i) {
    reportProgress(withDialog, "", i, files.size());
    // The transfer is called before && result, so every file is still attempted after one fails.
    result = transfer(files[i], toDir / files[i].filename()) && result;
  }
  reportProgress(withDialog, "", files.size(), files.size());
  return result;
}

}  // namespace

bool OSLSys::CopyFile(const fs::path& fromFile, const fs::path& toFile, bool failIfExist, bool withDialog) {
  if (failIfExist && entryExists(toFile)) return false;
  try {
    os::File in = os::File::open(fromFile, os::Access::ReadOnly, os::Share::DenyNone);
    const uint64_t size = in.size();
    const std::string shownName = os::utf8ToAnsi(fromFile.filename().string());
    os::ReplacementFile out(toFile);
    std::vector<char> buffer(1 << 20);
    // The loop reads until a read returns zero bytes rather than trusting size, which is used only
    // for the progress display.
    for (uint64_t offset = 0;;) {
      reportProgress(withDialog, shownName, offset, size);
      size_t n = in.readAt(offset, buffer.data(), buffer.size());
      if (n == 0) break;
      out.file().writeAt(offset, buffer.data(), n);
      offset += n;
    }
    out.commit();
    // A copied program must stay executable.
    fs::permissions(toFile, fs::status(fromFile).permissions() & fs::perms::all, fs::perm_options::replace);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool OSLSys::MoveFile(const fs::path& fromFile, const fs::path& toFile, bool failIfExist) {
  if (failIfExist && entryExists(toFile)) return false;
  std::error_code error;
  if (!entryExists(fromFile)) return false;
  // rename replaces a present target; only a cross-device failure of a regular file falls back to
  // copy and delete.
  fs::rename(fromFile, toFile, error);
  if (!error) return true;
  if (error != std::errc::cross_device_link || !fs::is_regular_file(fs::symlink_status(fromFile))) return false;
  // The source is deleted only after the copy succeeded.
  return CopyFile(fromFile, toFile, false) && DelFile(fromFile);
}

bool OSLSys::DelFile(const fs::path& file) {
  try {
    os::removeFile(file);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool OSLSys::DelDir(const fs::path& dir) {
  std::error_code error;
  // A link to a folder is not a folder here, so it is refused rather than followed.
  if (!fs::is_directory(fs::symlink_status(dir, error))) return false;
  fs::remove_all(dir, error);
  return !error;
}

bool OSLSys::CopyDir(const fs::path& fromDir, const fs::path& toDir) {
  const fs::path from = withoutTrailingSeparators(fromDir), to = withoutTrailingSeparators(toDir);
  std::error_code error;
  // The containment check stops a copy into the source itself, which would otherwise recurse into
  // its own copies.
  if (!fs::is_directory(fs::symlink_status(from, error)) || isSameOrBelow(to, from)) return false;
  fs::create_directories(to, error);
  if (error) return false;
  bool result = true;
  for (const fs::directory_entry& entry : sortedEntries(from)) {
    const fs::path target = to / entry.path().filename();
    switch (entry.symlink_status().type()) {
      case fs::file_type::directory:
        result = CopyDir(entry.path(), target) && result;
        break;
      case fs::file_type::symlink:
        // copy_symlink fails when the target exists, so the target is removed first; an error from
        // remove is overwritten by copy_symlink's.
        fs::remove(target, error);
        fs::copy_symlink(entry.path(), target, error);
        result = !error && result;
        break;
      default:
        result = CopyFile(entry.path(), target, false) && result;
    }
  }
  return result;
}

bool OSLSys::MoveDir(const fs::path& fromDir, const fs::path& toDir, bool withDialog) {
  const fs::path from = withoutTrailingSeparators(fromDir), to = withoutTrailingSeparators(toDir);
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(from, error))) return false;
  // Only 0 and 100 percent are reported, since rename gives no steps in between.
  reportProgress(withDialog, "", 0, 1);
  fs::rename(from, to, error);
  bool moved = !error || (error == std::errc::cross_device_link && CopyDir(from, to) && DelDir(from));
  reportProgress(withDialog, "", 1, 1);
  return moved;
}

bool OSLSys::CopyWildcard(const fs::path& pattern, const fs::path& toDir, bool withDialog) {
  return transferWildcard(pattern, toDir, withDialog,
                          [](const fs::path& from, const fs::path& to) { return CopyFile(from, to, false); });
}

bool OSLSys::MoveWildcard(const fs::path& pattern, const fs::path& toDir, bool withDialog) {
  return transferWildcard(pattern, toDir, withDialog,
                          [](const fs::path& from, const fs::path& to) { return MoveFile(from, to, false); });
}

bool OSLSys::DelWilcard(const fs::path& pattern) {
  bool result = true;
  for (const fs::path& file : matchingFiles(folderOf(pattern), pattern.filename().string())) result = DelFile(file) && result;
  return result;
}

bool OSLSys::IsDirectory(const fs::path& path) {
  std::error_code error;
  // Unlike the other tests, this one follows links, so a link to a folder counts as a folder.
  return fs::is_directory(path, error);
}

bool OSLSys::IsFileInUse(const fs::path& file) {
  if (!entryExists(file)) return false;
  try {
    // Any failure to open, such as a missing read permission, also counts as in use.
    os::File::open(file, os::Access::ReadOnly, os::Share::Exclusive).close();
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

// access checks against the real user id, and a missing path fails, which gives true.
bool OSLSys::IsReadOnly(const fs::path& file) { return ::access(file.c_str(), W_OK) != 0; }

int OSLSys::GetFilesCountFromDir(const fs::path& dir, bool includeSubFolders) {
  int count = 0;
  for (const fs::directory_entry& entry : sortedEntries(dir)) {
    if (entry.symlink_status().type() == fs::file_type::directory) {
      // Links to folders are counted as files and are not descended into.
      if (includeSubFolders) count += GetFilesCountFromDir(entry.path(), true);
    } else {
      ++count;
    }
  }
  return count;
}

void OSLSys::FindAllFiles(std::vector<fs::path>& fileList, const fs::path& rootFolder, const std::string& mask,
                          bool recurse) {
  if (recurse) {
    // Subfolders are added before the folder's own files, so the deepest matches come first.
    for (const fs::directory_entry& entry : sortedEntries(rootFolder)) {
      if (entry.symlink_status().type() == fs::file_type::directory) FindAllFiles(fileList, entry.path(), mask, true);
    }
  }
  std::vector<fs::path> files = matchingFiles(rootFolder, mask);
  fileList.insert(fileList.end(), files.begin(), files.end());
}

bool OSLSys::MoveAllFiles(const fs::path& fromDir, const fs::path& toDir, std::string& errorText, bool failIfExist) {
  errorText.clear();
  std::vector<fs::directory_entry> entries = sortedEntries(fromDir);
  // An empty or unreadable fromDir returns true and is left in place.
  if (entries.empty()) return true;
  std::error_code error;
  fs::create_directories(toDir, error);
  bool result = true;
  for (const fs::directory_entry& entry : entries) {
    // Folders are moved by MoveFile too; across file systems only regular files can move, so a
    // folder there fails.
    if (!MoveFile(entry.path(), toDir / entry.path().filename(), failIfExist)) {
      result = false;
      errorText += os::utf8ToAnsi(entry.path().string()) + " konnte nicht verschoben werden.\r\n";
    }
  }
  // The short circuit deletes fromDir only when every entry moved.
  return result && DelDir(fromDir);
}

std::string OSLSys::GetParentFolder(const std::string& folder) {
  std::string text = folder;
  // Only one trailing slash is dropped: "/A/B/" gives "/A/B", rfind finds index 2, so the result
  // is "/A/". A name without any slash gives an empty result.
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

}  // namespace surva
