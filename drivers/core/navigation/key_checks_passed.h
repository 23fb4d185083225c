// The key check of an open (key_trust.h) looks at an index file's marks under
// its lock and at the table's last record's key in its tags: a dozen system
// calls and a few tree pages, on every open. A program that opens the same
// table again and again (a form at a time) would pay them each time for
// files nobody touched since. So a check that found the file clean is
// remembered with the stamps of both files as they stood before it; an open
// that finds both stamps unchanged finds what the check found. The open
// reads both files' lengths anyway, and the stamps come with those reads.
//
// A stamp holds the file's length and the time of its last change (its
// ctime, which no program can set back), as the file system keeps it: a
// write by anyone, of any program, moves it. But the time is kept to the
// file system's grain (a second or two on some volumes): a write in the
// same grain as the one the stamp shows leaves the time as it was. So a check is remembered only for files whose
// last change is older than the coarsest grain (as a version-control tool
// keeps "racily clean" files apart); files written just now are checked at
// every open until they are older.
//
// Only a check that passed with every mark clear is remembered: a mark of a
// live writer may be a killed one's by the next open with no byte changed.
#pragma once

#include <optional>

#include "os/file.h"

namespace mxe::driver {

// The files a check looked at: the table, the index file, and the memo file
// where the index file's tags key on memo texts (another program may rewrite
// a memo in place without touching the other two).
struct CheckedFiles {
  os::FileStamp table;
  os::FileStamp index;
  std::optional<os::FileStamp> memo;
  bool operator==(const CheckedFiles&) const = default;
};

// Whether a check passed on the files as `files` stamps them.
bool keyCheckPassedOn(const CheckedFiles& files);

// Remembers a check that passed with every mark clear on the files as
// `files` stamped them before it, unless one of them changed too recently
// for its stamp to show the next change.
void rememberKeyCheckPassed(const CheckedFiles& files);

}  // namespace mxe::driver
