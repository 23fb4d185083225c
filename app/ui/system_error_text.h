// The German words the user is told for a failure of the operating system,
// by its error number: the system's own text is English and is for the log.
// Here too the one decision which failures are a full disk.
#pragma once

#include <cerrno>
#include <exception>
#include <string>

namespace surva {

// What failed, in a sentence (cp1252); a number without words of its own
// is told as a number.
std::string systemErrorText(int code);

// The system's error numbers that say a disk has no room left: full, or
// the user's share of it (the quota) used up. The user does the same about
// both: free space there.
inline constexpr int kDiskFullErrors[] = {ENOSPC, EDQUOT};
bool isDiskFull(int code);

// The system's error number a failure carries (a system call's or the file
// system library's refusal, lack of memory); 0 when it carries none.
int systemErrorOf(const std::exception& failure);

}  // namespace surva
