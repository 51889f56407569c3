#pragma once
// A number in decimal, as the listings and messages write it. Header-only and plain, for
// every host: in the page, std::to_string would bring in all of printf.
#include <cstdint>
#include <string>

namespace host {

inline std::string Decimal(std::int64_t n) {
  std::string digits;
  std::uint64_t u = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + u % 10));
    u /= 10;
  } while (u != 0);
  if (n < 0) digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace host
