// Printing whole numbers through a mask of "#" fields.
#include <algorithm>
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
  // The text up to the next field, or to the end of the mask.
  const auto printUntilField = [&mask]() {
    const std::size_t field = std::min(mask.find('#'), mask.size());
    PrintText(mask.substr(0, field));
    mask.remove_prefix(field);
  };
  printUntilField();
  for (const std::int32_t value : values) {
    // Each value needs a field; a caller passing more values than fields is refused.
    if (mask.empty()) IllegalFunctionCall();
    const std::size_t width = std::min(mask.find_first_not_of('#'), mask.size());
    mask.remove_prefix(width);
    const NumberText text = Format(value);
    const std::string_view digits(text.chars.data(), text.size);
    if (text.size <= width) {
      constexpr std::string_view kBlanks = "           ";  // as many as a value can be wide
      std::size_t pad = width - text.size;
      for (; pad > kBlanks.size(); pad -= kBlanks.size()) PrintText(kBlanks);
      PrintText(kBlanks.substr(0, pad));
    } else {
      // Too wide for its field: "%" and the whole number, the rest of the line moving on.
      PrintText("%");
    }
    PrintText(digits);
    printUntilField();
  }
  // After the last value the rest of the mask is printed as it stands.
  PrintText(mask);
}

}  // namespace screen
