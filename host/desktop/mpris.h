#pragma once
// The player on the desktop's session bus as an MPRIS2 media player
// (org.mpris.MediaPlayer2), so that the keyboard's media keys and the desktop's player
// controls reach it. Its controls act as keys typed on the PC's keyboard; what it reports
// comes from the drive. It is served from the program's own keyboard polls: no thread,
// no wake-ups of its own.
#include <functional>
#include <memory>
#include <string>

#include "host/common/titles.h"
#include "host/desktop/mpris_rules.h"

namespace host {

class MprisPlayer {
 public:
  virtual ~MprisPlayer() = default;
  // Handles the calls waiting on the bus and tells the bus what changed. Never blocks.
  virtual void Serve() = 0;
  // While the DOS prompt runs, controls are answered but do nothing.
  virtual void IgnoreControls(bool ignore) = 0;
  virtual const std::string& busName() const = 0;
};

// On the session bus as org.mpris.MediaPlayer2.cdaudio (with an instance suffix when that
// name is taken). `now` reads the drive; `titles` says what is known of the music (the
// album's performer stands in for a track's); `press` types a key (a lower-case letter).
// Null, with `why` set, when there is no session bus.
std::unique_ptr<MprisPlayer> OpenMpris(std::function<PlayerNow()> now, const DiscTitles& titles,
                                       std::function<void(char)> press, std::string& why);

}  // namespace host
