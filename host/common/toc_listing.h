#pragma once
// The table of contents as `--toc` prints it: one line per track (number, audio or data,
// start, length, title, performer), then the lead-out and the disc's length.
#include <string>

#include "host/common/titles.h"
#include "platform/cdrom/disc.h"

namespace host {

std::string TocListing(const platform::DiscToc& toc, const DiscTitles& titles);

}  // namespace host
