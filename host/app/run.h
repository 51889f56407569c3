#pragma once
// A run: the program on an attached machine, and the one path every presenter's run
// takes (build the machine, start the sound, show, run, finish the sound, report).
#include "host/app/machine_setup.h"
#include "host/app/options.h"
#include "host/machine/run_player.h"
#include "host/present/presenter.h"

namespace host {

// Runs the player from start-up to its end on the machine `setup` builds, shown by
// `presenter`, with the sound the options ask for; returns the exit code.
int RunSession(const Options& options, MachineSetup& setup, Presenter& presenter);

}  // namespace host
