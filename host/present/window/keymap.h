#pragma once
// The window's keys as the PC's keyboard gives them, and as the DOS prompt's terminal
// takes them.
#include <SDL.h>

#include <cstdint>
#include <optional>

#include "host/present/window/prompt.h"

namespace host {

// The BIOS scan code of a key without a character (function and cursor keys); 0 for others.
std::uint8_t BiosScanCode(SDL_Scancode sc);
// The character of a key that gives one but no text-input event (Enter, ESC, ...); 0 for others.
std::uint8_t ControlCharacter(SDL_Keycode key);
// A key pressed while the prompt runs, as its terminal takes it: Ctrl+letter, or a key
// libvterm names. Nothing for keys that arrive as text.
std::optional<PromptKey> PromptKeyFor(const SDL_Keysym& key);

}  // namespace host
