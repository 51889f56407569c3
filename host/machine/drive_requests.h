#pragma once
// Requests to the drive of the host's own, through MSCDEX as another DOS program would
// send them, beside the player's: for controls that move the play (the session bus's
// Next, Previous and seeks, the page's lock-screen slider).
#include <array>
#include <cstdint>
#include <optional>

#include "host/machine/drive_now.h"
#include "host/machine/machine.h"
#include "platform/cdrom/driver.h"

namespace host {

class DriveRequests {
 public:
  explicit DriveRequests(Machine& machine);
  ~DriveRequests();
  DriveRequests(const DriveRequests&) = delete;
  DriveRequests& operator=(const DriveRequests&) = delete;

  // Plays from `frame` to the lead-out, within one pass: a pause stays a pause (the play
  // stopped at the very frame it began), and no sound escapes between the requests.
  void PlayFrom(std::uint32_t frame, bool paused);
  // N and L as the keys step: the next (or previous) track the drive can play, wrapping
  // round; from its start to the lead-out.
  void Step(int direction, const PlayerNow& now);
  // Plays track `now.track` from `positionUs` into it (whole frames: within 1/75 s).
  void PlayWithin(const PlayerNow& now, std::int64_t positionUs);
  // STOP AUDIO: a play pauses; a pause is stopped (its place forgotten).
  void StopAudio();
  // RESUME AUDIO: a pause plays on from where it stopped.
  void ResumeAudio();

 private:
  std::uint16_t Send(std::uint8_t command, std::uint8_t length);

  Machine& machine_;
  std::array<std::uint8_t, platform::request::kPlaySize> record_{};  // the host's request record
  std::optional<platform::FarPtr> recordAt_;
};

}  // namespace host
