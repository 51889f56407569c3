// The window presenter: the visible page at 4:3, keys into the BIOS-style buffer.
#include "host/window.h"

#include <SDL.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include "host/drive_choice.h"
#include "host/exit_codes.h"
#include "host/machine.h"
#include "host/run.h"
#include "host/snapshot.h"
#include "host/sound_setup.h"
#include "host/window_prompt.h"
#include "platform/video/palette.h"
#include "screen/stop.h"

namespace host {
namespace {

// Each idle keyboard poll sleeps this many milliseconds when no key is queued and no page flip
// happened since the previous poll.
constexpr Uint32 kIdleWaitMs = 10;  // an idle poll gives the processor back this long

// Maps the keys that have no character (F1 to F12, arrows, Home, End, PgUp, PgDn, Ins, Del) to the
// scan byte of a BIOS key. Any other key gives 0, which Handle treats as no key.
std::uint8_t BiosScanCode(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_F1: return 0x3B;
    case SDL_SCANCODE_F2: return 0x3C;
    case SDL_SCANCODE_F3: return 0x3D;
    case SDL_SCANCODE_F4: return 0x3E;
    case SDL_SCANCODE_F5: return 0x3F;
    case SDL_SCANCODE_F6: return 0x40;
    case SDL_SCANCODE_F7: return 0x41;
    case SDL_SCANCODE_F8: return 0x42;
    case SDL_SCANCODE_F9: return 0x43;
    case SDL_SCANCODE_F10: return 0x44;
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

// Decodes the SDL text-input string into code points, taking the payload bits from the lead byte
// by its range. Example: C3 A9 gives extra 1, c = 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 =
// 0xE9. If a continuation byte is missing, the bits gathered so far are pushed and decoding starts
// again at that byte.
std::vector<std::uint32_t> DecodeUtf8(const char* text) {
  std::vector<std::uint32_t> out;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
    std::uint32_t c = *p;
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    c &= extra == 0 ? 0x7Fu : extra == 1 ? 0x1Fu : extra == 2 ? 0x0Fu : 0x07u;
    ++p;
    for (; extra > 0 && (*p & 0xC0u) == 0x80u; --extra, ++p) c = (c << 6) | (*p & 0x3Fu);
    out.push_back(c);
  }
  return out;
}

// Translates SDL keycodes to libvterm key codes for the prompt; F1 to F12 become
// VTERM_KEY_FUNCTION(1..12), and any other key gives 0.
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
      if (key >= SDLK_F1 && key <= SDLK_F12) return VTERM_KEY_FUNCTION(key - SDLK_F1 + 1);
      return 0;
  }
}

// Keys that give a character but no text-input event.
std::uint8_t ControlCharacter(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: return 0;
  }
}

// Presents the emulated video adapter in the SDL window and feeds SDL key events into the
// machine's keyboard buffer. It also runs the shell, either in the window or through the process
// console.
class WindowHost final : public platform::HostPort, public platform::RetraceObserver, public platform::ShellLauncher {
 public:
  WindowHost(Machine& machine, SDL_Window* window, SDL_Renderer* renderer)
      : machine_(machine),
        window_(window),
        renderer_(renderer),
        shell_(isatty(STDIN_FILENO) ? platform::ShellConsole::Inherit : platform::ShellConsole::Detached) {
    // One streaming texture of 640 x 480 holds the largest picture; smaller pictures use only its
    // top-left part.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
    for (std::size_t i = 0; i < 16; ++i) {
      const platform::Rgb c = platform::kPalette[i];
      // Packs each of the 16 palette colours as opaque ARGB8888 to match the texture format.
      argb_[i] = 0xFF000000u | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
    }
  }
  ~WindowHost() override { SDL_DestroyTexture(texture_); }
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Runs on every keyboard poll: advances audio, drains SDL events, then redraws only if the
  // screen changed.
  void KeyboardPoll() override {
    ++polls_;
    machine_.TickAudio();
    Pump();
    PresentIfChanged();
    // flipped_ shows that a page flip came since the last poll, meaning animation is running, so
    // the idle sleep is skipped.
    if (machine_.keyboard.size() == 0 && !flipped_) {
      // Give the processor back while nothing happens. (A plain sleep rather than
      // SDL_WaitEventTimeout: SDL's wake-up events for a waiting thread are sent to the
      // window, and at exit they reach a window already destroyed.)
      SDL_Delay(kIdleWaitMs);
      // Pumps again after the sleep so a key that arrived during it is queued before the caller
      // looks at the buffer.
      Pump();
    }
    flipped_ = false;
  }

