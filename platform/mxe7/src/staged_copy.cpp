#include "staged_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "errors.h"
#include "os/file.h"
#include "os/folder_listings.h"

namespace mxe7 {

namespace fs = std::filesystem;

namespace {

// The hidden folder's name before its random part: short, since the
// drivers take a table's path only up to 255 bytes, and the copy's path is
// the target's with this folder in it.
constexpr const char* kFolderPrefix = ".~";

// An error number of the engine: a file cannot be created.
constexpr int32_t kErrFileCreate = 1600;

bool present(const fs::path& path) {
  struct stat st = {};
  return ::lstat(path.c_str(), &st) == 0;
}

// One file of the move: a new one over its target, or a target that goes.
struct Move {
  Move(fs::path staged, fs::path target) : staged(std::move(staged)), target(std::move(target)) {}
  fs::path staged;  // empty: the target goes
  fs::path target;
  bool replaces = false;  // the target was there before
  os::File stagedFile, heldTarget;
  fs::path kept;  // the replaced file's second name, to put it back; empty when it has none
  bool done = false;
};

// Puts the moves made back as they were, latest first: a replaced file
// takes its name again, a file that had no forerunner goes.
void undo(std::vector<Move>& moves) noexcept {
  for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
    if (!move->done) continue;
    if (!move->kept.empty()) {
      ::rename(move->kept.c_str(), move->target.c_str());
    } else if (!move->replaces) {
      ::unlink(move->target.c_str());
    }
  }
}

}  // namespace

StagedCopy::StagedCopy(fs::path folder, fs::path path) : folder_(std::move(folder)), path_(std::move(path)) {}

std::unique_ptr<StagedCopy> StagedCopy::beside(const char* target) {
  // The target's name as given, relative or not, keeps the copy's path as
  // short as the target's allows.
  const fs::path given(target);
  const std::string name = given.filename().string();
  try {
    if (name.empty() || name == "." || name == "..") throw os::OsError(EISDIR, "copy to " + given.string());
    const fs::path folder = os::createTemporaryFolder(given.parent_path(), kFolderPrefix);
    return std::unique_ptr<StagedCopy>(new StagedCopy(folder, folder / name));
  } catch (const os::OsError&) {
    std::error_code error;
    const fs::path absolute = fs::absolute(given, error);
    reportError(kErrFileCreate, (error ? given : absolute).string());
    return nullptr;
  }
}

StagedCopy::~StagedCopy() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

bool StagedCopy::moveIntoPlace(const std::string& named, const std::vector<std::string>& dropped) {
  const fs::path destination = path_.parent_path().parent_path();
  const os::FolderNames staged = os::FolderNames::read(folder_);
  // A companion takes the place of the target's companion of that name in
  // any letter case; the named file is made under its exact name.
  const auto targetOf = [&](const std::string& name) {
    return os::findFileIgnoringCase(destination, name).value_or(destination / name);
  };
  std::vector<Move> moves;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    if (name != named) moves.emplace_back(entry.path(), targetOf(name));
  }
  for (const std::string& name : dropped)
    if (!staged.find(name))
      if (auto old = os::findFileIgnoringCase(destination, name)) moves.emplace_back(fs::path(), *old);
  moves.emplace_back(folder_ / named, destination / named);

  // Every file to be replaced held against its users before anything
  // moves, as a create over it would open it.
  for (Move& move : moves) {
    move.replaces = present(move.target);
    if (!move.replaces) continue;
    try {
      move.heldTarget = os::File::open(move.target, os::Access::ReadWrite, os::Share::Exclusive);
    } catch (const os::OsError&) {
      reportError(kErrFileCreate, move.target.string());
      return false;
    }
  }
  for (Move& move : moves) {
    if (move.staged.empty()) continue;
    move.stagedFile = os::File::open(move.staged, os::Access::ReadOnly, os::Share::Exclusive);
    move.stagedFile.flush();
    // A replaced file's permission bits stay with its name.
    if (move.replaces) {
      struct stat st = {};
      if (::fstat(move.heldTarget.descriptor(), &st) == 0 &&
          ::fchmod(move.stagedFile.descriptor(), st.st_mode & 07777) != 0)
        throw os::OsError(errno, "set permissions of " + move.staged.string());
    }
  }
  // A second name for each replaced file lets a move that fails put the
  // ones made before it back (a file system without links keeps none).
  for (Move& move : moves) {
    if (!move.replaces) continue;
    move.kept = folder_ / (move.target.filename().string() + ".~old");
    if (::link(move.target.c_str(), move.kept.c_str()) != 0) move.kept.clear();
  }
  try {
    for (Move& move : moves) {
      if (move.staged.empty()) {
        if (::unlink(move.target.c_str()) != 0) throw os::OsError(errno, "delete " + move.target.string());
      } else {
        move.stagedFile.moveOver(move.target);
      }
      move.done = true;
    }
  } catch (...) {
    undo(moves);
    throw;
  }
  return true;
}

}  // namespace mxe7
