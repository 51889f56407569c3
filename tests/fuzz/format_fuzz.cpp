// PrintFormatted with any mask and values, anywhere on the screen.
#include <cstring>
#include <string_view>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::Display display;
  // Bytes 0 to 7 are the two values. Bytes 8 to 11 pick the mode, row, column and value count. The
  // rest is the mask, so a 12-byte input prints an empty mask.
  if (size < 12) return 0;
  std::int32_t values[2];
  std::memcpy(values, data, sizeof values);
  const std::uint8_t where = data[8];
  try {
    // The low two bits of byte 8 choose mode 0, 7 or 12, and both 2 and 3 give 12.
    screen::SetScreenMode((where & 3) == 0 ? 0 : (where & 3) == 1 ? 7 : 12);
    screen::LocateCursor(static_cast<std::int16_t>(1 + data[9] % 25), static_cast<std::int16_t>(1 + data[10] % 40));
    const std::string_view mask(reinterpret_cast<const char*>(data + 12), size - 12);
    if ((data[11] & 1) != 0) {
      screen::PrintFormatted(mask, {values[0], values[1]});
    } else {
      screen::PrintFormatted(mask, {values[0]});
    }
  } catch (const screen::ProgramStop& stop) {
    // Any other stop traps, so the fuzzer reports it.
    if (std::string_view(stop.what()) != screen::kIllegalFunctionCall) __builtin_trap();
  }
  return 0;
}
