#pragma once
// The run's side of the session bus: what the drive says, and the bus's controls carried
// out on the program's thread, in the order they came, each seeing the state the one
// before left.
#include <cstdint>
#include <optional>

#include "host/common/titles.h"
#include "host/desktop/mpris.h"
#include "host/machine/drive_now.h"
#include "host/machine/drive_requests.h"
#include "host/machine/machine.h"
#include "platform/cdrom/driver.h"
#include "platform/clock.h"
#include "platform/dos/shell.h"

namespace host {

// A control from the bus as a key a person types (a lower-case letter): its character
// and its key's scan code.
void TypeKey(platform::KeyboardBuffer& keyboard, char key);

// Carries out the bus's controls. Play, Pause, PlayPause and Stop are the keys a person
// types (P, A, C, S), so that the status line says what the program would; the next
// control waits until the program has taken the key. Next, Previous, Seek and
// SetPosition move the play by requests to the drive of the host's own, through MSCDEX
// as another DOS program would send them, within one pass: a paused player stays paused
// and no sound escapes between the requests. While ESC's prompt runs, the program takes
// no keys: every control is such a request (STOP AUDIO, RESUME AUDIO, PLAY AUDIO), and
// the program finds the drive as it is when it returns.
class BusControls {
 public:
  BusControls(Machine& machine, const platform::Clock& clock, const DiscTitles& titles, MprisPlayer& bus);
  BusControls(const BusControls&) = delete;
  BusControls& operator=(const BusControls&) = delete;

  // After each keyboard poll: what waits is carried out, then the bus is told what the
  // drive says, which is returned (the caption follows the same look).
  PlayerNow Poll();
  // Whether ESC's prompt runs: Poll is then called from the prompt's own thread.
  void AtPrompt(bool atPrompt) { atPrompt_ = atPrompt; }

 private:
  // A key's control carried out by requests to the drive, for the prompt.
  void ApplyToDrive(BusControl::Kind kind, const PlayerNow& now);
  // False when the control typed a key: the program takes it before the next one.
  bool Apply(const BusControl& control, bool& seeked);
  // The repeat the bus asked for: the track or the disc again when the play has just
  // ended it (`before` the last look). True when the play was moved.
  bool Repeat(const PlayerNow& before, const PlayerNow& now);

  Machine& machine_;
  const platform::Clock& clock_;
  const DiscTitles& titles_;
  MprisPlayer& bus_;
  DriveRequests drive_;
  bool keyTyped_ = false;
  bool atPrompt_ = false;
  std::optional<PlayerNow> last_;  // the last look, for the repeat
};

// The command interpreter's launcher. While it runs, the program's thread waits in it:
// the bus's controls are carried out on a thread of the prompt's own, which also keeps
// telling the bus what the drive says (a track that ends under the prompt, a Seeked).
class PromptAwareShell final : public platform::ShellLauncher {
 public:
  PromptAwareShell(platform::ShellLauncher& inner, BusControls* controls) : inner_(inner), controls_(controls) {}
  platform::ShellOutcome Run(std::string_view comspec, std::string_view command) override;

 private:
  platform::ShellLauncher& inner_;
  BusControls* controls_;
};

}  // namespace host
