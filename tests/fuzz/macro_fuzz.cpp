// Any string as a drawing macro: it draws, or stops with "Illegal function call".
#include <string_view>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::Display display;
  if (size == 0) return 0;
  try {
    screen::SetScreenMode((data[0] & 1) != 0 ? 7 : 12);
    screen::ClearScreen();
    screen::DrawMacro(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } catch (const screen::ProgramStop& stop) {
    if (std::string_view(stop.what()) != screen::kIllegalFunctionCall) __builtin_trap();
  }
  return 0;
}
