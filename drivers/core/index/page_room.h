// Room on the disk for the pages a key insert may add to an index file. An
// insert that splits nodes writes several pages, and a write that fails
// half-way (a full disk, a file-size limit) would leave a tree missing a
// node or a file ending inside a page. So the room is made before the
// insert changes anything: set aside ahead of the file's end (the file
// keeps its length), in steps, so that a file growing key by key costs a
// system call per step, not per key. Where the file system cannot set
// space aside, the room is held by writing it as zero bytes; the file is
// then longer than its pages, and the owner cuts the zeros off again once
// the pages are in (cutBack): before other users look at the file's
// length, or at the close.
#pragma once

#include <bit>
#include <cstdint>

#include "os/file.h"

namespace mxe::index {

// The furthest a file of `pageSize`-byte pages, whose next new page goes at
// `end`, may reach through one key insert: a new page for each level of a
// tree (which the pages the file holds bound) and a new root.
// (A tree's levels grow with the logarithm of its pages, at worst in base 2.)
inline uint64_t insertReach(uint64_t end, uint64_t pageSize) {
  const uint64_t levels = uint64_t(std::bit_width(end / pageSize)) + 1;
  return end + 2 * (levels + 1) * pageSize;
}

// The room an index file has (0 at first, and again after cutBack).
struct PageRoom {
  uint64_t end = 0;         // writes up to here cannot fail for want of room
  bool zeros = false;       // held by zero bytes written past the file's length
  uint64_t zerosFrom = 0;   // the file's length before the first of them
};

// Makes sure that writes up to `end` cannot fail for want of room, where
// `room` does not already reach it: makes room past `from` (where the
// file's pages end) and moves `room.end` on. Throws IndexError(2500)
// naming the file when the file may not grow that far (its size limit) or
// the disk has no room; the file is then as it was.
void makePageRoom(os::File& file, uint64_t from, uint64_t end, PageRoom& room);

// Cuts off the zero bytes written as room that lie past `pagesEnd` (the
// pages' end; nothing the file held before the room goes) and forgets the
// room. Nothing to do where the room was set aside. Best effort.
void cutBack(os::File& file, uint64_t pagesEnd, PageRoom& room) noexcept;

// Sets space aside for writes into [from, to) where the file system can, so
// that pages written together lie together on the disk. Best effort: what
// cannot be set aside (no support, no room, past the file-size limit) is
// left to the writes themselves, and a refused reservation gives back what
// it took. For pages nothing names until they are all in, whose writes may
// fail safely: an estimate of them may ask more than a nearly full disk
// has, which is no reason to refuse them.
void setAsideRoom(os::File& file, uint64_t from, uint64_t to) noexcept;

}  // namespace mxe::index
