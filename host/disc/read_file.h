#pragma once
// Reading a file that stands for a disc (a sheet, a playlist, an image's head).
#include <cstddef>
#include <string>

namespace host {

// A file's content (its first `limit` bytes at most), with a clear DiscError for a
// missing file, a directory or one that cannot be read.
std::string ReadImageFile(const std::string& path, std::size_t limit = std::string::npos);

}  // namespace host
