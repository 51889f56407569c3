#pragma once
// Disc images as the drive's discs: CUE sheets (libcue) with raw BIN sectors or audio
// files (libsndfile), and cdrdao TOC and NRG images (libcdio). Each throws DiscError for
// an image that cannot be used.
#include <memory>
#include <string>

#include "platform/cdrom/disc.h"

namespace host {

// Opens an image by its kind: .cue through libcue, anything else through libcdio. With
// `verbose`, says on stderr which file stands for a FILE the sheet names otherwise.
std::unique_ptr<platform::DiscSource> OpenDiscImage(const std::string& path, bool verbose = false);

std::unique_ptr<platform::DiscSource> OpenCueSheet(const std::string& path, bool verbose = false);
// cdrdao TOC and NRG: whatever image libcdio opens.
std::unique_ptr<platform::DiscSource> OpenCdioImage(const std::string& path);

// A file's whole content, with a clear failure for a missing file or a directory.
std::string ReadImageFile(const std::string& path);

}  // namespace host
