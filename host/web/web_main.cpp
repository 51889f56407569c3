// The player in a browser page: the same program on the same machine, drawn on the page's
// canvas, its keys from the page's keyboard events, its sound through WebAudio. The
// program's loop blocks as on a PC; each keyboard poll gives the browser its turn
// (Asyncify). page.js holds the page's side of every call below.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/common/caption.h"
#include "host/common/decimal.h"
#include "host/common/titles.h"
#include "host/common/toc_listing.h"
#include "host/machine/drive_now.h"
#include "host/machine/drive_requests.h"
#include "host/machine/machine.h"
#include "host/machine/run_player.h"
#include "host/present/snapshot.h"
#include "host/script/script.h"
#include "host/web/keys.h"
#include "host/web/page_disc.h"
#include "host/web/plan_text.h"
#include "host/web/prompt.h"
#include "platform/audio/render.h"
#include "platform/cdrom/disc.h"
#include "platform/video/palette.h"
#include "player/cdaudio_main.h"
#include "screen/panel.h"

// clang-format off
EM_JS(int, page_take_key, (char* out, int size), {
  const key = Module.cdTakeKey();
  if (key === null) return -1;
  stringToUTF8(key, out, size);
  return 0;
});
EM_ASYNC_JS(void, page_wait, (int ms), { await Module.cdWait(ms); });
EM_JS(void, page_show_rows, (const std::uint8_t* rgba, int width, int height, int top, int bottom), {
  const rows = new Uint8ClampedArray(HEAPU8.buffer, rgba + top * width * 4, (bottom - top) * width * 4);
  Module.cdShowRows(new ImageData(rows, width, bottom - top), width, height, top);
});
EM_JS(void, page_show_cursor, (int row, int column, int shown), { Module.cdShowCursor(row, column, shown); });
EM_JS(double, page_clock_ms, (), { return Module.cdClockMs(); });
EM_JS(int, page_sound, (const std::int16_t* samples, int count, double first, int frame, int inFrame), {
  return Module.cdSound(HEAP16.slice(samples >> 1, (samples >> 1) + count * 2), first, frame, inFrame) ? 1 : 0;
});
EM_JS(void, page_sound_cut, (double from), { Module.cdSoundCut(from); });
EM_JS(char*, page_script, (), {
  const s = Module.cdScript;
  if (s == null) return 0;
  const n = lengthBytesUTF8(s) + 1;
  const p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});
EM_JS(void, page_shot, (const char* name), { Module.cdShot(UTF8ToString(name)); });
EM_JS(void, page_text, (const char* name, const char* text), { Module.cdText(UTF8ToString(name), UTF8ToString(text)); });
EM_JS(void, page_now_playing, (int status, int track, double positionMs, double lengthMs, double clockMs), {
  Module.cdNowPlaying(status, track, positionMs, lengthMs, clockMs);
});
EM_JS(void, page_ended, (int code, const char* text), { Module.cdEnded(code, UTF8ToString(text)); });
// A place in the track the Media Session asked for (its lock screen's slider), in ms; -1
// for none.
EM_JS(double, page_take_seek, (), { return Module.cdTakeSeek(); });
EM_JS(void, page_caption, (const char* text), { Module.cdCaption(UTF8ToString(text)); });
EM_JS(void, page_disc_loaded, (const char* toc), { Module.cdDiscLoaded(UTF8ToString(toc)); });
// What the status line says, when it changes.
EM_JS(void, page_status, (const char* text), { Module.cdStatus(UTF8ToString(text)); });
// Where the panel names its keys: a line each, "ROW COLUMN WIDTH KEY<tab>LABEL".
EM_JS(void, page_controls, (const char* lines), { Module.cdControls(UTF8ToString(lines)); });
EM_JS(void, page_titles, (const char* title, const char* performer, const char* album), {
  Module.cdTitles(UTF8ToString(title), UTF8ToString(performer), UTF8ToString(album));
});
// The disc in the drive again, titled by what the page looked up for it (plan_text.h),
// when that has come; in memory the program frees. Null while it has not.
EM_JS(char*, page_take_titles, (), {
  const text = Module.cdTakeTitles();
  if (text === null) return 0;
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
});
// clang-format on

