#pragma once
// The emulated drive's state and its transitions, as pure functions: the state in, the
// event and the time in, the next state and the device error out. The driver around it
// only decodes requests and encodes answers.
#include <cstdint>
#include <optional>

#include "platform/cdrom/disc.h"
#include "platform/clock.h"

namespace platform {

enum class Audio : std::uint8_t { Stopped, Playing, Paused };

// What the media-changed query will answer next.
enum class Media : std::uint8_t { Unchanged, DontKnow, Changed };

struct PlayState {
  Audio audio = Audio::Stopped;
  // The range of the play that is held (playing or paused), [rangeStart, rangeEnd);
  // both 0 when no play is held.
  std::uint32_t rangeStart = 0;
  std::uint32_t rangeEnd = 0;
  // The head: the frame being heard (playing, as of `since`) or where it rests.
  std::uint32_t position = kProgramAreaStart;
  Nanoseconds since{0};
  friend bool operator==(const PlayState&, const PlayState&) = default;
};

struct DriveState {
  bool discLoaded = false;  // a disc lies in the tray
  bool trayOpen = false;
  bool locked = false;
  Media media = Media::DontKnow;
  PlayState play;
  friend bool operator==(const DriveState&, const DriveState&) = default;

  bool ready() const { return discLoaded && !trayOpen; }
};

struct PlayAudio {
  std::uint32_t start;  // absolute frame
  std::uint32_t count;  // frames
};
struct StopAudio {};
struct ResumeAudio {};
struct Eject {};
struct CloseTray {};
struct LockDoor {
  std::uint8_t function;  // 1 lock, 0 unlock
};
struct ReadMedia {};   // the media-changed query, which consumes a "changed" report
struct InsertDisc {};  // a disc put into the open tray by hand
struct RemoveDisc {};

struct Transition {
  DriveState state;
  std::optional<std::uint8_t> error;  // a device error code, when refused
};

// The frames played between two instants at 75 frames a second.
std::uint32_t FramesBetween(Nanoseconds from, Nanoseconds to);

// Brings a running play up to `now`: a play that has reached the end of its range stops
// by itself, the head resting on its last frame and nothing held.
PlayState Settle(const PlayState& play, Nanoseconds now);
// The frame being heard now (or where the head rests).
std::uint32_t HeadPosition(const PlayState& play, Nanoseconds now);

Transition Next(const DriveState& s, const PlayAudio& e, const DiscToc& toc, Nanoseconds now);
Transition Next(const DriveState& s, StopAudio, Nanoseconds now);
Transition Next(const DriveState& s, ResumeAudio, Nanoseconds now);
Transition Next(const DriveState& s, Eject, Nanoseconds now);
Transition Next(const DriveState& s, CloseTray, const DiscToc* toc, Nanoseconds now);
Transition Next(const DriveState& s, LockDoor e);
Transition Next(const DriveState& s, ReadMedia);
Transition Next(const DriveState& s, InsertDisc);
Transition Next(const DriveState& s, RemoveDisc);

}  // namespace platform
