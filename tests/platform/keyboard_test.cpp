// The PC keyboard's scan codes as the BIOS gives them.
#include <gtest/gtest.h>

#include "platform/keyboard/keyboard.h"

namespace {

TEST(ScanCodes, LettersByTheirRowsOnTheKeyboard) {
  struct Case {
    char letter;
    std::uint8_t scan;
  };
  // The first and last key of each row, and the keys the player's table names.
  const Case cases[] = {{'q', 0x10}, {'p', 0x19}, {'a', 0x1E}, {'l', 0x26}, {'z', 0x2C}, {'m', 0x32},
                        {'P', 0x19}, {'s', 0x1F}, {'c', 0x2E}, {'n', 0x31}, {'f', 0x21}, {'r', 0x13},
                        {'e', 0x12}, {'d', 0x20}, {'x', 0x2D}, {'1', 0},    {' ', 0},    {'\0', 0}};
  for (const Case& c : cases) EXPECT_EQ(platform::scan::Letter(c.letter), c.scan) << c.letter;
  static_assert(platform::scan::Letter('Q') == 0x10, "usable where a constant is needed");
}

}  // namespace
