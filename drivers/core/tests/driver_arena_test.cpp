/*
 * Checks the driver's arena: one block made by create, pieces carved from it at a given alignment,
 * refusal of pieces that do not fit, and going back to a mark or to a saved state.
 */
#include <gtest/gtest.h>

#include "arena/arena.h"

namespace mxe::driver {
namespace {

TEST(DriverArena, AlignedPiecesAdvanceByAFullGapAndBytePiecesByNone) {
  Arena arena;
  ASSERT_EQ(arena.create(64512), 64512);
  uint8_t* base = arena.base();
  EXPECT_EQ(arena.alloc(1, 16), base + 16);
  EXPECT_EQ(arena.alloc(100, 1), base + 32);
  // The first piece used 32 bytes with its gap and the second used 100, which is 132 in all.
  EXPECT_EQ(arena.available(), 64512 - 132);
}

TEST(DriverArena, RefusesWhatDoesNotFitAndResetsToTheMark) {
  Arena arena;
  arena.create(1000);
  EXPECT_EQ(arena.alloc(2000, 1), nullptr);
  EXPECT_EQ(arena.available(), 1000);
  arena.alloc(10, 1);
  const int32_t marked = arena.markNow();
  arena.alloc(10, 4);
  arena.alloc(20, 1);
  // Reset goes back to the mark, and the mark is the amount that was available when it was taken.
  EXPECT_EQ(arena.reset(), marked);
  EXPECT_EQ(arena.available(), marked);
  const ArenaState saved = arena.save();
  arena.alloc(100, 1);
  arena.restore(saved);
  EXPECT_EQ(arena.available(), marked);
}

TEST(DriverArena, CreateZeroFreesTheBlock) {
  Arena arena;
  arena.create(4096);
  EXPECT_EQ(arena.create(0), 0);
  EXPECT_EQ(arena.alloc(1, 1), nullptr);
  EXPECT_EQ(arena.create(-5), -5);
}

}  // namespace
}  // namespace mxe::driver
