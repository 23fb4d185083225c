#include "file/file_swap.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

#include "file/file_names.h"
#include "os/code_page.h"

namespace mxe::driver {

namespace {

// The name of the note beside the table at `tablePath`, put together as
// text: every open looks for it.
std::string swapNoteName(const std::string& table) {
  const size_t separator = table.rfind('/');
  const size_t nameAt = separator == std::string::npos ? 0 : separator + 1;
  std::string note;
  note.reserve(table.size() + 6);
  note.append(table, 0, nameAt).append(1, '.').append(table, nameAt).append(".swap");
  return note;
}

// A file as a note records it: which file it is and what it held then. A
// file written or replaced since has another size or change time, or
// another inode; a missing file is recorded as such.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t seconds = 0, nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const struct stat& st) {
  return {true, uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
          int64_t(st.st_mtim.tv_nsec)};
}

// The stamp of the file named `path`; a missing one is stamped missing,
// any other failure throws.
FileStamp stampOf(const std::filesystem::path& path) {
  struct stat st = {};
  if (::stat(path.c_str(), &st) == 0) return stampOf(st);
  if (errno == ENOENT) return {};
  throw os::OsError(errno, "stat " + path.string());
}

FileStamp stampOf(const os::File& file) {
  struct stat st = {};
  if (::fstat(file.descriptor(), &st) != 0) throw os::OsError(errno, "stat " + file.path().string());
  return stampOf(st);
}

std::string stampText(const FileStamp& stamp) {
  if (!stamp.exists) return "-";
  return std::to_string(stamp.device) + ":" + std::to_string(stamp.inode) + ":" + std::to_string(stamp.size) + ":" +
         std::to_string(stamp.seconds) + ":" + std::to_string(stamp.nanoseconds);
}

// Reads a stamp written by stampText; nothing when the text is no stamp.
std::optional<FileStamp> parseStamp(std::string_view text) {
  if (text == "-") return FileStamp{};
  FileStamp stamp{true};
  std::string_view parts[5];
  for (std::string_view& part : parts) {
    const size_t colon = std::min(text.find(':'), text.size());
    part = text.substr(0, colon);
    text.remove_prefix(std::min(text.size(), colon + 1));
  }
  auto number = [](std::string_view digits, auto& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
  };
  if (!text.empty() || !number(parts[0], stamp.device) || !number(parts[1], stamp.inode) ||
      !number(parts[2], stamp.size) || !number(parts[3], stamp.seconds) || !number(parts[4], stamp.nanoseconds))
    return std::nullopt;
  return stamp;
}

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

// One move of a note.
struct NoteLine {
  std::filesystem::path newFile, target;
  FileStamp newStamp, targetStamp;
};

std::string noteLine(const std::filesystem::path& newFile, const std::filesystem::path& target,
                     const FileStamp& newStamp, const FileStamp& targetStamp) {
  return newFile.filename().string() + "\t" + target.filename().string() + "\t" + stampText(newStamp) + "\t" +
         stampText(targetStamp) + "\n";
}

// The note's moves; nothing when a line is not one this code writes (a
// note cut short, or naming files outside the table's companions).
std::optional<std::vector<NoteLine>> parseNote(const std::string& text, const std::filesystem::path& tablePath) {
  const std::filesystem::path folder = tablePath.parent_path();
  std::vector<NoteLine> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string_view fields[4];
    std::string_view rest(text.data() + at, end - at);
    for (int i = 0; i < 4; ++i) {
      const size_t tab = i < 3 ? rest.find('\t') : rest.size();
      if (tab == std::string_view::npos) return std::nullopt;
      fields[i] = rest.substr(0, tab);
      rest.remove_prefix(std::min(rest.size(), tab + 1));
    }
    const auto newStamp = parseStamp(fields[2]);
    const auto targetStamp = parseStamp(fields[3]);
    if (!plainName(fields[0]) || !companionOf(tablePath, fields[1]) || !newStamp || !newStamp->exists || !targetStamp)
      return std::nullopt;
    lines.push_back({folder / std::string(fields[0]), folder / std::string(fields[1]), *newStamp, *targetStamp});
  }
  if (at != text.size() || lines.empty()) return std::nullopt;
  return lines;
}

enum class MoveState {
  Pending,  // both files are as recorded: the move is still to be made
  Done,     // the new file bears the target's name
  Stale,    // either file is another than the note recorded
};

MoveState stateOf(const NoteLine& line) {
  const FileStamp newFile = stampOf(line.newFile);
  const FileStamp target = stampOf(line.target);
  if (newFile == line.newStamp && target == line.targetStamp) return MoveState::Pending;
  if (!newFile.exists && target == line.newStamp) return MoveState::Done;
  return MoveState::Stale;
}

// The same contents as far as a copy or a move to another disk keeps them
// (size and modification time), whatever file holds them now.
bool sameContents(const FileStamp& now, const FileStamp& recorded) {
  return now.exists && recorded.exists && now.size == recorded.size && now.seconds == recorded.seconds &&
         now.nanoseconds == recorded.nanoseconds;
}

