/*
 * Holds the drive's transition functions: each Next takes a state and an event and returns the new
 * state, or the old state with an error code. A play's head position is not stored as it moves; it
 * follows from position plus the time since, and Settle turns a play that has run past its range
 * end into a stop. Most transitions settle first, so they act on the state as it is at `now`.
 */
#include "platform/cdrom/drive_state.h"

#include "platform/cdrom/driver.h"

namespace platform {
namespace {

Transition Ok(const DriveState& s) { return Transition{s, std::nullopt}; }
Transition Fail(const DriveState& s, std::uint8_t code) { return Transition{s, code}; }

DriveState Settled(const DriveState& s, Nanoseconds now) {
  DriveState next = s;
  next.play = Settle(s.play, now);
  return next;
}

// The head rests at the start of the first track when a disc has just been read.
std::uint32_t RestingPlace(const DiscToc* toc) {
  if (toc == nullptr || toc->lastTrack < toc->firstTrack) return kProgramAreaStart;
  const TrackEntry* first = toc->Track(toc->firstTrack);
  return first != nullptr ? first->start : kProgramAreaStart;
}

}  // namespace

std::uint32_t FramesBetween(Nanoseconds from, Nanoseconds to) {
  if (to <= from) return 0;
  const auto ns = static_cast<std::uint64_t>((to - from).count());
  // Whole seconds and the remainder are converted apart, so the multiplication cannot overflow;
  // the result is clamped to 32 bits.
  const std::uint64_t frames =
      ns / 1'000'000'000u * kFramesPerSecond + (ns % 1'000'000'000u) * kFramesPerSecond / 1'000'000'000u;
  return frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(frames);
}

PlayState Settle(const PlayState& play, Nanoseconds now) {
  if (play.audio != Audio::Playing) return play;
  // The 64-bit sum cannot overflow.
  const std::uint64_t at = static_cast<std::uint64_t>(play.position) + FramesBetween(play.since, now);
  if (at < play.rangeEnd) return play;
  PlayState done;
  done.audio = Audio::Stopped;
  // A finished play rests on its last frame, or on rangeStart when the range is empty.
  done.position = play.rangeEnd > play.rangeStart ? play.rangeEnd - 1 : play.rangeStart;
  done.since = now;
  return done;
}

std::uint32_t HeadPosition(const PlayState& play, Nanoseconds now) {
  const PlayState settled = Settle(play, now);
  if (settled.audio != Audio::Playing) return settled.position;
  return settled.position + FramesBetween(settled.since, now);
}

Transition Next(const DriveState& s, const PlayAudio& e, const DiscToc& toc, Nanoseconds now) {
  // A failure returns the unsettled `s`, not `n`.
  if (!s.ready()) return Fail(s, deverr::kNotReady);
  DriveState n = Settled(s, now);
  // Only the start is checked; a count running past the lead-out is clipped below.
  if (!toc.AudioPlayable(e.start)) return Fail(s, deverr::kSectorNotFound);
  if (e.count == 0) {
    // Nothing to play: the head only seeks to the start; any running play ends.
    n.play = PlayState{Audio::Stopped, 0, 0, e.start, now};
    return Ok(n);
  }
  const std::uint64_t end = static_cast<std::uint64_t>(e.start) + e.count;
  const std::uint32_t rangeEnd = end > toc.leadOut ? toc.leadOut : static_cast<std::uint32_t>(end);
  n.play = PlayState{Audio::Playing, e.start, rangeEnd, e.start, now};
  return Ok(n);
}

Transition Next(const DriveState& s, StopAudio, Nanoseconds now) {
  if (!s.ready()) return Fail(s, deverr::kNotReady);
  DriveState n = Settled(s, now);
  switch (n.play.audio) {
    case Audio::Playing:
      // Pausing records where the head had got to.
      n.play.position = HeadPosition(n.play, now);
      n.play.audio = Audio::Paused;
      n.play.since = now;
      break;
    case Audio::Paused:
      n.play.audio = Audio::Stopped;
      // A second stop clears the range, so a later resume fails.
      n.play.rangeStart = n.play.rangeEnd = 0;
      break;
    case Audio::Stopped: break;
  }
  return Ok(n);
}

Transition Next(const DriveState& s, ResumeAudio, Nanoseconds now) {
  if (!s.ready()) return Fail(s, deverr::kNotReady);
  DriveState n = Settled(s, now);
  if (n.play.audio != Audio::Paused) return Fail(s, deverr::kGeneralFailure);
  n.play.audio = Audio::Playing;
  n.play.since = now;
  return Ok(n);
}

Transition Next(const DriveState& s, Eject, Nanoseconds now) {
  // Eject needs no ready drive, only an unlocked door.
  if (s.locked) return Fail(s, deverr::kGeneralFailure);
  DriveState n = Settled(s, now);
  n.play = PlayState{Audio::Stopped, 0, 0, kProgramAreaStart, now};
  n.trayOpen = true;
  n.media = Media::DontKnow;
  return Ok(n);
}

Transition Next(const DriveState& s, CloseTray, const DiscToc* toc, Nanoseconds now) {
  // Closing a closed tray only settles the play.
  if (!s.trayOpen) return Ok(Settled(s, now));
  DriveState n = s;
  n.trayOpen = false;
  // With a disc loaded, the head rests at the first track's start.
  n.play = PlayState{Audio::Stopped, 0, 0, RestingPlace(s.discLoaded ? toc : nullptr), now};
  n.media = s.discLoaded ? Media::Changed : Media::DontKnow;
  return Ok(n);
}

Transition Next(const DriveState& s, LockDoor e) {
  // Only functions 0 (unlock) and 1 (lock) are accepted.
  if (e.function > 1) return Fail(s, deverr::kGeneralFailure);
  DriveState n = s;
  n.locked = e.function == 1;
  return Ok(n);
}

Transition Next(const DriveState& s, ReadMedia) {
  DriveState n = s;
  // The Changed report is handed out once, then becomes Unchanged.
  if (s.ready() && s.media == Media::Changed) n.media = Media::Unchanged;
  return Ok(n);
}

Transition Next(const DriveState& s, InsertDisc) {
  // Discs go in or out only while the tray is open.
  if (!s.trayOpen) return Fail(s, deverr::kGeneralFailure);
  DriveState n = s;
  n.discLoaded = true;
  return Ok(n);
}

Transition Next(const DriveState& s, RemoveDisc) {
  if (!s.trayOpen) return Fail(s, deverr::kGeneralFailure);
  DriveState n = s;
  n.discLoaded = false;
  return Ok(n);
}

}  // namespace platform
