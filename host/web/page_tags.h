#pragma once
// What a file's tags say, and its length where its header states it exactly, read by the
// page from the file's bytes: the browser has no tag
// reader, and TagLib, which the native player uses, is not built for it. The tags of
// the music people keep: Vorbis comments (FLAC, Ogg Vorbis, Opus), ID3v2 and ID3v1 (MP3),
// MP4's item list (M4A, AAC, ALAC); read as TagLib reads them.
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/disc/tags/tags.h"

namespace host {

// The first and last bytes of a file: the tags lie at its start, but for ID3v1 and an
// MP4 whose index follows its sound.
struct FileEnds {
  std::string_view head;
  std::string_view tail;
  std::uint64_t size = 0;
};

// How many bytes of each end the page reads.
inline constexpr std::size_t kTagBytes = 512 * 1024;

// The file's tags, made safe to show; none where it has none or they cannot be read.
Tags TagsOfBytes(const FileEnds& file);

// The samples a FLAC or PCM WAV file at 44 100 Hz holds, as its header states them: the
// browser would decode as many, so its length is known without decoding it (a disc's
// files are then decoded only as they come to play). Nothing for another file, a rate
// that needs converting, or a header that states no length or more than the file holds.
std::optional<std::uint64_t> CdRateSamples(const FileEnds& file);

}  // namespace host
