// Any file as an NRG image, through the checks and then libcdio, as --disc opens one: a
// damaged image is refused with a message; one that opens reads as a disc.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/common/errors.h"
#include "host/disc/cdio/cdio_image.h"
#include "platform/cdrom/disc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A folder of this run's own, the image in it.
  static const std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "cdaudio-image-fuzz-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return std::string("cdaudio-image-fuzz.nrg");
    return dir + "/image.nrg";
  }();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) return 0;
  try {
    const host::OpenedDisc opened = host::OpenCdioImage(path);
    const platform::DiscToc& toc = opened.disc->Toc();
    platform::Sector sector{};
    opened.disc->ReadAudio(toc.tracks[0].start, sector);
    opened.disc->ReadAudio(toc.leadOut > 0 ? toc.leadOut - 1 : 0, sector);
  } catch (const host::DiscError&) {
    // refused, with a message
  }
  std::remove(path.c_str());
  return 0;
}
