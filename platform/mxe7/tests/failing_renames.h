// Renames that fail on purpose. A test program that links this file puts its
// own rename() in front of the system's (the program exports it, and the
// engine's drivers take it from the program), so that the moves of new
// files over old ones meet a failure, or the process its end, exactly where
// a test wants it.
#pragma once

#include <cerrno>

namespace mxe7_test {

// From now on renames number `first` to `first + count - 1` (counted from 1
// after this call) fail with `error`; count -1: every one from `first` on.
void failRenames(int first, int count = 1, int error = EIO);
// From now on rename number `n` kills the process (SIGKILL) before it
// moves anything, as a crash or a power cut at that moment would.
void dieAtRename(int n);
// Renames go through again; the count starts over.
void stopFailingRenames();
// Renames tried since the last of the calls above.
int renamesTried();

}  // namespace mxe7_test