  void PageFlipped() override {
    // A flip reaches the screen at the display's rate, as a VGA shows a new page only at
    // vertical retrace: wait for the next refresh, then present.
    const auto now = std::chrono::steady_clock::now();
    // nextRefresh_ starts at the clock's epoch, so the first flip never waits.
    if (now < nextRefresh_) std::this_thread::sleep_until(nextRefresh_);
    // Taking the max with now keeps a stall from building up a backlog of flips presented without
    // waiting.
    nextRefresh_ = std::max(nextRefresh_ + refresh_, std::chrono::steady_clock::now());
    PresentIfChanged();
    flipped_ = true;
  }

  // Sets the flip interval as one second divided by the rate. For example, 60 Hz gives about 16.67
  // ms, and a rate of 0 or below is treated as 1 Hz.
  void SetRefreshRate(int hertz) {
    refresh_ =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1)) / std::max(hertz, 1);
  }

  platform::ShellOutcome Run(std::string_view comspec, std::string_view command) override {
    // Presents before the command starts so that the window shows the latest screen while the
    // shell runs.
    PresentIfChanged();
    if (!promptInWindow_) return shell_.Run(comspec, command);
    WindowPrompt prompt(
        machine_.video, [this](std::vector<PromptKey>& keys) { return PromptEvents(keys); },
        [this] { PresentIfChanged(); });
    const platform::ShellOutcome outcome = prompt.Run(platform::ShellArguments(comspec, command));
    // Drops key and text events left from the prompt so they do not reach the program's keyboard
    // buffer.
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);  // what was typed for the prompt stays there
    return outcome;
  }

  void SetPromptInWindow(bool inWindow) { promptInWindow_ = inWindow; }

  std::uint64_t polls() const { return polls_; }

 private:
  void Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) Handle(e);
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      // This is the one path that ends the run from inside event handling; the exception unwinds
      // through the caller's poll.
      case SDL_QUIT:
        // Closing the window ends the program as Q does.
        throw screen::ProgramEnd{0};
      case SDL_TEXTINPUT:
        for (const char* p = e.text.text; *p != '\0'; ++p) {
          const auto c = static_cast<unsigned char>(*p);
          // Only printable ASCII (32 to 126) enters the buffer; other bytes, including the bytes
          // of multi-byte UTF-8, are dropped.
          if (c >= 32 && c < 127) machine_.keyboard.Push(platform::BiosKey{c, 0});
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym k = e.key.keysym;
        // Alt+Enter toggles fullscreen and is not passed to the program; clearing shown_ forces a
        // full redraw at the new size.
        if ((k.sym == SDLK_RETURN) && (k.mod & KMOD_ALT) != 0) {
          fullscreen_ = !fullscreen_;
          SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
          shown_.indices.clear();
          break;
        }
        // The character check comes first, so Enter, Esc, Backspace and Tab arrive as ASCII with
        // scan byte 0. Only keys without a character fall through to BiosScanCode.
        if (const std::uint8_t c = ControlCharacter(k.sym); c != 0) {
          machine_.keyboard.Push(platform::BiosKey{c, 0});
        } else if (const std::uint8_t scan = BiosScanCode(k.scancode); scan != 0) {
          machine_.keyboard.Push(platform::BiosKey{0, scan});
        }
        break;
      }
      case SDL_WINDOWEVENT:
        // An empty shown_ makes Unchanged false, so the next poll repaints the exposed or resized
        // window.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          shown_.indices.clear();
        }
        break;
      default: break;
    }
  }

  // The window's events while the prompt runs: keys for the interpreter's terminal.
  bool PromptEvents(std::vector<PromptKey>& keys) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      // Returning false reports that the window was closed.
      if (e.type == SDL_QUIT) return false;
      if (e.type == SDL_TEXTINPUT) {
        for (std::uint32_t c : DecodeUtf8(e.text.text)) keys.push_back(PromptKey{c, 0, 0});
      } else if (e.type == SDL_KEYDOWN) {
        const SDL_Keysym k = e.key.keysym;
        int mods = 0;
        if ((k.mod & KMOD_CTRL) != 0) mods |= VTERM_MOD_CTRL;
        if ((k.mod & KMOD_SHIFT) != 0) mods |= VTERM_MOD_SHIFT;
        if ((k.mod & KMOD_ALT) != 0) mods |= VTERM_MOD_ALT;
        // A Ctrl+letter is sent as the letter's code point with its modifiers, since SDL gives no
        // text event for it. SDL keycodes a to z equal the ASCII lowercase letters.
        if ((k.mod & KMOD_CTRL) != 0 && k.sym >= SDLK_a && k.sym <= SDLK_z) {
          keys.push_back(PromptKey{static_cast<std::uint32_t>(k.sym), 0, mods});  // Ctrl+letter
        } else if (const int key = VTermKeyFor(k.sym); key != 0) {
          keys.push_back(PromptKey{0, key, mods});
        }
      } else if (e.type == SDL_WINDOWEVENT) {
        shown_.indices.clear();
      }
    }
    return true;
  }

  // Whether the adapter shows what the window shows: compared in place, so that a poll
  // with nothing new copies nothing.
  bool Unchanged() const {
    const platform::VideoAdapter& video = machine_.video;
    // A change of width, or an empty shown_ after an expose, resize or fullscreen toggle, always
    // forces a redraw.
    if (shown_.width != video.mode().width || shown_.indices.empty()) return false;
    // Graphics modes compare the visible page's pixel indices directly. Mode 0, the text mode,
    // compares the cells and cursor position that the picture was built from.
    if (video.mode().number != 0) {
      const auto page = video.Page(video.visiblePage());
      return std::equal(page.begin(), page.end(), shown_.indices.begin(), shown_.indices.end());
    }
    return std::equal(video.Cells().begin(), video.Cells().end(), shownCells_.begin(), shownCells_.end()) &&
           video.cursorRow() == shownCursor_.first && video.cursorColumn() == shownCursor_.second;
  }

  void PresentIfChanged() {
    if (Unchanged()) return;
    RenderVisible(machine_.video, shown_);
    // In the text mode the cursor is drawn into the picture, and the cells and cursor are saved
    // for the next Unchanged check.
    if (machine_.video.mode().number == 0) {
      DrawTextCursor(shown_);
      shownCells_.assign(machine_.video.Cells().begin(), machine_.video.Cells().end());
      shownCursor_ = {machine_.video.cursorRow(), machine_.video.cursorColumn()};
    }
    const Picture& picture = shown_;
    void* pixels = nullptr;
    int pitch = 0;
    const SDL_Rect source{0, 0, picture.width, picture.height};
    // If the lock fails, nothing is drawn for this call.
    if (SDL_LockTexture(texture_, &source, &pixels, &pitch) != 0) return;
    for (int y = 0; y < picture.height; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
      const std::uint8_t* in = picture.indices.data() + static_cast<std::size_t>(y * picture.width);
      // Masking with 15 keeps every index inside the 16-entry table.
      for (int x = 0; x < picture.width; ++x) row[x] = argb_[in[x] & 15];
    }
    SDL_UnlockTexture(texture_);
    // The picture fills a 4:3 area: mode 7's and the text mode's pixels are taller than wide.
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const int baseW = picture.width;
    const int baseH = picture.width * 3 / 4;
    // Uses the largest whole-number scale that fits. For example, a 1280 x 960 output with a
    // 640-wide picture gives scale 2, so the picture is 1280 x 960 with no border.
    const int scale = std::max(1, std::min(w / baseW, h / baseH));
    int destW = baseW * scale;
    int destH = baseH * scale;
    // A 600 x 400 output gives scale 1, but 640 does not fit, so destW = min(600, 533) = 533 and
    // destH = 399, centred at x 33.
    if (destW > w || destH > h) {  // smaller than the base picture: fit, keeping 4:3
      destW = std::min(w, h * 4 / 3);
      destH = destW * 3 / 4;
    }
    const SDL_Rect dest{(w - destW) / 2, (h - destH) / 2, destW, destH};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, &source, &dest);
    SDL_RenderPresent(renderer_);
  }

  // The text mode's cursor, a bar on the cell's two bottom rows, as the VGA draws it.
  void DrawTextCursor(Picture& p) const {
    const int row = machine_.video.cursorRow();
    const int col = machine_.video.cursorColumn();
    // Any position outside the 80 x 25 grid, such as a hidden cursor, draws nothing.
    if (row < 0 || row >= 25 || col < 0 || col >= 80) return;
    const platform::TextCell cell = machine_.video.Cells()[static_cast<std::size_t>(row * 80 + col)];
    for (int y = 14; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        // Cells are 8 x 16 pixels, so rows 14 and 15 of the cell are the bottom two. For example,
        // row 24, column 79 fills picture rows 398 and 399 at x 632 to 639.
        p.indices[static_cast<std::size_t>((row * 16 + y) * p.width + col * 8 + x)] =
            static_cast<std::uint8_t>(cell.attribute & 15u);
      }
    }
  }

  Machine& machine_;
  // When true, Run opens WindowPrompt in the window; otherwise the command goes to shell_.
  bool promptInWindow_ = true;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  platform::ProcessShell shell_;
  std::array<Uint32, 16> argb_{};
  Picture shown_;                               // what the window shows
  std::vector<platform::TextCell> shownCells_;  // and, in the text mode, the cells it came from
  // Starts at -1, -1 and is only compared after a text-mode present has set it.
  std::pair<int, int> shownCursor_{-1, -1};

  bool fullscreen_ = false;
  // Set by PageFlipped and cleared at the end of every KeyboardPoll.
  bool flipped_ = false;
  std::uint64_t polls_ = 0;
  // Defaults to 60 Hz until RunWindow calls SetRefreshRate.
  std::chrono::steady_clock::duration refresh_ = std::chrono::microseconds(16667);
  std::chrono::steady_clock::time_point nextRefresh_{};
};

}  // namespace

