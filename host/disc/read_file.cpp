/*
 * Reads at most `limit` bytes of a disc's file into a string, naming a missing path, a directory
 * or an unreadable file in a DiscError through DiscFail.
 */
#include "host/disc/read_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "host/common/errors.h"

namespace host {

std::string ReadImageFile(const std::string& path, std::size_t limit) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) DiscFail(path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) DiscFail(path, "is a directory, not a disc image");
  std::ifstream in(path, std::ios::binary);
  if (!in) DiscFail(path, "cannot be read");
  std::string text(std::min<std::size_t>(limit, static_cast<std::size_t>(st.st_size)), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Sized from stat, so the string shrinks to the bytes actually read when the file ends before
  // `st_size`.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

}  // namespace host