namespace host {
namespace {

// An idle poll gives the browser this long: the poll also hands the sound ahead (a quarter
// of a second), so the page cannot rest as long as the native player while playing.
constexpr int kIdleWaitMs = 30;
// ... and this long where nothing plays and the picture stands still: a stopped page wakes
// a third as often (a key, or a disc given, ends the wait at once).
constexpr int kRestingWaitMs = 100;
constexpr int kNextPicture = -1;  // a wait for the browser's next picture (animation frame)
// A scripted run gives the browser its turn every so many polls, so the page stays alive.
constexpr int kScriptPollsPerTurn = 64;

// The canvas: the visible picture at the mode's own size, sent a band of rows at a time,
// only the rows that differ from what the canvas shows. The text cursor is the page's, so
// the canvas holds exactly the picture the native screenshots hold.
class PageScreen {
 public:
  explicit PageScreen(platform::VideoAdapter& video) : video_(video) {}

  // Whether the picture changed.
  bool Show() {
    const platform::RowRange written = video_.TakeWrittenRows();
    const platform::ModeInfo& m = video_.mode();
    const bool resized = m.width != shown_.width || m.height != shown_.height;
    if (written.empty() && !resized) {
      ShowCursor();
      return false;
    }
    const auto width = static_cast<std::size_t>(m.width);
    int top = resized ? 0 : std::clamp(written.top, 0, m.height);
    int bottom = resized ? m.height : std::clamp(written.bottom, 0, m.height);
    if (resized || m.number == 0) {
      // The text mode is drawn from its cells: both pictures whole, and swapped.
      RenderVisible(video_, next_);
      std::swap(shown_, next_);
      if (!resized) NarrowToChanges(next_.indices, top, bottom);
    } else {
      // A graphics page: only the written rows are compared, and the changed copied.
      const auto page = std::as_const(video_).Page(video_.visiblePage());
      NarrowToChanges(page, top, bottom);
      const auto from = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(top) * width);
      const auto to = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(bottom) * width);
      std::copy(page.begin() + from, page.begin() + to, shown_.indices.begin() + from);
    }
    if (top < bottom) {
      rgba_.resize(width * static_cast<std::size_t>(m.height) * 4);
      for (std::size_t i = static_cast<std::size_t>(top) * width; i < static_cast<std::size_t>(bottom) * width; ++i) {
        const platform::Rgb c = platform::kPalette[shown_.indices[i] & 15];
        rgba_[i * 4] = c.r;
        rgba_[i * 4 + 1] = c.g;
        rgba_[i * 4 + 2] = c.b;
        rgba_[i * 4 + 3] = 255;
      }
      page_show_rows(rgba_.data(), m.width, m.height, top, bottom);
    }
    ShowCursor();
    return top < bottom;
  }

 private:
  // Narrows [top, bottom) to the rows where `before` differs from what the canvas shows.
  void NarrowToChanges(std::span<const std::uint8_t> before, int& top, int& bottom) const {
    const auto width = static_cast<std::size_t>(shown_.width);
    const auto same = [&](int y) {
      const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width);
      const auto row = shown_.indices.begin() + at;
      return std::equal(row, row + static_cast<std::ptrdiff_t>(width), before.begin() + at);
    };
    while (top < bottom && same(top)) ++top;
    while (bottom > top && same(bottom - 1)) --bottom;
  }

  void ShowCursor() {
    const bool text = video_.mode().number == 0;
    const std::array<int, 3> cursor{text ? video_.cursorRow() : 0, text ? video_.cursorColumn() : 0, text ? 1 : 0};
    if (cursor == cursor_) return;
    cursor_ = cursor;
    page_show_cursor(cursor[0], cursor[1], cursor[2]);
  }

  platform::VideoAdapter& video_;
  Picture shown_;  // what the canvas shows
  Picture next_;   // the text mode's picture before, its buffer kept for the next one
  std::vector<std::uint8_t> rgba_;
  std::array<int, 3> cursor_{-1, -1, -1};
};

// The page's clock: the AudioContext's once sound runs, so the drive reports the frame
// being heard; the page's own time before (page.js keeps the two continuous, and never
// lets time go back).
class PageClock final : public platform::Clock {
 public:
  platform::Nanoseconds Now() const override {
    return platform::Nanoseconds(static_cast<std::int64_t>(page_clock_ms() * 1e6));
  }
};

// The sound card: what the drive plays, rendered a little ahead of the clock on the
// program's thread and handed to the page's AudioWorklet, each sample with its place on
// the hearing timeline. A change of play takes back what was handed beyond it.
class PageSound final : public platform::AudioSink {
 public:
  static constexpr std::uint64_t kLeadSamples = platform::kSampleRate / 4;  // 250 ms
  static constexpr std::uint64_t kChunkSamples = 4096;

  explicit PageSound(const platform::DiscSource& disc) : disc_(&disc) {}
  // Another disc in the drive.
  void SetDisc(const platform::DiscSource& disc) { disc_ = &disc; }

