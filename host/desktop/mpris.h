#pragma once
// The player on the desktop's session bus as an MPRIS2 media player
// (org.mpris.MediaPlayer2), so that the keyboard's media keys and the desktop's player
// controls reach it. The bus has a thread of its own, so it answers at every moment,
// while the DOS prompt runs too; it never touches the machine. The program's thread
// tells it what the drive says (Publish) and takes its controls (TakeControl), in the
// order they came, between two passes of the program's loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/desktop/mpris_rules.h"

namespace host {

// A control from the bus, for the program's thread to carry out.
struct BusControl {
  enum class Kind { Play, Pause, PlayPause, Stop, Next, Previous, Seek, SetPosition };
  Kind kind = Kind::Play;
  std::int64_t us = 0;  // Seek: the offset; SetPosition: the position
  std::string trackId;  // SetPosition
};

// A CD player's repeat, as a client of the bus sets it: none (the disc stops at its end,
// as the DOS program plays it), the track, or the whole disc, again when it ends.
enum class LoopMode { None, Track, Playlist };

class MprisPlayer {
 public:
  // Controls waiting at most: one more is answered with an error, never dropped.
  static constexpr std::size_t kMostControls = 64;

  virtual ~MprisPlayer() = default;
  // What the drive says now; `seekedHere` when a control just moved the play: each such
  // move has a Seeked of its own, however small it is.
  virtual void Publish(const PlayerNow& now, bool seekedHere) = 0;
  // The oldest control waiting, if any.
  virtual std::optional<BusControl> TakeControl() = 0;
  // The repeat the bus's clients asked for.
  virtual LoopMode loop() const = 0;
  virtual const std::string& busName() const = 0;
};

// On the session bus as org.mpris.MediaPlayer2.cdaudio (with an instance suffix when that
// name is taken). `setVolume` sets the sound card's volume, 0 to 1, from the bus's
// thread; `wake`, also from the bus's thread, tells the program's thread that a control
// waits. Null, with `why` set, when there is no session bus.
std::unique_ptr<MprisPlayer> OpenMpris(std::function<void(double)> setVolume, std::function<void()> wake,
                                       std::string& why);

}  // namespace host
