#include "file/file_swap.h"

#include <string_view>
#include <system_error>

#include "file/file_names.h"
#include "os/code_page.h"
#include "os/os_error.h"

namespace mxe::driver {

namespace {

// A name the note may give: a plain name in the table's folder.
bool plainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// A note only ever moves files over the table and its companions.
bool companionOf(const std::filesystem::path& tablePath, std::string_view target) {
  return plainName(target) &&
         os::equalsIgnoringCase(fioStripExtension(target), fioStripExtension(tablePath.filename().string()));
}

// The permission bits `target` has, or the table's when it is missing.
std::filesystem::perms permissionsFor(const std::filesystem::path& target, const std::filesystem::path& tablePath) {
  std::error_code error;
  auto status = std::filesystem::status(target, error);
  if (error || !std::filesystem::exists(status)) status = std::filesystem::status(tablePath, error);
  return status.permissions();
}

}  // namespace

std::filesystem::path fileSwapNote(const std::filesystem::path& tablePath) {
  return tablePath.parent_path() / ("." + tablePath.filename().string() + ".swap");
}

FileSwap::FileSwap(std::filesystem::path tablePath) : tablePath_(std::move(tablePath)) {}

FileSwap::~FileSwap() {
  if (committed_) return;
  std::error_code ignored;
  for (const Move& move : moves_) std::filesystem::remove(move.newFile, ignored);
}

void FileSwap::add(const std::filesystem::path& newFile, const std::filesystem::path& target) {
  moves_.push_back({newFile, target, nullptr});
}

void FileSwap::add(os::File& handle, const std::filesystem::path& target) {
  moves_.push_back({handle.path(), target, &handle});
}

void FileSwap::commit() {
  std::string note;
  for (const Move& move : moves_) {
    std::error_code error;
    std::filesystem::permissions(move.newFile, permissionsFor(move.target, tablePath_), error);
    if (error) throw os::OsError(error.value(), "set permissions of " + move.newFile.string());
    if (move.handle) {
      move.handle->flush();
    } else {
      os::File::open(move.newFile, os::Access::ReadOnly, os::Share::Exclusive).flush();
    }
    note += move.newFile.filename().string() + "\t" + move.target.filename().string() + "\n";
  }
  // From here on the moves are as good as made: the new files stay, and the
  // next open finishes what a killed process left.
  os::writeFileReplacing(fileSwapNote(tablePath_), note);
  committed_ = true;
  for (const Move& move : moves_) {
    if (move.handle) {
      move.handle->moveOver(move.target);
    } else {
      os::replaceFile(move.newFile, move.target);
    }
  }
  std::error_code ignored;  // a note left behind names nothing left to move
  std::filesystem::remove(fileSwapNote(tablePath_), ignored);
}

void finishFileSwap(const std::filesystem::path& tablePath) {
  const std::filesystem::path note = fileSwapNote(tablePath);
  if (!os::fileExists(note)) return;
  const std::string lines = os::readWholeFile(note);
  const std::filesystem::path folder = tablePath.parent_path();
  size_t at = 0;
  for (size_t end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string_view line(lines.data() + at, end - at);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view newName = line.substr(0, tab), target = line.substr(tab + 1);
    if (!plainName(newName) || !companionOf(tablePath, target)) continue;
    // A file moved already is no longer there under its new name.
    if (os::fileExists(folder / std::string(newName)))
      os::replaceFile(folder / std::string(newName), folder / std::string(target));
  }
  std::error_code error;
  std::filesystem::remove(note, error);
  if (error) throw os::OsError(error.value(), "remove " + note.string());
}

}  // namespace mxe::driver
