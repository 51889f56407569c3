// The window presenter: the visible page at 4:3, keys into the BIOS-style buffer.
#include "host/present/window/window.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "host/common/errors.h"
#include "host/common/identity.h"
#include "host/present/pacing.h"
#include "host/present/png.h"
#include "host/present/snapshot.h"
#include "host/present/window/keymap.h"
#include "host/present/window/prompt.h"
#include "host/present/window/window_icon.h"
#include "host/shell/spawner.h"
#include "platform/video/palette.h"

namespace host {
namespace {

class WindowPresenter final : public Presenter,
                              public platform::HostPort,
                              public platform::RetraceObserver,
                              public platform::ShellLauncher {
 public:
  WindowPresenter(SDL_Window* window, PromptPlace prompt, bool verbose)
      : window_(window),
        promptInWindow_(prompt == PromptPlace::Window),
        verbose_(verbose),
        shell_(isatty(STDIN_FILENO) ? Console::Inherit : Console::Detached) {
    for (std::size_t i = 0; i < 16; ++i) {
      const platform::Rgb c = platform::kPalette[i];
      argb_[i] = 0xFF000000u | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
    }
    SDL_DisplayMode mode{};
    pacing_.SetPictureRate(SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate
                                                                                                  : 60);
    SDL_StartTextInput();
    if (const Uint32 type = SDL_RegisterEvents(1); type != static_cast<Uint32>(-1)) wakeEvent_ = type;
  }
  ~WindowPresenter() override {
    SDL_StopTextInput();
    SDL_DestroyWindow(window_);
    SDL_Quit();  // also lets go of the D-Bus connection SDL opened
  }
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  void Show(const MachineView& view) override {
    view_.emplace(view);
    if (verbose_) std::cerr << "cdaudio: window ready" << std::endl;
  }
  platform::HostPort& port() override { return *this; }
  platform::ShellLauncher& shell() override { return *this; }
  platform::RetraceObserver* retrace() override { return this; }
  void Finish(Ending) override {}
  void ShowCaption(const std::string& caption) override { SDL_SetWindowTitle(window_, caption.c_str()); }
  std::uint64_t polls() const override { return pacing_.polls(); }
  void Wake() override {
    woken_.store(true);  // seen by the next wait, even if a pump takes the event first
    SDL_Event e{};
    e.type = wakeEvent_;
    SDL_PushEvent(&e);  // thread-safe; the waiting poll takes it and looks again
  }

  void KeyboardPoll() override {
    pacing_.Poll();
    view_->tickSound();
    Pump();
    PresentIfChanged();
    const int waitMs = pacing_.IdleWaitMs(view_->keyboard.size(), view_->untilDriveMoves());
    // A wake-up whose event a pump took already (a control that came just after the bus
    // was looked at) still ends the wait before it begins: no control waits a whole rest.
    if (waitMs > 0 && !woken_.exchange(false)) {
      // Give the processor back until something happens. (SDL's wake-up events for a
      // waiting thread go to the window: the run finishes the sound and the bus, the
      // threads that cause them, before the window is destroyed.)
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, waitMs) != 0) {
        Handle(e);
        Pump();
      }
    }
  }

  void PageFlipped() override {
    // The display's refresh, then present.
    pacing_.AwaitPicture();
    PresentIfChanged();
  }