  void PlayChanged(const platform::PlayState& /*before*/, const platform::PlayState& after,
                   platform::Nanoseconds now) override {
    play_ = after;
    const std::uint64_t at = platform::SampleAt(now);
    if (at < next_) {
      page_sound_cut(static_cast<double>(at));
      next_ = at;
    }
  }

  void Advance(platform::Nanoseconds now) override {
    const std::uint64_t heard = platform::SampleAt(now);
    next_ = std::max(next_, heard);  // what fell behind is not sent late
    if (play_.audio != platform::Audio::Playing) return;
    const std::uint64_t until = heard + kLeadSamples;
    while (next_ < until) {
      const std::uint64_t count = std::min(kChunkSamples, until - next_);
      // A file the page has not decoded yet holds its sound back until it is in, so that
      // only what falls behind meanwhile is lost, not all that would be sent ahead.
      if (!Ready(next_) || !Ready(next_ + count - 1)) break;
      samples_.resize(static_cast<std::size_t>(count) * 2);
      renderer_.Render(*disc_, play_, next_, samples_);
      // Where the drive puts the first sample (for the page's tests): its frame, else -1.
      const platform::Heard first = platform::HeardAt(play_, disc_->Toc(), next_);
      // Not taken while the page's audio engine starts: handed over again from here.
      if (page_sound(samples_.data(), static_cast<int>(count), static_cast<double>(next_),
                     first.audible ? static_cast<int>(first.frame) : -1, static_cast<int>(first.sample)) == 0) {
        break;
      }
      next_ += count;
    }
  }

 private:
  bool Ready(std::uint64_t sample) {
    const platform::Heard h = platform::HeardAt(play_, disc_->Toc(), sample);
    return !h.audible || disc_->ReadAudio(h.frame, sector_);
  }

  const platform::DiscSource* disc_;
  platform::PlayState play_;
  platform::Renderer renderer_;
  platform::Sector sector_{};
  std::vector<std::int16_t> samples_;
  std::uint64_t next_ = 0;  // the first sample not yet handed over
};

// What plays, for the Media Session: told when it changes.
class NowPlaying {
 public:
  explicit NowPlaying(const platform::Clock& clock) : clock_(clock) {}
  void Tell(const Machine& machine) {
    // The status line's words, for those who cannot see them.
    if (const std::string_view status = player::FrontEnd().statusText; status != status_) {
      status_ = status;
      const std::size_t from = status.find_first_not_of(' ');
      const std::size_t to = status.find_last_not_of(' ');
      page_status(std::string(from == std::string_view::npos ? std::string_view() : status.substr(from, to - from + 1))
                      .c_str());
    }
    const PlayerNow now = DriveNow(machine, clock_, *titles_);
    const bool playing = now.status == PlayerNow::Status::Playing;
    const bool changed = anotherDisc_ || !told_ || now.status != told_->status || now.track != told_->track ||
                         now.lengthUs != told_->lengthUs;
    // The position moves on by itself while playing: told again only on a jump.
    const std::int64_t drift =
        told_ ? now.positionUs - told_->positionUs - (playing ? now.clockUs - told_->clockUs : 0) : 0;
    if (!changed && std::abs(drift) <= (playing ? kMostDriftUs : 0)) return;
    if (changed) {
      // The tab's title and the Media Session's: the track a play holds, else the album.
      page_caption(Caption(*titles_, now.status == PlayerNow::Status::Stopped ? 0 : now.track).c_str());
      const std::string title = !now.title.title.empty() ? now.title.title : "Track " + Decimal(now.track);
      page_titles(title.c_str(), now.title.performer.c_str(), now.album.c_str());
    }
    anotherDisc_ = false;
    told_ = now;
    const int status = playing ? 1 : now.status == PlayerNow::Status::Paused ? 2 : 0;
    page_now_playing(status, now.track, static_cast<double>(now.positionUs) / 1000.0,
                     static_cast<double>(now.lengthUs) / 1000.0, static_cast<double>(now.clockUs) / 1000.0);
  }
  // What the drive says now.
  PlayerNow Now(const Machine& machine) const { return DriveNow(machine, clock_, *titles_); }
  // The disc in the drive, whose titles are told.
  void SetTitles(const DiscTitles& titles) {
    titles_ = &titles;
    anotherDisc_ = true;
  }

 private:
  static constexpr std::int64_t kMostDriftUs = 1'000'000;
  static inline const DiscTitles kNoTitles{};
  const platform::Clock& clock_;
  const DiscTitles* titles_ = &kNoTitles;
  std::string_view status_;
  bool anotherDisc_ = true;
  std::optional<PlayerNow> told_;
};

