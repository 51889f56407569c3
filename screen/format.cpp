// Printing whole numbers through a mask of "#" fields.
#include <array>

#include "screen/internal.h"

namespace screen {
namespace {

// The decimal text of a value: "-" before the digits when negative, at least one digit.
struct NumberText {
  std::array<char, 12> chars{};
  std::size_t size = 0;
};

NumberText Format(std::int32_t value) {
  std::array<char, 12> reversed{};
  std::size_t n = 0;
  // Work in 64 bits so that the most negative value has a magnitude.
  std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  do {
    reversed[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  NumberText text;
  if (value < 0) text.chars[text.size++] = '-';
  while (n > 0) text.chars[text.size++] = reversed[--n];
  return text;
}

}  // namespace

void PrintFormatted(std::string_view mask, std::initializer_list<std::int32_t> values) {
  std::size_t at = 0;
  const auto printUntilField = [&]() {
    while (at < mask.size() && mask[at] != '#') PrintCharacter(static_cast<std::uint8_t>(mask[at++]));
  };
  printUntilField();
  for (const std::int32_t value : values) {
    // Each value needs a field; a caller passing more values than fields is refused.
    if (at >= mask.size()) IllegalFunctionCall();
    std::size_t width = 0;
    while (at < mask.size() && mask[at] == '#') {
      ++width;
      ++at;
    }
    const NumberText text = Format(value);
    if (text.size <= width) {
      for (std::size_t i = text.size; i < width; ++i) PrintCharacter(' ');
    } else {
      // Too wide for its field: "%" and the whole number, the rest of the line moving on.
      PrintCharacter('%');
    }
    for (std::size_t i = 0; i < text.size; ++i) PrintCharacter(static_cast<std::uint8_t>(text.chars[i]));
    printUntilField();
  }
  // After the last value the rest of the mask is printed as it stands.
  while (at < mask.size()) PrintCharacter(static_cast<std::uint8_t>(mask[at++]));
}

}  // namespace screen
