#pragma once
// The page's keys as the PC's keyboard gives them: a DOM `KeyboardEvent.key` value to the
// key the BIOS buffer holds, as the window's key map does for SDL's keys.
#include <optional>
#include <string_view>

#include "platform/keyboard/keyboard.h"

namespace host {

// A printable ASCII character gives itself (scan code 0, as the window's text input
// does); Enter, Escape, Backspace and Tab their control characters; function, cursor
// and editing keys their scan codes alone. Nothing for any other key, which the page
// leaves to the browser.
std::optional<platform::BiosKey> BiosKeyForDomKey(std::string_view key);

}  // namespace host
