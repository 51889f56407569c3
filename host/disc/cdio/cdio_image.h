#pragma once
// Disc images that libcdio reads: cdrdao TOC and NRG.
#include <string>

#include "host/disc/opened_disc.h"

namespace host {

// Whatever image libcdio opens, with its CD-Text. Throws DiscError for one it cannot
// read or that holds no table of contents.
OpenedDisc OpenCdioImage(const std::string& path);

}  // namespace host
