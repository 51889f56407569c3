#include "host/app/bus.h"

#include <chrono>

namespace host {

PlayerNow DriveNow(const Machine& machine, const platform::Clock& clock) {
  PlayerNow now;
  now.clockUs = std::chrono::duration_cast<std::chrono::microseconds>(clock.Now()).count();
  const platform::EmulatedDrive* drive = machine.drive.get();
  if (drive == nullptr || drive->disc() == nullptr || !drive->state().ready()) return now;
  const platform::DiscToc& toc = drive->disc()->Toc();
  const platform::Audio audio = drive->state().play.audio;
  now.status = audio == platform::Audio::Playing  ? PlayerNow::Status::Playing
               : audio == platform::Audio::Paused ? PlayerNow::Status::Paused
                                                  : PlayerNow::Status::Stopped;
  const std::uint32_t head = drive->headPosition();
  const int track = now.status == PlayerNow::Status::Stopped ? toc.firstTrack : toc.TrackAt(head);
  const platform::TrackEntry* entry = toc.Track(track);
  if (entry == nullptr) return now;
  const auto us = [](std::uint32_t frames) { return std::int64_t{frames} * 1'000'000 / platform::kFramesPerSecond; };
  now.track = track;
  now.lengthUs = us((track < toc.lastTrack ? toc.Track(track + 1)->start : toc.leadOut) - entry->start);
  if (now.status != PlayerNow::Status::Stopped && head > entry->start) now.positionUs = us(head - entry->start);
  return now;
}

void TypeKey(platform::KeyboardBuffer& keyboard, char key) {
  keyboard.Push(platform::BiosKey{static_cast<std::uint8_t>(key), platform::scan::Letter(key)});
}

platform::ShellOutcome PromptAwareShell::Run(std::string_view comspec, std::string_view command) {
  if (bus_ == nullptr) return inner_.Run(comspec, command);
  bus_->IgnoreControls(true);
  const platform::ShellOutcome outcome = inner_.Run(comspec, command);
  bus_->Serve();  // what came in meanwhile is answered, and does nothing
  bus_->IgnoreControls(false);
  return outcome;
}

}  // namespace host