// Opens the window and renderer, builds the machine, and runs the player with WindowHost as its
// host and retrace observer. It returns the sound-adjusted exit code, or kExitHostFailure if no
// window can be opened.
int RunWindow(const Options& options, DriveChoice& drive, SoundSetup& sound) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::cerr << "cdaudio: cannot open a window: " << SDL_GetError() << " (try --display headless)\n";
    return kExitHostFailure;
  }
  // "0" selects nearest-pixel scaling, so enlarged pixels stay sharp.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // A 640 x 480 picture of 16 colours needs no GPU: the software renderer on the window's
  // own framebuffer keeps the GL stack (and its 60 MB or more) out of the process. The
  // environment's SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION still choose otherwise.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  int width = 1280;
  int height = 960;
  SDL_Rect bounds;
  // Falls back to 640 x 480 when the usable area of display 0 is smaller than 1280 x 960; if the
  // query fails, it keeps 1280 x 960.
  if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 && (bounds.w < width || bounds.h < height)) {
    width = 640;
    height = 480;
  }
  SDL_Window* window = SDL_CreateWindow("CD Tunevox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (renderer == nullptr) {
    std::cerr << "cdaudio: cannot open a window: " << SDL_GetError() << " (try --display headless)\n";
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return kExitHostFailure;
  }
  // Text input must be on for SDL_TEXTINPUT events, which carry both the program's printable keys
  // and the prompt's.
  SDL_StartTextInput();
  int code = kExitOk;
  {
    const std::unique_ptr<Machine> built = drive.Build(sound);
    Machine& machine = *built;
    sound.Start();
    WindowHost host(machine, window, renderer);
    SDL_DisplayMode mode{};
    // Uses the display's refresh rate when SDL reports a positive one, otherwise 60 Hz.
    host.SetRefreshRate(SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60);
    host.SetPromptInWindow(options.prompt == PromptPlace::Window);
    machine.video.SetRetraceObserver(&host);
    machine.Attach(host, host);
    std::cout << "cdaudio: window ready" << std::endl;
    const auto started = std::chrono::steady_clock::now();
    const RunResult result = RunPlayer();
    code = sound.Finish(result.exitCode);
    // Unhooks the observer before the host leaves scope, so the video adapter keeps no pointer to
    // a destroyed host.
    machine.video.SetRetraceObserver(nullptr);
    if (options.verbose) {
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
      std::cerr << "cdaudio: " << host.polls() << " keyboard polls in " << took.count() << " s\n";
    }
  }
  SDL_StopTextInput();
  SDL_DestroyWindow(window);  // and the renderer with it
  SDL_Quit();                 // also lets go of the D-Bus connection SDL opened
  return code;
}

}  // namespace host
