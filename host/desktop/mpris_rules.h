#pragma once
// The media-control bus's decisions, as pure functions of what the drive says: what it
// may be asked (Can*), which keys a control types, where a seek lands, and what the bus
// is told after a look at the drive.
#include <cstdint>
#include <string>

#include "host/common/player_now.h"
#include "host/common/titles.h"

namespace host {

// The position the bus reports: within the track, 0 in its pregap.
std::int64_t ReportedPosition(const PlayerNow& now);

// The id of a track on the bus (outside /org/mpris, which the standard reserves), or the
// standard's "no track".
std::string TrackId(int track);

// What a client may ask, worked out from the disc and the state: no disc, nothing; a
// stopped player plays (always from track 1, as P does) but has no place to seek in or
// step from; N and L wrap round, so a disc of one track still has a next and a previous.
struct Capabilities {
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;
  bool canGoNext = false;
  bool canGoPrevious = false;
  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};
Capabilities CapabilitiesOf(const PlayerNow& now);

// A control as a key a person types (a lower-case letter; 0: none).
struct KeyPresses {
  char key = 0;
  int times = 0;
  friend bool operator==(const KeyPresses&, const KeyPresses&) = default;
};
// Play: P from a stop, C from a pause, nothing while playing.
KeyPresses PlayKeys(PlayerNow::Status status);
// PlayPause: A while playing, C while paused, P from a stop.
KeyPresses PlayPauseKeys(PlayerNow::Status status);
// Pause: A while playing, nothing otherwise.
KeyPresses PauseKeys(PlayerNow::Status status);
// Stop: S unless stopped.
KeyPresses StopKeys(PlayerNow::Status status);

// Where a seek lands in the current track.
struct SeekPlan {
  enum class Kind { None, Within, Next };
  Kind kind = Kind::None;
  std::int64_t positionUs = 0;  // Within: the track position to play from
  friend bool operator==(const SeekPlan&, const SeekPlan&) = default;
};
// Seek by `offsetUs` from the reported position: before the track's start is its start,
// past its end is Next. Nothing when the player cannot seek.
SeekPlan PlanSeek(const PlayerNow& now, std::int64_t offsetUs);
// SetPosition: ignored for a stale track id, a position below 0 or past the track's end.
SeekPlan PlanSetPosition(const PlayerNow& now, const std::string& trackId, std::int64_t positionUs);

// What the bus is told after a look at the drive, from what it said at the last look.
struct BusNews {
  bool status = false;        // PropertiesChanged: PlaybackStatus
  bool metadata = false;      // PropertiesChanged: Metadata (another track, its length)
  bool capabilities = false;  // PropertiesChanged: the Can* that changed
  bool seeked = false;        // Seeked: the position moved in a way time does not explain
  friend bool operator==(const BusNews&, const BusNews&) = default;
};
// A jump is a move of more than this from where the time since the last look puts the
// play (polls come at least thirty times a second; F and R move 16 s).
inline constexpr std::int64_t kJumpUs = 500'000;
BusNews WhatChanged(const PlayerNow& before, const PlayerNow& now);

}  // namespace host
