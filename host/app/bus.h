#pragma once
// The run's side of the session bus: what the drive says, a control as a key typed on the
// PC's keyboard, and the command interpreter's launcher that keeps controls off the
// keyboard while the DOS prompt runs.
#include "host/app/machine.h"
#include "host/desktop/mpris.h"
#include "platform/clock.h"
#include "platform/dos/shell.h"

namespace host {

// What the drive says, for the bus: the track a play holds (else the first, which Play
// would start), the position in it and its length.
PlayerNow DriveNow(const Machine& machine, const platform::Clock& clock);

// A control from the bus as a key a person types (a lower-case letter): its character
// and its key's scan code.
void TypeKey(platform::KeyboardBuffer& keyboard, char key);

// The command interpreter's launcher, with the bus's controls ignored while it runs.
class PromptAwareShell final : public platform::ShellLauncher {
 public:
  PromptAwareShell(platform::ShellLauncher& inner, MprisPlayer* bus) : inner_(inner), bus_(bus) {}
  platform::ShellOutcome Run(std::string_view comspec, std::string_view command) override;

 private:
  platform::ShellLauncher& inner_;
  MprisPlayer* bus_;
};

}  // namespace host
