#pragma once
// Disc images as the drive's discs: CUE sheets (libcue) with raw BIN sectors or audio
// files (libsndfile), and cdrdao TOC and NRG images (libcdio).
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/cdrom/disc.h"

namespace host {

// An image that cannot be used: the message names the file (and the line, for a sheet)
// and the reason.
class ImageError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Opens an image by its kind: .cue through libcue, anything else through libcdio.
std::unique_ptr<platform::DiscSource> OpenDiscImage(const std::string& path);

std::unique_ptr<platform::DiscSource> OpenCueSheet(const std::string& path);
// cdrdao TOC, NRG, and CD drives: whatever libcdio opens.
std::unique_ptr<platform::DiscSource> OpenWithCdio(const std::string& path, bool device);

// For the readers: a failure naming where and why, and a file's whole content (with a
// clear failure for a missing file or a directory).
[[noreturn]] void ImageFail(const std::string& where, const std::string& why);
std::string ReadImageFile(const std::string& path);

}  // namespace host
