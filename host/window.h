#pragma once
#include "host/drive_choice.h"
#include "host/options.h"
#include "host/sound_setup.h"
#include "platform/cdrom/disc.h"

namespace host {

// Runs the player in an SDL window; returns the exit code.
int RunWindow(const Options& options, DriveChoice& drive, SoundSetup& sound);

}  // namespace host