// What a note asks for, read while the caller holds the table.
struct NoteReading {
  std::vector<NoteLine> lines;    // every move it names; empty for a note cut short
  std::vector<NoteLine> pending;  // the moves still to be made
  bool stale = false;             // a file is another than the note recorded: no move may be made
};

NoteReading readNote(const std::filesystem::path& tablePath) {
  std::string text;
  try {
    text = os::readWholeFile(fileSwapNote(tablePath));
  } catch (const os::OsError& e) {
    if (e.code() == ENOENT) return {};  // gone since it was seen: its moves are made
    throw;
  }
  std::optional<std::vector<NoteLine>> lines = parseNote(text, tablePath);
  if (!lines) return {};
  NoteReading reading{std::move(*lines)};
  for (const NoteLine& line : reading.lines) {
    switch (stateOf(line)) {
      case MoveState::Pending: reading.pending.push_back(line); break;
      case MoveState::Done: break;
      case MoveState::Stale: reading.stale = true; break;
    }
  }
  if (reading.stale) reading.pending.clear();
  return reading;
}

// The note's moves still to be made; empty when it asks for none (every
// move made, or any of its files changed since: then none of its moves may
// be made, lest a restored or new table get another's companions).
std::vector<NoteLine> pendingMoves(const std::filesystem::path& tablePath) { return readNote(tablePath).pending; }

// A stale note whose swap was cut between its moves, the files changed
// since (copied, touched, moved to another disk and back): the table holds
// what the swap's new table file held, while a companion still holds what
// it held before the swap. Read together they pair records with another
// file's memos. Returns the first such companion's move.
std::optional<NoteLine> tornMove(const NoteReading& reading) {
  if (!reading.stale || reading.lines.empty()) return std::nullopt;
  const NoteLine& table = reading.lines.front();
  if (os::fileExists(table.newFile) || !sameContents(stampOf(table.target), table.newStamp)) return std::nullopt;
  for (size_t i = 1; i < reading.lines.size(); ++i) {
    const NoteLine& line = reading.lines[i];
    const FileStamp target = stampOf(line.target);
    if (sameContents(target, line.newStamp)) continue;  // moved, or put in place by hand
    // Either the move was never made (its new file is still there), or the
    // companion holds its old contents.
    if (os::fileExists(line.newFile) || sameContents(target, line.targetStamp)) return line;
  }
  return std::nullopt;
}

// The new files of a note that asks for nothing and still lie beside the
// table exactly as it recorded them: full-size copies nothing else names.
// A torn note's new files are the user's way to finish its swap: they stay.
void removeLeftNewFiles(const NoteReading& reading) {
  if (tornMove(reading)) return;
  std::error_code ignored;
  for (const NoteLine& line : reading.lines) {
    if (stampOf(line.newFile) == line.newStamp) std::filesystem::remove(line.newFile, ignored);
  }
}

void removeNote(const std::filesystem::path& tablePath) {
  std::error_code error;
  std::filesystem::remove(fileSwapNote(tablePath), error);
  if (error) throw os::OsError(error.value(), "remove " + fileSwapNote(tablePath).string());
}

}  // namespace

void takePermissionsOf(const std::filesystem::path& newFile, const std::filesystem::path& target,
                       const std::filesystem::path& tablePath) {
  std::error_code error;
  auto status = std::filesystem::status(target, error);
  if (error || !std::filesystem::exists(status)) status = std::filesystem::status(tablePath, error);
  if (error || !std::filesystem::exists(status)) return;  // neither there: the new file keeps its own
  std::filesystem::permissions(newFile, status.permissions(), error);
  if (error) throw os::OsError(error.value(), "set permissions of " + newFile.string());
}

std::filesystem::path fileSwapNote(const std::filesystem::path& tablePath) { return swapNoteName(tablePath.native()); }

FileSwap::FileSwap(std::filesystem::path tablePath) : tablePath_(std::move(tablePath)) {}

FileSwap::~FileSwap() {
  if (committed_) return;
  std::error_code ignored;
  for (const Move& move : moves_) std::filesystem::remove(move.newFile, ignored);
}

void FileSwap::checkBeside(const std::filesystem::path& newFile, const std::filesystem::path& target) const {
  // The note names each file by its name in the table's folder.
  if (newFile.parent_path() != tablePath_.parent_path() || target.parent_path() != tablePath_.parent_path() ||
      !plainName(newFile.filename().string()) || !companionOf(tablePath_, target.filename().string()))
    throw os::OsError(0, target.string() + " is not beside its table " + tablePath_.string() +
                             " (a link into another folder, or another name): it cannot be replaced with the table");
}

void FileSwap::add(const std::filesystem::path& newFile, const std::filesystem::path& target) {
  checkBeside(newFile, target);
  moves_.push_back({newFile, target, nullptr});
}

