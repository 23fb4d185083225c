// The lock the block-list memo formats' writes share: in shared use, a byte
// range of the memo file is held while a write takes, frees or overwrites
// blocks, so that two writers never take the same ones; the owners of blocks
// learn the file's allocation state before and after (a change in between is
// another writer's, or this write's own growth).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "base/memo_owners.h"

namespace mxe::driver {

// Whether a range that could not be released fails the write that held it.
// A kept range stops every other writer of the file, so a format may want the
// write to say so; another lets the write it has done stand.
enum class MemoUnlockFailure { Fails, Ignored };

// Runs `body` (a write) under the memo file's lock range [offset, offset +
// length) of `storage` when `shared`, telling `owners` (when given) the
// allocation state `state()` before and after it. Returns what `body`
// returned; nothing when the range could not be had in time (or, with
// MemoUnlockFailure::Fails, could not be released), without a report of its
// own. What `body` throws releases the range and goes on.
template <class Storage, class State, class Body>
auto underMemoWriteLock(Storage& storage, bool shared, uint64_t offset, uint64_t length,
                        MemoUnlockFailure unlockFailure, MemoOwners* owners, State&& state, Body&& body)
    -> std::optional<decltype(body())> {
  if (shared && !storage.lockRange(offset, length)) return std::nullopt;
  std::optional<decltype(body())> result;
  try {
    if (owners) owners->fileStateRead(state());
    result.emplace(body());
    if (owners) owners->fileStateWritten(state());
  } catch (...) {
    if (shared) storage.unlockRange(offset, length);
    throw;
  }
  if (shared && !storage.unlockRange(offset, length) && unlockFailure == MemoUnlockFailure::Fails)
    return std::nullopt;
  return result;
}

}  // namespace mxe::driver
