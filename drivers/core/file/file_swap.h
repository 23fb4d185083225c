// New files that take the places of a table's files together, as pack and
// zap make them: a new table file whose records refer to memos only the new
// memo file holds, and that memo file. Each new file is written complete
// beside the file it replaces; commit then writes a note beside the table
// that names them all, moves each over its target and removes the note. A
// process killed while they move leaves the note behind, and the next open
// of the table finishes the moves first: the table's files never mix old
// and new, and neither is lost.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "os/file.h"

namespace mxe::driver {

class FileSwap {
 public:
  // Files that replace companions of the table at `tablePath` (same folder).
  explicit FileSwap(std::filesystem::path tablePath);
  // Not committed: every new file added is deleted.
  ~FileSwap();
  FileSwap(const FileSwap&) = delete;
  FileSwap& operator=(const FileSwap&) = delete;

  // A complete, closed new file that is to replace `target`.
  void add(const std::filesystem::path& newFile, const std::filesystem::path& target);
  // A new file held open through `handle`, which keeps it once it has moved
  // over `target` (its share mode keeps others out all along).
  void add(os::File& handle, const std::filesystem::path& target);

  // Moves every new file over its target, each with its target's permission
  // bits, once all are on disk. Throws os::OsError: before the note is
  // written nothing has moved (the new files go with the destructor); after
  // it, the next open of the table finishes what is left.
  void commit();

 private:
  struct Move {
    std::filesystem::path newFile, target;
    os::File* handle = nullptr;
  };
  std::filesystem::path tablePath_;
  std::vector<Move> moves_;
  bool committed_ = false;
};

// The note beside the table at `tablePath` that names the moves of a swap
// under way: one line each, the new file's name, a tab, the name of the file
// it replaces, both in the table's folder.
std::filesystem::path fileSwapNote(const std::filesystem::path& tablePath);

// Finishes the moves of a swap that a killed process left for the table at
// `tablePath`; nothing when it left none. Throws os::OsError when a move
// cannot be made (the note stays for the next open).
void finishFileSwap(const std::filesystem::path& tablePath);

}  // namespace mxe::driver
