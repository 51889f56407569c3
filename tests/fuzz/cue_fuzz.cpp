// Any CUE sheet with a BIN file of any size: it opens, or says why in one line.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "host/common/errors.h"
#include "host/disc/plan/music_discs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes give the BIN size, and the rest is the CUE text.
  if (size < 2) return 0;
  // The directory is made once per process; /tmp is used if mkdtemp fails.
  static const std::string dir = [] {
    char pattern[] = "/tmp/cdaudio-cue-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  // A big-endian 16-bit value times 37, so BIN sizes range from 0 to 65535 * 37 bytes.
  const std::size_t binBytes = (static_cast<std::size_t>(data[0]) << 8 | data[1]) * 37;
  {
    // Both streams close at the end of this block, so the files are written out before
    // OpenCueSheet reads them.
    std::ofstream bin(dir + "/a.bin", std::ios::binary | std::ios::trunc);
    const std::string zeros(binBytes, '\0');
    bin << zeros;
    std::ofstream cue(dir + "/a.cue", std::ios::binary | std::ios::trunc);
    cue.write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
  }
  try {
    const auto disc = host::OpenCueSheet(dir + "/a.cue").disc;
    const auto& toc = disc->Toc();
    // Any sheet that opens must have ordered track numbers and at most 99 tracks.
    if (toc.lastTrack < toc.firstTrack || toc.lastTrack > 99) __builtin_trap();
    platform::Sector s{};
    for (int n = toc.firstTrack; n <= toc.lastTrack; ++n) {
      const auto* t = toc.Track(n);
      if (t == nullptr || t->start > toc.leadOut) __builtin_trap();
      // Every track must exist, start no later than the lead-out, and allow one audio sector read
      // at its start.
      disc->ReadAudio(t->start, s);
    }
  } catch (const host::DiscError& e) {
    // Only DiscError is caught, and its message must stay on one line; any other exception
    // escapes.
    if (std::string(e.what()).find('\n') != std::string::npos) __builtin_trap();
  }
  return 0;
}
