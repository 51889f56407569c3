/*
 * Turns the emulated drive's state into what a host shows, and tells a host how long it may wait
 * before looking again. DriveNow reads the table of contents, the play state and the head position
 * and fills a PlayerNow, leaving the remaining fields at their defaults wherever a piece is
 * missing. UntilDriveMoves settles the play to the present, takes the nearest frame at which a
 * shown number changes, and turns that frame back into a delay from now.
 */
#include "host/machine/drive_now.h"

#include <algorithm>
#include <chrono>

#include "platform/cdrom/redbook.h"

namespace host {

PlayerNow DriveNow(const Machine& machine, const platform::Clock& clock, const DiscTitles& titles) {
  PlayerNow now;
  now.clockUs = std::chrono::duration_cast<std::chrono::microseconds>(clock.Now()).count();
  const platform::EmulatedDrive* drive = machine.drive.get();
  // A machine without a drive, an empty drive or one not ready gives only the clock time, and
  // ready stays false.
  if (drive == nullptr || drive->disc() == nullptr || !drive->state().ready()) return now;
  const platform::DiscToc& toc = drive->disc()->Toc();
  // ready means the disc has at least one audio track; the loop stops at the first one found.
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
  // A stopped drive shows the first track, the one Play would start, even where that is a data
  // track.
  const int track = now.status == PlayerNow::Status::Stopped ? toc.firstTrack : toc.TrackAt(head);
  const platform::TrackEntry* entry = toc.Track(track);
  if (entry == nullptr) return now;
  // Frames to microseconds at 75 frames a second: 150 frames give 2'000'000.
  const auto us = [](std::int64_t frames) { return frames * 1'000'000 / platform::kFramesPerSecond; };
  now.track = track;
  // The length runs to the next track's start, or to the lead-out for the last track; starts 150
  // and 16'650 give 16'500 frames, 220'000'000 µs.
  now.lengthUs = us(std::int64_t{track < toc.lastTrack ? toc.Track(track + 1)->start : toc.leadOut} - entry->start);
  // A stopped drive keeps positionUs at its default; where TrackAt gives a track whose start lies
  // after the head (its pregap), the position comes out negative.
  if (now.status != PlayerNow::Status::Stopped) now.positionUs = us(std::int64_t{head} - entry->start);
  if (const TrackTitle* t = titles.Track(track)) now.title.title = t->title;
  now.title.performer = titles.PerformerOf(track);
  now.album = titles.album;
  return now;
}

namespace {

// The first frame after `head` that lies on `phase` modulo a second.
std::uint64_t NextOnPhase(std::uint64_t head, std::uint64_t phase) {
  const std::uint64_t second = platform::kFramesPerSecond;
  // The result always lies after head, never on it: with 75 frames a second, head 149 and phase 0
  // give 150 + (75 - 0) % 75 = 150, and head 150 gives 151 + (75 - 1) % 75 = 225.
  return head + 1 + (phase + second - (head + 1) % second) % second;
}

}  // namespace

// Gives no value while no play runs or no disc is in, else a wait of zero or more, rounded up so
// the host never looks before the change.
std::optional<platform::Nanoseconds> UntilDriveMoves(const Machine& machine, const platform::Clock& clock) {
  const platform::EmulatedDrive* drive = machine.drive.get();
  if (drive == nullptr) return kLookAtPlayingDrive;  // a pass-through drive: its state is its own
  const platform::Nanoseconds now = clock.Now();
  // The play is settled to now before its state is read, so the check below and the head position
  // use the same instant.
  const platform::PlayState play = platform::Settle(drive->state().play, now);
  if (play.audio != platform::Audio::Playing || drive->disc() == nullptr) return std::nullopt;
  const std::uint64_t head = platform::HeadPosition(play, now);
  const platform::DiscToc& toc = drive->disc()->Toc();
  // The disc's time, the end of the play and the lead-out.
  std::uint64_t next = std::min<std::uint64_t>(NextOnPhase(head, 0), play.rangeEnd);
  // Before the lead-out the disc's whole seconds fall on multiples of 75 and the lead-out itself
  // is a change; past it the seconds count from the lead-out, so the phase becomes the lead-out's.
  if (head < toc.leadOut) {
    next = std::min<std::uint64_t>(next, toc.leadOut);
  } else {
    next = std::min(next, NextOnPhase(head, toc.leadOut));
  }
  // The track's time, counting up from its start or down to it in the pregap; the next
  // track begins with its pregap.
  const int number = toc.TrackAt(static_cast<std::uint32_t>(std::min<std::uint64_t>(head, 0xFFFFFFFFu)));
  if (const platform::TrackEntry* track = toc.Track(number); track != nullptr && head < toc.leadOut) {
    // In the pregap the phase is one frame past the start's (start 1'000: frames 926, 1'001 and so
    // on, all 26 modulo 75); from the start on it is the start's own (1'000, 1'075, ...).
    next = std::min(next, head < track->start ? NextOnPhase(head, track->start + 1u) : NextOnPhase(head, track->start));
    // The track's start is a change too, where the count turns from down to up.
    if (head < track->start) next = std::min<std::uint64_t>(next, track->start);
    // The next track begins with its pregap, so the shown track number changes there.
    if (const platform::TrackEntry* after = toc.Track(number + 1)) next = std::min<std::uint64_t>(next, after->pregap);
  }
  // Keeps the target at least one frame ahead, even when a candidate such as a rangeEnd already
  // reached lies at or behind the head.
  next = std::max(next, head + 1);
  // The first instant at which the head stands on `next`.
  const std::uint64_t frames = next - play.position;
  // Rounded up: one frame is 13'333'333.3 ns and becomes 13'333'334, so the head has surely
  // reached the frame when the host looks.
  const auto ns = static_cast<std::int64_t>((frames * 1'000'000'000u + platform::kFramesPerSecond - 1) /
                                            platform::kFramesPerSecond);
  // A moment already past gives zero, never a negative wait.
  return std::max(play.since + platform::Nanoseconds(ns) - now, platform::Nanoseconds(0));
}

}  // namespace host
