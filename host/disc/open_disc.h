#pragma once
// What `--disc` names, as the drive's disc: a CUE sheet, a cdrdao TOC or NRG image, a
// single audio file, a folder of them, an M3U playlist.
#include <string>

#include "host/disc/opened_disc.h"

namespace host {

// Opens what `path` names, told apart by its content: a folder; a CUE sheet; an M3U
// playlist; an audio file; else an image libcdio reads. Throws DiscError for one that
// cannot be used. With `verbose`, says on stderr which file stands for one a sheet names
// otherwise.
OpenedDisc OpenDisc(const std::string& path, bool verbose = false);

}  // namespace host