// The page's disc changer: the demo disc first, then the discs chosen or dropped on the
// page. As a person swaps discs, a waiting disc goes into the tray when it opens (the
// page types E then D for a disc just dropped); closing it shows the drive a new disc.
class PageChanger {
 public:
  PageChanger(Machine& machine, PageSound& sound, NowPlaying& nowPlaying)
      : machine_(machine), sound_(sound), nowPlaying_(nowPlaying) {}
  void Poll() {
    const bool open = machine_.drive->state().trayOpen;
    const bool opened = open && !trayWasOpen_;
    trayWasOpen_ = open;
    if (!opened || PageDiscsWaiting() == 0) return;
    std::optional<LoadedDisc> loaded = LoadPageDisc();
    if (!loaded) {
      // The page has said why; the disc taken out is not put back, so closing the tray
      // shows an empty drive, never the disc before (the demo) as if it were the one given.
      if (machine_.drive->RemoveDisc()) {
        unnamed_ = false;
        nowPlaying_.SetTitles(kNoTitles);
        page_disc_loaded("");
      }
      return;
    }
    if (!machine_.drive->InsertDisc(*loaded->disc)) return;
    sound_.SetDisc(*loaded->disc);
    inDrive_ = std::move(loaded);  // the disc taken out goes with it
    nowPlaying_.SetTitles(inDrive_->titles);
    page_disc_loaded(TocListing(inDrive_->disc->Toc(), inDrive_->titles).c_str());
    // Whether the disc names itself, the discs module knows (a file's name is no title
    // of its own, which its plan does not carry): the page answers only for one that does not.
    unnamed_ = true;
  }
  // Titles the page found for a disc in the drive that names nothing of itself: they
  // become the disc's, and the tab, the Media Session and the words follow.
  void TakeTitles() {
    if (!unnamed_ || !inDrive_) return;
    char* text = page_take_titles();
    if (text == nullptr) return;
    std::optional<PlannedDisc> titled = ParsePlan(text);
    std::free(text);
    const platform::DiscToc& toc = inDrive_->disc->Toc();
    if (!titled || titled->layout.toc.leadOut != toc.leadOut || titled->layout.toc.lastTrack != toc.lastTrack) return;
    unnamed_ = false;
    inDrive_->titles = std::move(titled->titles);
    nowPlaying_.SetTitles(inDrive_->titles);
    page_disc_loaded(TocListing(toc, inDrive_->titles).c_str());
  }

 private:
  static inline const DiscTitles kNoTitles{};
  Machine& machine_;
  PageSound& sound_;
  NowPlaying& nowPlaying_;
  std::optional<LoadedDisc> inDrive_;  // kept while the sound may still point at it
  bool trayWasOpen_ = false;
  bool unnamed_ = false;  // the disc in the drive may still be titled by the page
};

// Keys the page took, into the BIOS buffer while it has room: none is lost however fast
// they come, and they keep their order.
void TakeKeys(platform::KeyboardBuffer& keyboard) {
  std::array<char, 32> name{};
  while (keyboard.size() < platform::KeyboardBuffer::kCapacity &&
         page_take_key(name.data(), static_cast<int>(name.size())) >= 0) {
    if (const auto key = BiosKeyForDomKey(name.data())) keyboard.Push(*key);
  }
}

// Page flips, as the VGA shows them at vertical retrace: the poll after a flip waits for
// the browser's next picture instead of idling, so an animation runs at the display's
// pace, as in the window.
class PageRetrace final : public platform::RetraceObserver {
 public:
  void PageFlipped() override { flipped_ = true; }
  bool TakeFlipped() { return std::exchange(flipped_, false); }

 private:
  bool flipped_ = false;
};

