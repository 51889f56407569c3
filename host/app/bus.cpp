#include "host/app/bus.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/bytes.h"
#include "platform/cdrom/redbook.h"

namespace host {
namespace {

constexpr int kSaverMode = 7;     // the video mode the screen saver draws in
constexpr char kNoCommand = 'k';  // a key the player's command loop passes over

}  // namespace

void TypeKey(platform::KeyboardBuffer& keyboard, char key) {
  keyboard.Push(platform::BiosKey{static_cast<std::uint8_t>(key), platform::scan::Letter(key)});
}

BusControls::BusControls(Machine& machine, const platform::Clock& clock, const DiscTitles& titles, MprisPlayer& bus)
    : machine_(machine), clock_(clock), titles_(titles), bus_(bus), drive_(machine) {}

PlayerNow BusControls::Poll() {
  if (keyTyped_ && machine_.keyboard.size() == 0) keyTyped_ = false;  // the program has it
  // At the prompt no key is typed: a key typed before waits for the program's return.
  while (atPrompt_ || !keyTyped_) {
    const std::optional<BusControl> control = bus_.TakeControl();
    if (!control) break;
    bool seeked = false;
    const bool typed = !Apply(*control, seeked);
    keyTyped_ = keyTyped_ || typed;
    if (seeked) bus_.Publish(DriveNow(machine_, clock_, titles_), true);  // its own Seeked
  }
  PlayerNow now = DriveNow(machine_, clock_, titles_);
  if (last_ && Repeat(*last_, now)) {
    now = DriveNow(machine_, clock_, titles_);
    bus_.Publish(now, true);
  }
  last_ = now;
  bus_.Publish(now, false);
  return now;
}

bool BusControls::Repeat(const PlayerNow& before, const PlayerNow& now) {
  const LoopMode loop = bus_.loop();
  if (loop == LoopMode::None || before.status != PlayerNow::Status::Playing || before.track == 0) return false;
  // Ended by the play itself: the look before was in the track's last stretch, and the
  // play has gone on into the next track (or stopped at the disc's end) from its start.
  constexpr std::int64_t kEndUs = 1'500'000;
  const bool endedTrack = before.lengthUs - before.positionUs < kEndUs;
  const bool intoNext =
      now.status == PlayerNow::Status::Playing && now.track == before.track + 1 && now.positionUs < kEndUs;
  const bool discEnded = now.status == PlayerNow::Status::Stopped && before.track == before.lastTrack;
  if (!endedTrack || !(intoNext || discEnded)) return false;
  const platform::DiscToc& toc = machine_.drive->disc()->Toc();
  if (loop == LoopMode::Track) {
    drive_.PlayFrom(toc.Track(before.track)->start, false);
    return true;
  }
  if (!discEnded) return false;  // the disc plays on to its end
  for (int t = toc.firstTrack; t <= toc.lastTrack; ++t) {
    if (!toc.Track(t)->data) {
      drive_.PlayFrom(toc.Track(t)->start, false);
      return true;
    }
  }
  return false;
}

void BusControls::ApplyToDrive(BusControl::Kind kind, const PlayerNow& now) {
  const Capabilities can = CapabilitiesOf(now);
  const bool playing = now.status == PlayerNow::Status::Playing;
  const bool paused = now.status == PlayerNow::Status::Paused;
  const bool play = (kind == BusControl::Kind::Play && can.canPlay && !playing) ||
                    (kind == BusControl::Kind::PlayPause && can.canPause && !playing);
  const bool pause =
      (kind == BusControl::Kind::Pause || kind == BusControl::Kind::PlayPause) && can.canPause && playing;
  if (pause) drive_.StopAudio();
  if (play && paused) drive_.ResumeAudio();
  if (play && !paused) {
    // From the track the drive stands at, as P plays; a data track is passed over.
    const platform::TrackEntry* entry = machine_.drive->disc()->Toc().Track(now.track);
    if (entry != nullptr && !entry->data) {
      drive_.PlayFrom(entry->start, false);
    } else {
      drive_.Step(+1, now);
    }
  }
  // A play is paused, then stopped; a pause is stopped.
  if (kind == BusControl::Kind::Stop && now.ready && (playing || paused)) {
    if (playing) drive_.StopAudio();
    drive_.StopAudio();
  }
}

bool BusControls::Apply(const BusControl& control, bool& seeked) {
  const PlayerNow now = DriveNow(machine_, clock_, titles_);
  const Capabilities can = CapabilitiesOf(now);
  KeyPresses keys;
  const bool keyControl = control.kind == BusControl::Kind::Play || control.kind == BusControl::Kind::Pause ||
                          control.kind == BusControl::Kind::PlayPause || control.kind == BusControl::Kind::Stop;
  if (atPrompt_ && keyControl) {
    ApplyToDrive(control.kind, now);
    return true;
  }
  switch (control.kind) {
    case BusControl::Kind::Play:
      if (can.canPlay) keys = PlayKeys(now.status);
      break;
    case BusControl::Kind::Pause:
      if (can.canPause) keys = PauseKeys(now.status);
      break;
    case BusControl::Kind::PlayPause:
      if (can.canPause) keys = PlayPauseKeys(now.status);
      break;
    case BusControl::Kind::Stop:
      if (now.ready) keys = StopKeys(now.status);
      break;
    case BusControl::Kind::Next:
      if (can.canGoNext) drive_.Step(+1, now);
      break;
    case BusControl::Kind::Previous:
      if (can.canGoPrevious) drive_.Step(-1, now);
      break;
    case BusControl::Kind::Seek:
    case BusControl::Kind::SetPosition: {
      const SeekPlan plan = control.kind == BusControl::Kind::Seek ? PlanSeek(now, control.us)
                                                                   : PlanSetPosition(now, control.trackId, control.us);
      if (plan.kind == SeekPlan::Kind::Next) drive_.Step(+1, now);
      if (plan.kind != SeekPlan::Kind::Within) break;
      drive_.PlayWithin(now, plan.positionUs);
      seeked = true;
      break;
    }
  }
  // The screen saver takes the first key it sees and ends: a key of no meaning to the
  // player ends it first, so that the control then acts as it would on the panel.
  if (keys.times > 0 && machine_.video.mode().number == kSaverMode) TypeKey(machine_.keyboard, kNoCommand);
  for (int i = 0; i < keys.times; ++i) TypeKey(machine_.keyboard, keys.key);
  return keys.times == 0;
}

platform::ShellOutcome PromptAwareShell::Run(std::string_view comspec, std::string_view command) {
  if (controls_ == nullptr) return inner_.Run(comspec, command);
  // However the prompt ends (a window closed throws), its thread has stopped before the
  // program's thread goes on.
  struct AtPrompt {
    BusControls& controls;
    std::mutex mutex;
    std::condition_variable_any rest;
    std::jthread thread;
    explicit AtPrompt(BusControls& c) : controls(c) {
      controls.AtPrompt(true);
      thread = std::jthread([this](std::stop_token stop) {
        constexpr auto kLook = std::chrono::milliseconds(20);
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
          controls.Poll();
          rest.wait_for(lock, stop, kLook, [] { return false; });
        }
      });
    }
    ~AtPrompt() {
      thread.request_stop();
      thread.join();
      controls.AtPrompt(false);
    }
    AtPrompt(const AtPrompt&) = delete;
    AtPrompt& operator=(const AtPrompt&) = delete;
  } atPrompt(*controls_);
  return inner_.Run(comspec, command);
}

}  // namespace host
