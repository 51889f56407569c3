#pragma once
// The caption of the player's window and terminal, from what is known of the music.
#include <string>

#include "host/common/titles.h"

namespace host {

// "CD Tunevox - 3. Title - Performer" for a track whose title is known (`track` 0:
// none), the album's for no track, plain "CD Tunevox" when nothing is known.
std::string Caption(const DiscTitles& titles, int track);

}  // namespace host
