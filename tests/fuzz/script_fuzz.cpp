// Any text as a headless script: it parses, or names the bad line.
#include <string_view>

#include "host/script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto lines = host::ParseScript(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& l : lines) {
      if (l.number < 1) __builtin_trap();
    }
  } catch (const host::ScriptError& e) {
    if (std::string_view(e.what()).rfind("line ", 0) != 0) __builtin_trap();
  }
  return 0;
}
