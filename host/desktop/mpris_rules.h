#pragma once
// The media-control bus's decisions, as pure functions of what the drive says: which
// keys a control types, and what the bus is told after a look at the drive.
#include <cstdint>

namespace host {

// What the drive says at one moment, for the bus.
struct PlayerNow {
  enum class Status { Stopped, Playing, Paused };
  Status status = Status::Stopped;
  int track = 0;                // the track the metadata describes; 0: none
  std::int64_t positionUs = 0;  // into that track
  std::int64_t lengthUs = 0;    // of that track
  std::int64_t clockUs = 0;     // the drive's clock, for telling a jump from a play
};

// A control as keys a person types: `key` (a lower-case letter; 0: none) `times` times.
struct KeyPresses {
  char key = 0;
  int times = 0;
  friend bool operator==(const KeyPresses&, const KeyPresses&) = default;
};

// F and R move the play 16 seconds.
inline constexpr std::int64_t kSeekStepUs = 16'000'000;

// Play: P from a stop, C from a pause, nothing while playing.
KeyPresses PlayKeys(PlayerNow::Status status);
// PlayPause: A while playing, C while paused, P from a stop.
KeyPresses PlayPauseKeys(PlayerNow::Status status);
// Seek by `offsetUs`: F or R once per 16 seconds of it, the nearest count, at least once,
// at most as many as the keyboard buffer holds; nothing for no offset.
KeyPresses SeekKeys(std::int64_t offsetUs);

// What the bus is told after a look at the drive, from what it said at the last look.
struct BusNews {
  bool status = false;    // PropertiesChanged: PlaybackStatus
  bool metadata = false;  // PropertiesChanged: Metadata (another track, or its length)
  bool seeked = false;    // Seeked: the play jumped within its track (F, R) rather than
                          // moved on with the time, by more than a second
  friend bool operator==(const BusNews&, const BusNews&) = default;
};
BusNews WhatChanged(const PlayerNow& before, const PlayerNow& now);

}  // namespace host
