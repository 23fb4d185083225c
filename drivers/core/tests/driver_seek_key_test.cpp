/*
 * Checks that seek keys replace each character that has an expansion entry with two letters, count
 * the length argument in source characters, and never grow past the key size, not even by half a
 * pair.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orders/seek_key.h"

namespace mxe::driver {
namespace {

TEST(DriverSeekKey, ExpansionStaysInsideTheKeyBuffer) {
  // 0xDF expands to "ss", 0xC4 to "AE".
  std::vector<uint16_t> table(512, 0);
  // The entry for a character holds the second letter in its high byte, and the bytes after the
  // first 256 entries hold the first letter at twice the character's code.
  auto* cells = reinterpret_cast<uint8_t*>(table.data() + 256);
  table[0xDF] = uint16_t('s' << 8);
  cells[2 * 0xDF] = 's';
  table[0xC4] = uint16_t('E' << 8);
  cells[2 * 0xC4] = 'A';
  TASKSTATE task{};
  task.keyExpansion = 1;
  task.expansionTable = table.data();
  EXPECT_EQ(characterSeekKey("Stra\xDF" "e", 10, &task, 512), "Strasse");
  // Only three source characters are read, yet the key is four long, because the length limits
  // input rather than output.
  EXPECT_EQ(characterSeekKey("\xC4pfel", 3, &task, 512), "AEpf");
  const std::string allExpanding(600, '\xDF');
  EXPECT_EQ(characterSeekKey(allExpanding, 600, &task, 512).size(), 512u);
  EXPECT_EQ(characterSeekKey(allExpanding, 600, &task, 7).size(), 6u);  // never half a pair
  task.keyExpansion = 0;
  EXPECT_EQ(characterSeekKey("Stra\xDF" "e", 4, &task, 512), "Stra");
}

}  // namespace
}  // namespace mxe::driver
