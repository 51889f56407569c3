#pragma once
#include "host/options.h"
#include "host/sound_setup.h"
#include "platform/cdrom/disc.h"

namespace host {

// Runs the player in an SDL window; returns the exit code.
int RunWindow(const Options& options, const platform::DiscSource* disc, SoundSetup& sound);

}  // namespace host
