#pragma once
// What the page reads of FLAC and WAV files itself, to read a long one a stretch at a
// time and to know a file's length without decoding it: FLAC's STREAMINFO and frame
// headers (their CRC-8 checked), and a WAV file's chunks. Plain functions of bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// A FLAC frame whose header was found: its first sample and its block's length.
struct FlacFrame {
  std::uint64_t first = 0;
  std::uint64_t samples = 0;
};

// The FLAC frame whose header starts at `b[at]`; nothing where the bytes are no frame
// header (or its CRC-8 is wrong). `fixedBlock`: the stream's block size, for frames
// numbered by frame rather than by sample.
std::optional<FlacFrame> FlacFrameAt(std::string_view b, std::size_t at, std::uint32_t fixedBlock);

// A FLAC stream's STREAMINFO, and its first 42 bytes made a stream's header alone, for a
// stretch of its frames (the last metadata block; its length and checksum unknown).
struct FlacStream {
  std::uint32_t rate = 0;
  std::uint64_t total = 0;  // samples; 0: not stated
  std::uint32_t fixedBlock = 0;
  std::array<std::uint8_t, 42> header{};
};
std::optional<FlacStream> FlacStreamOf(std::string_view head);

// Where something lies in a file whose head is `head` and whose size is `size`: found,
// not there, or past the head (read more of the file and ask again).
struct InFile {
  enum class Result { Found, None, NeedMore };
  Result result = Result::None;
  std::uint64_t offset = 0;
  std::uint64_t end = 0;
};

// Where a FLAC file's frames start: after its last metadata block (a picture may be large).
InFile FlacFramesAt(std::string_view head, std::uint64_t size);

// Where a WAV file of CD audio (PCM or its extensible form, stereo, 44 100 Hz, 16 bits)
// holds its sound: its data chunk, found by walking the chunks.
InFile CdWavData(std::string_view head, std::uint64_t size);

// A RIFF WAVE file's chunks in `head`: `visit(id, contents, at, size)` for each (the
// contents cut where the head ends), until it says it is done. False for a file that is
// no WAVE.
template <class Visit>
bool ForEachWavChunk(std::string_view head, Visit visit) {
  const auto le32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
      v = v << 8 | (at + i < head.size() ? static_cast<unsigned char>(head[at + i]) : 0u);
    return v;
  };
  if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return false;
  for (std::size_t at = 12; at + 8 <= head.size();) {
    const std::uint64_t size = le32(at + 4);
    const std::string_view contents =
        head.substr(at + 8, static_cast<std::size_t>(std::min<std::uint64_t>(size, head.size())));
    if (visit(head.substr(at, 4), contents, at, size)) return true;
    const std::uint64_t next = at + 8 + size + (size & 1);  // chunks are padded to even sizes
    if (next > head.size()) return true;
    at = static_cast<std::size_t>(next);
  }
  return true;
}

}  // namespace host