void FileSwap::add(os::File& handle, const std::filesystem::path& target) {
  checkBeside(handle.path(), target);
  moves_.push_back({handle.path(), target, &handle});
}

void FileSwap::move(const Move& move) {
  if (move.handle) {
    move.handle->moveOver(move.target);
  } else {
    os::replaceFile(move.newFile, move.target);
  }
}

void FileSwap::commit() {
  std::string note;
  for (const Move& move : moves_) {
    takePermissionsOf(move.newFile, move.target, tablePath_);
    FileStamp stamp;
    if (move.handle) {
      move.handle->flush();
      stamp = stampOf(*move.handle);
    } else {
      os::File file = os::File::open(move.newFile, os::Access::ReadOnly, os::Share::Exclusive);
      file.flush();
      stamp = stampOf(file);
    }
    note += noteLine(move.newFile, move.target, stamp, stampOf(move.target));
  }
  // From here on a killed process leaves the moves to the next one that
  // holds the table alone.
  os::writeFileReplacing(fileSwapNote(tablePath_), note);
  for (size_t i = 0; i < moves_.size(); ++i) {
    try {
      move(moves_[i]);
    } catch (const os::OsError& e) {
      if (i > 0) {
        committed_ = true;
        throw SwapUnfinished(e);
      }
      // Nothing moved: the swap is given up. A note that stays names new
      // files the destructor deletes, and so asks for nothing.
      dropSwapNoteQuietly(tablePath_);
      throw;
    }
  }
  committed_ = true;
  dropSwapNoteQuietly(tablePath_);  // a note left behind names moves made, and asks for nothing
}

SwapNote readSwapNote(const std::string& tablePath) {
  if (!os::fileExists(swapNoteName(tablePath))) return SwapNote::None;
  const NoteReading reading = readNote(tablePath);
  if (tornMove(reading)) return SwapNote::Torn;
  return reading.pending.empty() ? SwapNote::Inert : SwapNote::Pending;
}

std::string tornSwapReport(const std::filesystem::path& tablePath) {
  const std::optional<NoteLine> line = tornMove(readNote(tablePath));
  if (!line) return {};
  return tablePath.string() + " holds the records of a pack that was cut short before " + line->target.string() +
         " was replaced by " + line->newFile.string() +
         ", and the files changed since (copied, written or moved): read together they would pair records with "
         "other memos. Move " +
         line->newFile.filename().string() + " over " + line->target.filename().string() +
         " to finish the pack, or restore all of the table's files from one backup; then delete " +
         fileSwapNote(tablePath).string();
}

SwapFinish finishLeftSwap(const std::filesystem::path& tablePath) {
  const std::filesystem::path note = fileSwapNote(tablePath);
  if (!os::fileExists(note)) return SwapFinish::Finished;
  // The owner of a swap under way holds whatever file bears the table's
  // name: while this holds it, the note's process is gone and no other
  // process reads or moves the files.
  os::File table;
  try {
    table = os::File::open(tablePath, os::Access::ReadOnly, os::Share::Exclusive);
  } catch (const os::SharingViolation&) {
    return SwapFinish::InUse;
  } catch (const os::OsError& e) {
    // Without a table the note's moves are stale: nothing to hold.
    if (e.code() != ENOENT) throw;
  }
  if (!os::fileExists(note)) return SwapFinish::Finished;  // another process finished it meanwhile
  const std::vector<NoteLine> moves = pendingMoves(tablePath);
  std::vector<os::File> moved;  // each held until the note is gone
  for (const NoteLine& line : moves) {
    os::File newFile = os::File::open(line.newFile, os::Access::ReadOnly, os::Share::Exclusive);
    os::File target;
    const FileStamp targetStamp = stampOf(line.target);
    // The table is held already; a companion is held for its move.
    if (targetStamp.exists && !(table.isOpen() && targetStamp == stampOf(table)))
      target = os::File::open(line.target, os::Access::ReadOnly, os::Share::Exclusive);
    if (stampOf(newFile) != line.newStamp || (target.isOpen() && stampOf(target) != line.targetStamp))
      throw os::OsError(ESTALE, "finish the moves of " + note.string());
    newFile.moveOver(line.target);
    moved.push_back(std::move(newFile));
  }
  // The note stays, asking for nothing now, until an open that holds the
  // table drops it: gone before these holds are, it would let an open that
  // finds the table held take the holder for a user and give up.
  return SwapFinish::Finished;
}

void dropSwapNote(const std::filesystem::path& tablePath) {
  if (!os::fileExists(swapNoteName(tablePath.native()))) return;
  removeLeftNewFiles(readNote(tablePath));
  removeNote(tablePath);
}

void dropSwapNoteQuietly(const std::filesystem::path& tablePath) {
  try {
    removeLeftNewFiles(readNote(tablePath));
  } catch (const os::OsError&) {
    // The copies stay; the note asks for nothing all the same.
  }
  std::error_code ignored;
  std::filesystem::remove(fileSwapNote(tablePath), ignored);
}

}  // namespace mxe::driver
