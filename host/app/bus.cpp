#include "host/app/bus.h"

#include <chrono>

#include "platform/bytes.h"
#include "platform/cdrom/redbook.h"

namespace host {

void TypeKey(platform::KeyboardBuffer& keyboard, char key) {
  keyboard.Push(platform::BiosKey{static_cast<std::uint8_t>(key), platform::scan::Letter(key)});
}

BusControls::BusControls(Machine& machine, const platform::Clock& clock, const DiscTitles& titles, MprisPlayer& bus)
    : machine_(machine), clock_(clock), titles_(titles), bus_(bus), recordAt_(machine.memory.Map(record_)) {}

BusControls::~BusControls() {
  if (recordAt_) machine_.memory.Unmap(*recordAt_);
}

PlayerNow BusControls::Poll() {
  if (keyTyped_ && machine_.keyboard.size() == 0) keyTyped_ = false;  // the program has it
  while (!keyTyped_) {
    const std::optional<BusControl> control = bus_.TakeControl();
    if (!control) break;
    bool seeked = false;
    keyTyped_ = !Apply(*control, seeked);
    if (seeked) bus_.Publish(DriveNow(machine_, clock_, titles_), true);  // its own Seeked
  }
  PlayerNow now = DriveNow(machine_, clock_, titles_);
  bus_.Publish(now, false);
  return now;
}

bool BusControls::Apply(const BusControl& control, bool& seeked) {
  const PlayerNow now = DriveNow(machine_, clock_, titles_);
  const Capabilities can = CapabilitiesOf(now);
  const bool paused = now.status == PlayerNow::Status::Paused;
  KeyPresses keys;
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
      if (can.canGoNext) Step(+1, now);
      break;
    case BusControl::Kind::Previous:
      if (can.canGoPrevious) Step(-1, now);
      break;
    case BusControl::Kind::Seek:
    case BusControl::Kind::SetPosition: {
      const SeekPlan plan = control.kind == BusControl::Kind::Seek ? PlanSeek(now, control.us)
                                                                   : PlanSetPosition(now, control.trackId, control.us);
      if (plan.kind == SeekPlan::Kind::Next) Step(+1, now);
      if (plan.kind != SeekPlan::Kind::Within) break;
      const platform::TrackEntry* entry = machine_.drive->disc()->Toc().Track(now.track);
      // Whole frames: the play lands within 1/75 s of the position asked for.
      const auto frames = static_cast<std::uint32_t>(plan.positionUs * platform::kFramesPerSecond / 1'000'000);
      PlayFrom(entry->start + frames, paused);
      seeked = true;
      break;
    }
  }
  for (int i = 0; i < keys.times; ++i) TypeKey(machine_.keyboard, keys.key);
  return keys.times == 0;
}

// N and L as the keys step: the next (or previous) track the drive can play, wrapping
// round; from its start to the lead-out.
void BusControls::Step(int direction, const PlayerNow& now) {
  const platform::DiscToc& toc = machine_.drive->disc()->Toc();
  int track = now.track;
  for (int tried = 0; tried < toc.lastTrack - toc.firstTrack + 1; ++tried) {
    track += direction;
    if (track > toc.lastTrack) track = toc.firstTrack;
    if (track < toc.firstTrack) track = toc.lastTrack;
    const platform::TrackEntry* entry = toc.Track(track);
    if (entry != nullptr && !entry->data) {
      PlayFrom(entry->start, now.status == PlayerNow::Status::Paused);
      return;
    }
  }
}

void BusControls::PlayFrom(std::uint32_t frame, bool paused) {
  const std::uint32_t leadOut = machine_.drive->disc()->Toc().leadOut;
  if (frame >= leadOut) return;
  record_.fill(0);
  platform::Put8(record_, platform::request::kAddressingMode, 1);  // Red Book
  platform::Put32(record_, platform::request::kPlayStart, platform::FramesToMsf(frame));
  platform::Put32(record_, platform::request::kPlayCount, leadOut - frame);
  Send(platform::request::kPlayAudio, platform::request::kPlaySize);
  // STOP AUDIO while playing pauses, at the very frame the play began.
  if (paused) Send(platform::request::kStopAudio, platform::request::kHeaderSize);
}

std::uint16_t BusControls::Send(std::uint8_t command, std::uint8_t length) {
  if (!recordAt_) return platform::status::kError | platform::deverr::kGeneralFailure;
  platform::Put8(record_, platform::request::kLength, length);
  platform::Put8(record_, platform::request::kCommand, command);
  platform::Put16(record_, platform::request::kStatus, 0);
  platform::Registers r;
  r.ax = 0x1510;
  r.cx = kDriveD;
  r.es = recordAt_->segment;
  r.bx = recordAt_->offset;
  machine_.mscdex.SendDeviceRequest(r);
  return platform::Get16(record_, platform::request::kStatus);
}

platform::ShellOutcome PromptAwareShell::Run(std::string_view comspec, std::string_view command) {
  if (bus_ == nullptr) return inner_.Run(comspec, command);
  bus_->IgnoreControls(true);
  const platform::ShellOutcome outcome = inner_.Run(comspec, command);
  bus_->IgnoreControls(false);
  return outcome;
}

}  // namespace host
