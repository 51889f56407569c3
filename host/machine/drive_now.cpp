#include "host/machine/drive_now.h"

#include <chrono>

#include "platform/cdrom/redbook.h"

namespace host {

PlayerNow DriveNow(const Machine& machine, const platform::Clock& clock, const DiscTitles& titles) {
  PlayerNow now;
  now.clockUs = std::chrono::duration_cast<std::chrono::microseconds>(clock.Now()).count();
  const platform::EmulatedDrive* drive = machine.drive.get();
  if (drive == nullptr || drive->disc() == nullptr || !drive->state().ready()) return now;
  const platform::DiscToc& toc = drive->disc()->Toc();
  for (int n = toc.firstTrack; n <= toc.lastTrack && !now.ready; ++n) {
    const platform::TrackEntry* entry = toc.Track(n);
    now.ready = entry != nullptr && !entry->data;
  }
  now.firstTrack = toc.firstTrack;
  now.lastTrack = toc.lastTrack;
  const platform::Audio audio = drive->state().play.audio;
  now.status = audio == platform::Audio::Playing  ? PlayerNow::Status::Playing
               : audio == platform::Audio::Paused ? PlayerNow::Status::Paused
                                                  : PlayerNow::Status::Stopped;
  const std::uint32_t head = drive->headPosition();
  const int track = now.status == PlayerNow::Status::Stopped ? toc.firstTrack : toc.TrackAt(head);
  const platform::TrackEntry* entry = toc.Track(track);
  if (entry == nullptr) return now;
  const auto us = [](std::int64_t frames) { return frames * 1'000'000 / platform::kFramesPerSecond; };
  now.track = track;
  now.lengthUs = us(std::int64_t{track < toc.lastTrack ? toc.Track(track + 1)->start : toc.leadOut} - entry->start);
  if (now.status != PlayerNow::Status::Stopped) now.positionUs = us(std::int64_t{head} - entry->start);
  if (const TrackTitle* t = titles.Track(track)) now.title.title = t->title;
  now.title.performer = titles.PerformerOf(track);
  now.album = titles.album;
  return now;
}

}  // namespace host
