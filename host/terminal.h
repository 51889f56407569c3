#pragma once
#include "host/drive_choice.h"
#include "host/options.h"
#include "host/sound_setup.h"
#include "platform/cdrom/disc.h"

namespace host {

// Runs the player in the terminal it was started from; returns the exit code. The
// terminal is restored on every way out, signals included.
int RunTerminal(const Options& options, DriveChoice& drive, SoundSetup& sound);

}  // namespace host