  platform::ShellOutcome Run(std::string_view comspec, std::string_view command) override {
    PresentIfChanged();
    if (!promptInWindow_) return shell_.Run(comspec, command);
    WindowPrompt prompt(
        view_->video, [this](std::vector<PromptKey>& keys) { return PromptEvents(keys); },
        [this] { PresentIfChanged(); });
    const platform::ShellOutcome outcome = prompt.Run(platform::ShellArguments(comspec, command));
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);  // what was typed for the prompt stays there
    return outcome;
  }

 private:
  void Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) Handle(e);
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        // Closing the window ends the run, as switching the PC off would.
        throw platform::HostQuit{0};
      case SDL_TEXTINPUT:
        for (const char* p = e.text.text; *p != '\0'; ++p) {
          const auto c = static_cast<unsigned char>(*p);
          if (c >= 32 && c < 127) view_->keyboard.Push(platform::BiosKey{c, 0});
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym k = e.key.keysym;
        if ((k.sym == SDLK_RETURN) && (k.mod & KMOD_ALT) != 0) {
          fullscreen_ = !fullscreen_;
          SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
          shown_.indices.clear();
          break;
        }
        if (const std::uint8_t c = ControlCharacter(k.sym); c != 0) {
          view_->keyboard.Push(platform::BiosKey{c, 0});
        } else if (const std::uint8_t scan = BiosScanCode(k.scancode); scan != 0) {
          view_->keyboard.Push(platform::BiosKey{0, scan});
        }
        break;
      }
      case SDL_WINDOWEVENT:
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
      if (e.type == SDL_QUIT) return false;
      if (e.type == SDL_TEXTINPUT) {
        for (std::uint32_t c : DecodeUtf8(e.text.text)) keys.push_back(PromptKey{c, 0, 0});
      } else if (e.type == SDL_KEYDOWN) {
        if (const std::optional<PromptKey> key = PromptKeyFor(e.key.keysym)) keys.push_back(*key);
      } else if (e.type == SDL_WINDOWEVENT) {
        shown_.indices.clear();
      }
    }
    return true;
  }

  // Whether the adapter shows what the window shows: compared in place, and in the
  // graphics modes only in the rows written since the last look, so that a poll with
  // nothing new copies nothing and reads little.
  bool Unchanged() const {
    platform::VideoAdapter& video = view_->video;
    const platform::RowRange written = video.TakeWrittenRows();
    if (shown_.width != video.mode().width || shown_.indices.empty()) return false;
    if (video.mode().number != 0) {
      if (written.empty()) return true;
      const auto width = static_cast<std::size_t>(shown_.width);
      const auto top = static_cast<std::size_t>(std::max(written.top, 0)) * width;
      const auto bottom = static_cast<std::size_t>(std::min(written.bottom, shown_.height)) * width;
      if (bottom <= top) return true;
      const auto page = std::as_const(video).Page(video.visiblePage()).subspan(top, bottom - top);
      return std::equal(page.begin(), page.end(), shown_.indices.begin() + static_cast<std::ptrdiff_t>(top));
    }
    return std::equal(std::as_const(video).Cells().begin(), std::as_const(video).Cells().end(), shownCells_.begin(),
                      shownCells_.end()) &&
           video.cursorRow() == shownCursor_.first && video.cursorColumn() == shownCursor_.second;
  }

  // Where the picture lands in the window (4:3, centred, on black) and which of its
  // pixels each pixel there shows: the nearest, sampled at the pixel's centre.
  struct Layout {
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_Rect dest{};
    std::vector<int> sourceColumn;  // for each column of dest
    std::vector<int> sourceRow;     // for each row of dest, never decreasing
  };

  static Layout LayOut(int w, int h, int pictureWidth, int pictureHeight) {
    Layout layout{w, h, {}, {}, {}};
    // Mode 7's and the text mode's pixels are taller than wide: the picture fills 4:3.
    const int baseW = pictureWidth;
    const int baseH = pictureWidth * 3 / 4;
    const int scale = std::max(1, std::min(w / baseW, h / baseH));
    int destW = baseW * scale;
    int destH = baseH * scale;
    if (destW > w || destH > h) {  // smaller than the base picture: fit, keeping 4:3
      destW = std::min(w, h * 4 / 3);
      destH = destW * 3 / 4;
    }
    layout.dest = SDL_Rect{(w - destW) / 2, (h - destH) / 2, std::max(destW, 0), std::max(destH, 0)};
    const auto centres = [](int to, int from) {
      std::vector<int> map(static_cast<std::size_t>(to));
      for (int i = 0; i < to; ++i) {
        map[static_cast<std::size_t>(i)] = static_cast<int>((std::int64_t{2} * i + 1) * from / (std::int64_t{2} * to));
      }
      return map;
    };
    layout.sourceColumn = centres(layout.dest.w, pictureWidth);
    layout.sourceRow = centres(layout.dest.h, pictureHeight);
    return layout;
  }

  // Draws the window's rows that show the picture's rows [top, bottom) and says which
  // rectangle of the window they fill.
  SDL_Rect DrawRows(SDL_Surface* surface, const Picture& picture, int top, int bottom) {
    const auto& rows = layout_.sourceRow;
    const auto first = static_cast<int>(std::lower_bound(rows.begin(), rows.end(), top) - rows.begin());
    const auto last = static_cast<int>(std::lower_bound(rows.begin(), rows.end(), bottom) - rows.begin());
    const SDL_Rect band{layout_.dest.x, layout_.dest.y + first, layout_.dest.w, last - first};
    if (band.h <= 0 || band.w <= 0) return band;
    const bool direct =
        surface->format->format == SDL_PIXELFORMAT_ARGB8888 || surface->format->format == SDL_PIXELFORMAT_RGB888;
    const int bytesPerPixel = surface->format->BytesPerPixel;
    const auto rowBytes = static_cast<std::size_t>(band.w) * static_cast<std::size_t>(bytesPerPixel);
    line_.resize(static_cast<std::size_t>(band.w));
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    const auto at = [&](int y) {
      return pixels + static_cast<std::ptrdiff_t>(layout_.dest.y + y) * surface->pitch +
             static_cast<std::ptrdiff_t>(layout_.dest.x) * bytesPerPixel;
    };
    for (int y = first; y < last; ++y) {
      const int source = rows[static_cast<std::size_t>(y)];
      if (y > first && rows[static_cast<std::size_t>(y - 1)] == source) {
        std::memcpy(at(y), at(y - 1), rowBytes);  // the same row of the picture, taller
        continue;
      }
      const std::uint8_t* in = picture.indices.data() + static_cast<std::size_t>(source * picture.width);
      for (std::size_t x = 0; x < line_.size(); ++x) {
        line_[x] = argb_[in[layout_.sourceColumn[x]] & 15];
      }
      if (direct) {
        std::memcpy(at(y), line_.data(), rowBytes);
      } else {
        SDL_ConvertPixels(band.w, 1, SDL_PIXELFORMAT_ARGB8888, line_.data(), band.w * 4, surface->format->format, at(y),
                          surface->pitch);
      }
    }
    return band;
  }

  // Shows the adapter's picture, sending the window server only the rows that changed
  // (the readout's line while a play runs), the whole window after an expose or a resize.
  void PresentIfChanged() {
    if (Unchanged()) return;
    RenderVisible(view_->video, next_);
    if (view_->video.mode().number == 0) {
      DrawTextCursor(next_);
      const auto cells = std::as_const(view_->video).Cells();
      shownCells_.assign(cells.begin(), cells.end());
      shownCursor_ = {view_->video.cursorRow(), view_->video.cursorColumn()};
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || next_.width <= 0) {
      shown_.indices.clear();  // nothing shown: the next poll tries again, whole
      return;
    }
    const bool whole = shown_.indices.empty() || shown_.width != next_.width || shown_.height != next_.height ||
                       layout_.windowWidth != surface->w || layout_.windowHeight != surface->h;
    int top = 0;
    int bottom = next_.height;
    if (!whole) {
      const auto width = static_cast<std::size_t>(next_.width);
      const auto same = [&](int y) {
        const auto from = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width);
        return std::equal(next_.indices.begin() + from,
                          next_.indices.begin() + from + static_cast<std::ptrdiff_t>(width),
                          shown_.indices.begin() + from);
      };
      while (top < bottom && same(top)) ++top;
      while (bottom > top && same(bottom - 1)) --bottom;
    }
    if (whole || top < bottom) {
      if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        shown_.indices.clear();
        return;
      }
      if (whole) {
        layout_ = LayOut(surface->w, surface->h, next_.width, next_.height);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      }
      const SDL_Rect band = DrawRows(surface, next_, top, bottom);
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      if (whole) {
        SDL_UpdateWindowSurface(window_);
      } else if (band.h > 0) {
        SDL_UpdateWindowSurfaceRects(window_, &band, 1);
      }
    }
    std::swap(shown_, next_);
  }

  // The text mode's cursor, a bar on the cell's two bottom rows, as the VGA draws it.
  void DrawTextCursor(Picture& p) const {
    const int row = view_->video.cursorRow();
    const int col = view_->video.cursorColumn();
    if (row < 0 || row >= 25 || col < 0 || col >= 80) return;
    const platform::TextCell cell = std::as_const(view_->video).Cells()[static_cast<std::size_t>(row * 80 + col)];
    for (int y = 14; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        p.indices[static_cast<std::size_t>((row * 16 + y) * p.width + col * 8 + x)] =
            static_cast<std::uint8_t>(cell.attribute & 15u);
      }
    }
  }

  SDL_Window* window_;
  bool promptInWindow_;
  bool verbose_;
  ProcessShell shell_;
  std::optional<MachineView> view_;
  std::array<Uint32, 16> argb_{};
  Layout layout_;
  std::vector<Uint32> line_;                    // a row of the window being drawn
  Picture next_;                                // what the adapter shows now
  Picture shown_;                               // what the window shows
  std::vector<platform::TextCell> shownCells_;  // and, in the text mode, the cells it came from
  std::pair<int, int> shownCursor_{-1, -1};

  bool fullscreen_ = false;
  Pacing pacing_{60};
  Uint32 wakeEvent_ = SDL_USEREVENT;
  std::atomic<bool> woken_{false};  // Wake() called since the last wait
};

