#pragma once
// CUE sheets played from the files they name: the sheet read and laid out (sheet_lines.h),
// its files found and opened.
#include <string>

#include "host/disc/decoding/files_disc.h"
#include "host/disc/opened_disc.h"
#include "host/disc/sheets/cue_layout.h"

namespace host {

// The sheet at `path` and the files it names, found as the sheet names them. With
// `verbose`, says on stderr which file stands for one the sheet names otherwise.
OpenedDisc OpenCueSheet(const std::string& path, bool verbose = false);

}  // namespace host
