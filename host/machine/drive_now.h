#pragma once
// What the drive of an assembled machine says, as the hosts show it.
#include "host/common/player_now.h"
#include "host/common/titles.h"
#include "host/machine/machine.h"
#include "platform/clock.h"

namespace host {

// The track a play holds (else the first, which Play would start), the position in it and
// its length, with its titles.
PlayerNow DriveNow(const Machine& machine, const platform::Clock& clock, const DiscTitles& titles);

}  // namespace host
