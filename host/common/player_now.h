#pragma once
// What the drive says at one moment: for the session bus, and for the page's tab and
// media controls.
#include <cstdint>
#include <string>

#include "host/common/titles.h"

namespace host {

struct PlayerNow {
  enum class Status { Stopped, Playing, Paused };
  Status status = Status::Stopped;
  bool ready = false;  // a disc with audio in a closed drive
  int track = 0;       // the track the metadata describes; 0: none
  int firstTrack = 0;
  int lastTrack = 0;
  std::int64_t positionUs = 0;  // into that track; below 0 in its pregap
  std::int64_t lengthUs = 0;    // of that track
  std::int64_t clockUs = 0;     // the drive's clock, for telling a jump from a play
  TrackTitle title;             // the track's, its performer the album's where it has none
  std::string album;
};

}  // namespace host
