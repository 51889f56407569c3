/*
 * Turns SDL key events into the three forms the player uses: BIOS scan codes for keys with no
 * character, control characters for the keys that give no text-input event, and `PromptKey` values
 * for the libvterm terminal of the DOS prompt. The functions share no state. `VTermKeyFor` serves
 * only `PromptKeyFor`, and its 0 result means libvterm names no such key.
 */
#include "host/present/window/keymap.h"

#include <vterm.h>

#include "platform/keyboard/keyboard.h"

namespace host {
namespace {

int VTermKeyFor(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VTERM_KEY_ENTER;
    case SDLK_TAB: return VTERM_KEY_TAB;
    case SDLK_BACKSPACE: return VTERM_KEY_BACKSPACE;
    case SDLK_ESCAPE: return VTERM_KEY_ESCAPE;
    case SDLK_UP: return VTERM_KEY_UP;
    case SDLK_DOWN: return VTERM_KEY_DOWN;
    case SDLK_LEFT: return VTERM_KEY_LEFT;
    case SDLK_RIGHT: return VTERM_KEY_RIGHT;
    case SDLK_INSERT: return VTERM_KEY_INS;
    case SDLK_DELETE: return VTERM_KEY_DEL;
    case SDLK_HOME: return VTERM_KEY_HOME;
    case SDLK_END: return VTERM_KEY_END;
    case SDLK_PAGEUP: return VTERM_KEY_PAGEUP;
    case SDLK_PAGEDOWN: return VTERM_KEY_PAGEDOWN;
    default:
      // F1 to F12 are treated as one consecutive range, so SDLK_F5 gives VTERM_KEY_FUNCTION(5);
      // any other unlisted key gives 0.
      if (key >= SDLK_F1 && key <= SDLK_F12) return VTERM_KEY_FUNCTION(key - SDLK_F1 + 1);
      return 0;
  }
}

}  // namespace

std::uint8_t BiosScanCode(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_F1: return platform::scan::kF1;
    case SDL_SCANCODE_F2: return platform::scan::kF2;
    case SDL_SCANCODE_F3: return platform::scan::kF3;
    case SDL_SCANCODE_F4: return platform::scan::kF4;
    case SDL_SCANCODE_F5: return platform::scan::kF5;
    case SDL_SCANCODE_F6: return platform::scan::kF6;
    case SDL_SCANCODE_F7: return platform::scan::kF7;
    case SDL_SCANCODE_F8: return platform::scan::kF8;
    case SDL_SCANCODE_F9: return platform::scan::kF9;
    case SDL_SCANCODE_F10: return platform::scan::kF10;
    case SDL_SCANCODE_F11: return platform::scan::kF11;
    case SDL_SCANCODE_F12: return platform::scan::kF12;
    case SDL_SCANCODE_HOME: return platform::scan::kHome;
    case SDL_SCANCODE_UP: return platform::scan::kUp;
    case SDL_SCANCODE_PAGEUP: return platform::scan::kPgUp;
    case SDL_SCANCODE_LEFT: return platform::scan::kLeft;
    case SDL_SCANCODE_RIGHT: return platform::scan::kRight;
    case SDL_SCANCODE_END: return platform::scan::kEnd;
    case SDL_SCANCODE_DOWN: return platform::scan::kDown;
    case SDL_SCANCODE_PAGEDOWN: return platform::scan::kPgDn;
    case SDL_SCANCODE_INSERT: return platform::scan::kIns;
    case SDL_SCANCODE_DELETE: return platform::scan::kDel;
    default: return 0;
  }
}

std::uint8_t ControlCharacter(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    // Keypad Enter gives carriage return, the same as the main Enter key.
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: return 0;
  }
}

std::optional<PromptKey> PromptKeyFor(const SDL_Keysym& k) {
  int mods = 0;
  if ((k.mod & KMOD_CTRL) != 0) mods |= VTERM_MOD_CTRL;
  if ((k.mod & KMOD_SHIFT) != 0) mods |= VTERM_MOD_SHIFT;
  if ((k.mod & KMOD_ALT) != 0) mods |= VTERM_MOD_ALT;
  // SDLK_a to SDLK_z are the lowercase letter code points, so Ctrl+C goes out as 'c' with the Ctrl
  // bit set. It is checked before `VTermKeyFor`, and the prompt loop sends it through
  // `vterm_keyboard_unichar`.
  if ((k.mod & KMOD_CTRL) != 0 && k.sym >= SDLK_a && k.sym <= SDLK_z) {
    return PromptKey{static_cast<std::uint32_t>(k.sym), 0, mods};  // Ctrl+letter
  }
  // Plain letters, digits and punctuation get nothing here because they arrive as text-input
  // events; taking them here as well would send them twice.
  if (const int key = VTermKeyFor(k.sym); key != 0) return PromptKey{0, key, mods};
  return std::nullopt;
}

}  // namespace host
