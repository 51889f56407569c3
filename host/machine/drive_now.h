#pragma once
// What the drive of an assembled machine says, as the hosts show it.
#include <optional>

#include "host/common/player_now.h"
#include "host/common/titles.h"
#include "host/machine/machine.h"
#include "platform/clock.h"

namespace host {

// The track a play holds (else the first, which Play would start), the position in it and
// its length, with its titles.
PlayerNow DriveNow(const Machine& machine, const platform::Clock& clock, const DiscTitles& titles);

// A drive that plays by itself (a real drive's own audio out) is looked at this often.
inline constexpr platform::Nanoseconds kLookAtPlayingDrive = std::chrono::milliseconds(30);

// How long the drive may go unlooked at before what it reports changes by itself: the
// next whole second of the disc's or the track's time (a pregap's counting down too), the
// next track, the lead-out, the end of the play. Nothing while no play runs.
std::optional<platform::Nanoseconds> UntilDriveMoves(const Machine& machine, const platform::Clock& clock);

}  // namespace host
