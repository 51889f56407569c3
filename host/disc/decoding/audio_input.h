#pragma once
// A file's decoded samples, as the conversion to CD audio reads them: interleaved, in the
// file's own rate and channels, from a sample frame it seeks to. FFmpeg stands behind it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/disc/pcm/stereo_mix.h"

namespace host {

class Input {
 public:
  virtual ~Input() = default;
  virtual int rate() const = 0;
  virtual int channels() const = 0;
  // 16 bits or fewer: CD audio read as it stands when the rate and channels are the CD's.
  virtual bool shortSamples() const = 0;
  virtual std::vector<Place> places() const = 0;
  // The next read starts at sample frame `at`; false when it cannot be reached.
  virtual bool Seek(std::uint64_t at) = 0;
  // Up to `frames` sample frames; how many were read (0 at the end).
  virtual std::size_t ReadShort(short* out, std::size_t frames) = 0;
  virtual std::size_t ReadFloat(float* out, std::size_t frames) = 0;
};

// A file FFmpeg decodes (every format and container it reads, told apart by content),
// with the number of sample frames it holds; null when FFmpeg does not read it. With
// `certainOnly`, only a file whose header says for certain what it is (a sheet's BINARY
// file may be a WAV, but raw sectors are never taken for something else). Its own
// messages are said only when asked for (SayDecoderMessages).
std::unique_ptr<Input> OpenFfmpegInput(const std::string& path, std::uint64_t& heldFrames, bool certainOnly = false);

// Whether the decoder's own messages (what FFmpeg makes of damage or a strange header)
// are said on stderr: with --verbose only, since stderr may be the terminal the player
// draws on.
void SayDecoderMessages(bool say);
bool DecoderMessagesSaid();

}  // namespace host
