// Rows of one size carved from large blocks: a list of a hundred thousand
// rows makes a few dozen allocations instead of one per row, and the bytes
// of a row the list drops serve the next row it appends; beside them the
// texts the rows name. Every row and text lives until Clear. The blocks of a cleared arena wait, up to a bound, for the
// next arena: fresh memory costs a page fault per page, which on a large
// result outweighs the work on its rows. The blocks an arena holds, with the
// row pointers its owner keeps for them, are charged to the budget of the
// statement that took them (statement_memory.h).
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <memory>
#include <vector>

#include "statement_memory.h"

namespace mxesql {

// The blocks both arenas carve their pieces from, and the charge for them.
class BlockStore {
 public:
  BlockStore() = default;
  BlockStore(const BlockStore&) = delete;
  BlockStore& operator=(const BlockStore&) = delete;
  ~BlockStore() { Clear(); }
  void Clear();

  // Where the next piece would be carved.
  struct Mark {
    size_t blocks = 0, large = 0, blockFree = 0;
  };
  Mark Here() const { return {blocks_.size(), large_.size(), blockFree_}; }
  // Gives back every piece carved since `mark` (blocks without pieces for
  // the owner to keep elsewhere only): nothing when a larger piece came
  // since, or the store was cleared.
  void GiveBackTo(const Mark& mark);

 protected:
  // `size` bytes, not cleared; `perPiece` more bytes charged for each piece
  // of that size a block holds (what the owner keeps for it elsewhere).
  // Raises the budget's error, with nothing taken, past the statement's limit.
  // Inline where the block has room: a scan carves a text for every row.
  uint8_t* carve(size_t size, size_t perPiece) {
    if (size > blockFree_) return carveFromNewBlock(size, perPiece);
    uint8_t* piece = blockEnd_ - blockFree_;
    blockFree_ -= size;
    return piece;
  }
  // A text in TextArena's form, carved here (null for the empty text).
  const uint8_t* keepText(std::string_view text) {
    if (text.empty()) return nullptr;
    const auto length = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
    uint8_t* kept = carve(sizeof length + length, 0);
    std::memcpy(kept, &length, sizeof length);
    std::memcpy(kept + sizeof length, text.data(), length);
    return kept;
  }

 private:
  using Block = std::unique_ptr<uint8_t[]>;
  void charge(size_t bytes);
  uint8_t* carveFromNewBlock(size_t size, size_t perPiece);

  std::vector<Block> blocks_;  // of 64 KiB each
  std::vector<Block> large_;   // one piece each, for pieces larger than a block
  uint8_t* blockEnd_ = nullptr;  // of the last block
  size_t blockFree_ = 0;
  // The budget charged for the blocks held, kept alive until they are freed
  // (a result set outlives the statement that filled it).
  std::shared_ptr<StatementMemory> budget_;
  size_t charged_ = 0;
};

class RowArena : private BlockStore {
 public:
  using BlockStore::GiveBackTo;
  using BlockStore::Here;
  using BlockStore::Mark;
  // `size` zero-filled bytes. Once rows of two sizes have been taken, no
  // dropped row is used again until Clear: its size is not known. Raises
  // the budget's error, with nothing taken, when new storage would pass the
  // current statement's memory limit.
  uint8_t* Take(size_t size);
  // A row taken here that its list no longer holds.
  void Drop(uint8_t* row) {
    if (row != nullptr && !mixed_) dropped_.push_back(row);
  }
  // Keeps a text of the rows as TextArena::Keep does, beside the row taken
  // last, so that a row and its texts are read together.
  const uint8_t* KeepText(std::string_view text) { return keepText(text); }
  void Clear();

 private:
  std::vector<uint8_t*> dropped_;
  size_t rowSize_ = 0;
  bool mixed_ = false;
};

// Texts kept apart from the fixed part of the rows that name them: each one
// its length (16 bits) and its bytes, at an address that holds until Clear,
// so that a row costs its text's length and no more, and a copy of the row
// names the same text.
class TextArena : private BlockStore {
 public:
  using BlockStore::GiveBackTo;
  using BlockStore::Here;
  using BlockStore::Mark;
  static constexpr size_t kLongestText = 0xFFFF;
  // Keeps `text` (cut at kLongestText bytes) and returns its address; the
  // empty text needs none (null).
  const uint8_t* Keep(std::string_view text) { return keepText(text); }
  // The text kept at `kept`; the empty text for null.
  static std::string_view Text(const uint8_t* kept) {
    if (kept == nullptr) return {};
    uint16_t length;
    std::memcpy(&length, kept, sizeof length);
    return std::string_view(reinterpret_cast<const char*>(kept) + sizeof length, length);
  }
  void Clear() { BlockStore::Clear(); }
};

}  // namespace mxesql
