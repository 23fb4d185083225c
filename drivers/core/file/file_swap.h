// New files that take the places of a table's files together, as pack and
// zap make them: a new table file whose records refer to memos only the new
// memo file holds, and that memo file. Each new file is written complete
// beside the file it replaces; commit then writes a note beside the table
// that names them all, moves each over its target and removes the note.
//
// The swap belongs to the process that holds the table exclusively: from
// before the note is written until its moves are made it holds the old
// table file and the new one, so whatever file bears the table's name is
// held by it. A process killed meanwhile leaves the note behind, and the
// next process that can hold the table alone finishes the moves before
// anyone reads it; one that cannot waits, since the swap is then someone
// else's. The note records each file as it was when the note was written
// (device, inode, size and change time), and acts only on those very
// files: a table restored or made anew meanwhile is never overwritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "os/file.h"
#include "os/os_error.h"

namespace mxe::driver {

// A swap whose first moves were made but not the rest: the note stays for
// the next process that holds the table alone, and the new table file stays
// held through the handle given to FileSwap::add until its owner closes it.
class SwapUnfinished : public os::OsError {
 public:
  explicit SwapUnfinished(const os::OsError& cause) : os::OsError(cause) {}
};

class FileSwap {
 public:
  // Files that replace companions of the table at `tablePath` (same folder).
  explicit FileSwap(std::filesystem::path tablePath);
  // Not committed: every new file added is deleted.
  ~FileSwap();
  FileSwap(const FileSwap&) = delete;
  FileSwap& operator=(const FileSwap&) = delete;

  // A complete, closed new file that is to replace `target`. Throws
  // os::OsError unless both lie in the table's folder and `target` is a
  // companion of the table (same name, another extension): a note names
  // only such files.
  void add(const std::filesystem::path& newFile, const std::filesystem::path& target);
  // A new file held open through `handle`, which keeps it once it has moved
  // over `target` (its share mode keeps others out all along); `handle`
  // must stay where it is until the commit. Throws as the other. Moves go in
  // the order they were added: the table's first, so that a failure after
  // it leaves the old table with its old companions for the caller to read.
  void add(os::File& handle, const std::filesystem::path& target);

  // Moves every new file over its target, each with its target's permission
  // bits, once all are on disk. Throws os::OsError when nothing has moved
  // (the new files go with the destructor, the note is taken back), and
  // SwapUnfinished when some files moved and others did not.
  void commit();

 private:
  struct Move {
    std::filesystem::path newFile, target;
    os::File* handle = nullptr;
  };
  void move(const Move& move);
  void checkBeside(const std::filesystem::path& newFile, const std::filesystem::path& target) const;
  std::filesystem::path tablePath_;
  std::vector<Move> moves_;
  bool committed_ = false;
};

// Gives `newFile` (private while it is written) the permission bits of the
// file it is to replace, or the table's at `tablePath` when there is none.
// Throws os::OsError.
void takePermissionsOf(const std::filesystem::path& newFile, const std::filesystem::path& target,
                       const std::filesystem::path& tablePath);

// The note beside the table at `tablePath` that names the moves of a swap
// under way: one line each, the new file's name, the name of the file it
// replaces (both in the table's folder) and each file's stamp, tab-separated.
std::filesystem::path fileSwapNote(const std::filesystem::path& tablePath);

// What a note beside a table asks of the process that reads it.
enum class SwapNote {
  None,     // no note
  Inert,    // the moves it names are made, or its files are no longer those it
            // recorded (a table restored or made anew): it asks for nothing
  Pending,  // moves a killed process left, to be made before the table is read
  Torn,     // a swap cut between its moves whose files changed since: the
            // table holds the new records, a companion its old contents;
            // neither finished nor dropped, the user decides (tornSwapReport)
};

// Reads the note beside the table at `tablePath`. Only meaningful while the
// caller holds the table (any share mode): no swap can then be under way.
SwapNote readSwapNote(const std::string& tablePath);

// For a Torn note beside the table at `tablePath`: which files are on
// which side of the swap and how to finish or undo it; empty otherwise.
std::string tornSwapReport(const std::filesystem::path& tablePath);

// What finishLeftSwap did.
enum class SwapFinish {
  Finished,  // no move is left to make
  InUse,     // someone else holds the table: a live owner of the swap, or
             // another process finishing it; nothing was touched
};

// Finishes the moves of a swap that a killed process left for the table at
// `tablePath`, holding the table (and each file it moves) exclusively
// throughout. The note stays behind, asking for nothing, for the open that
// follows to drop. Throws os::OsError when a move cannot be made: the moves
// made stay made, and the note asks for the rest.
SwapFinish finishLeftSwap(const std::filesystem::path& tablePath);

// Removes a note beside the table at `tablePath`, for a caller that holds
// the table: one that has just made it anew (whatever the note named is
// gone; throws os::OsError when the note stays), or one that found the note
// inert (Quietly: a note that stays asks for nothing all the same). New
// files the note names that are still exactly as it recorded them go with
// it: no move will make them anyone's.
void dropSwapNote(const std::filesystem::path& tablePath);
void dropSwapNoteQuietly(const std::filesystem::path& tablePath);

}  // namespace mxe::driver