// A person's run: keys from the page, the picture on each poll, the sound kept ahead.
class PagePort final : public platform::HostPort {
 public:
  PagePort(Machine& machine, const platform::Clock& clock, PageScreen& screen, PageSound& sound)
      : machine_(machine),
        screen_(screen),
        nowPlaying_(clock),
        changer_(machine, sound, nowPlaying_),
        drive_(machine) {}
  void KeyboardPoll() override {
    TakeKeys(machine_.keyboard);
    const bool flipped = retrace_.TakeFlipped();
    Turn(machine_.keyboard.size() > 0 ? 0 : flipped ? kNextPicture : kIdleWaitMs);
  }
  platform::RetraceObserver& retrace() { return retrace_; }
  // Shows the machine and gives the browser up to `ms`, or until its next picture for
  // kNextPicture (a key cuts either short).
  void Turn(int ms, bool atPrompt = false) {
    changer_.Poll();
    changer_.TakeTitles();
    // The Media Session's seek moves the play as the session bus's does, not while the
    // DOS prompt runs (nor the bus's controls natively).
    if (const double seekMs = page_take_seek(); seekMs >= 0 && !atPrompt) Seek(seekMs);
    const bool changed = screen_.Show();
    machine_.TickAudio();
    nowPlaying_.Tell(machine_);
    const bool resting = !changed && machine_.drive->state().play.audio != platform::Audio::Playing;
    page_wait(ms == kIdleWaitMs && resting ? kRestingWaitMs : ms);
  }

 private:
  // Within the track that plays (whole frames: within 1/75 s); past its end, the next.
  void Seek(double ms) {
    const PlayerNow now = nowPlaying_.Now(machine_);
    if (now.track == 0 || now.status == PlayerNow::Status::Stopped) return;
    const auto us = static_cast<std::int64_t>(ms * 1000.0);
    if (us >= now.lengthUs) {
      drive_.Step(+1, now);
    } else {
      drive_.PlayWithin(now, us);
    }
  }

  Machine& machine_;
  PageScreen& screen_;
  NowPlaying nowPlaying_;
  PageChanger changer_;
  PageRetrace retrace_;
  DriveRequests drive_;
};

// A test's run: the script's keys on the manual clock, its shots from the canvas.
class ScriptPort final : public platform::HostPort {
 public:
  explicit ScriptPort(ScriptRunner& runner) : runner_(runner) {}
  void KeyboardPoll() override {
    runner_.KeyboardPoll();
    if (++polls_ % kScriptPollsPerTurn == 0) page_wait(0);
  }

 private:
  ScriptRunner& runner_;
  std::uint64_t polls_ = 0;
};

std::string ScreenText(const platform::VideoAdapter& video) {
  std::string text;
  for (const std::string& line : ReadBackText(video)) text += line + '\n';
  return text;
}

int RunPage() {
  const std::unique_ptr<char, decltype(&std::free)> scriptText(page_script(), &std::free);
  platform::ManualClock manualClock;
  PageClock pageClock;
  const bool scripted = scriptText != nullptr;
  const platform::Clock& clock = scripted ? static_cast<const platform::Clock&>(manualClock) : pageClock;
  platform::DemoDisc disc;
  Machine machine(clock, &disc, true);
  PageScreen screen(machine.video);
  PageSound sound(disc);
  if (!scripted) machine.SetAudio(&sound);

  PagePort pagePort(machine, clock, screen, sound);
  if (!scripted) {
    std::string controls;
    for (const screen::PanelKeyLabel& l : screen::PanelKeyLabels()) {
      controls += Decimal(l.row) + " " + Decimal(l.column) + " " + Decimal(l.width) + " " + std::string(l.key) + "\t" +
                  std::string(l.label) + "\n";
    }
    page_controls(controls.c_str());
  }
  std::optional<ScriptRunner> runner;
  std::optional<ScriptPort> scriptPort;
  if (scripted) {
    std::vector<ScriptLine> lines;
    try {
      lines = ParseScript(scriptText.get());
    } catch (const ScriptError& e) {
      page_ended(2, e.what());
      return 2;
    }
    runner.emplace(
        std::move(lines), machine.keyboard, &manualClock,
        ScriptOutput{[&](const std::string& name) {
                       screen.Show();
                       page_shot(name.c_str());
                     },
                     [&](const std::string& name) { page_text(name.c_str(), ScreenText(machine.video).c_str()); }});
    scriptPort.emplace(*runner);
  }
  platform::HostPort& port = scripted ? static_cast<platform::HostPort&>(*scriptPort) : pagePort;
  PagePrompt prompt(machine.video, machine.keyboard, [&] {
    if (scripted) return port.KeyboardPoll();
    TakeKeys(machine.keyboard);
    pagePort.Turn(machine.keyboard.size() > 0 ? 0 : kIdleWaitMs, true);
  });
  if (!scripted) machine.video.SetRetraceObserver(&pagePort.retrace());
  machine.Attach(prompt, port);
  const RunResult result = RunPlayer();
  machine.video.SetRetraceObserver(nullptr);
  screen.Show();
  page_ended(result.exitCode, result.ending == Ending::HostQuit ? "" : ScreenText(machine.video).c_str());
  return result.exitCode;
}

}  // namespace
}  // namespace host

int main() { return host::RunPage(); }