// The window shows the player's own box as its icon.
void SetIcon(SDL_Window* window) {
  int w = 0, h = 0;
  std::vector<std::uint32_t> argb;
  if (!DecodePng(WindowIconPng(), w, h, argb)) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

std::unique_ptr<Presenter> OpenWindow(PromptPlace prompt, bool verbose) {
  // The signals that end the player are the run's to take, not turned into a window close.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw HostFailure(std::string("cannot open a window: ") + SDL_GetError() +
                      " (use --display terminal or --display headless)");
  }
  // Without a display SDL falls back to drivers that show nothing: a player no key can
  // reach. Only one asked for by name is taken.
  const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw HostFailure(
        "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); use --display "
        "terminal or --display headless");
  }
  // A 640 x 480 picture of 16 colours needs no GPU: drawn into the window's own
  // framebuffer, it keeps the GL stack (and its 60 MB or more) out of the process, and
  // only the rows that change go to the window server.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  int width = 1280;
  int height = 960;
  SDL_Rect bounds;
  if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 && (bounds.w < width || bounds.h < height)) {
    width = 640;
    height = 480;
  }
  SDL_Window* window = SDL_CreateWindow(std::string(kPlayerName).c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_RESIZABLE);
  if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
    const std::string why = SDL_GetError();
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw HostFailure("cannot open a window: " + why + " (try --display headless)");
  }
  SetIcon(window);
  return std::make_unique<WindowPresenter>(window, prompt, verbose);
}

}  // namespace host
