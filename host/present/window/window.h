#pragma once
// The window presenter (SDL2): the visible page at 4:3, keys into the BIOS-style buffer,
// ESC's DOS prompt inside the window or in the launching terminal.
#include <memory>

#include "host/present/presenter.h"

namespace host {

// Opens the window; throws HostFailure when there is none to be had (no display). With
// `verbose`, says on stderr when it is ready for keys.
std::unique_ptr<Presenter> OpenWindow(PromptPlace prompt, bool verbose);

}  // namespace host
