#pragma once
// One file of a disc, read a CD frame at a time: raw sectors as they stand, or anything
// FFmpeg decodes, converted to 44 100 Hz 16-bit stereo.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cdrom/disc.h"

namespace host {

class AudioFile {
 public:
  virtual ~AudioFile() = default;
  // The file's length in whole CD frames, a last partial frame counted (its rest silent).
  virtual std::uint32_t frames() const = 0;
  // Frame `frame` from the file's start, heard at `gain` (a factor, 1 as it is); false
  // when it cannot be read.
  virtual bool Read(std::uint32_t frame, platform::Sector& out, float gain = 1.0f) = 0;
};

// A file FFmpeg decodes, at any rate, depth and channel count: converted with a
// resampler (libsoxr, very high quality) where its rate is not the CD's, mixed down to
// stereo (mono doubled), rounded to 16 bits. Null when FFmpeg does not read it;
// throws DiscError naming `where` when it reads it but the audio cannot be played (empty).
std::unique_ptr<AudioFile> OpenSoundFile(const std::string& path, const std::string& where);

// A file a CUE sheet names: a sound file, else raw sectors (big-endian for MOTOROLA).
// Throws DiscError naming `where` for a file that is neither.
std::unique_ptr<AudioFile> OpenAudioFile(const std::string& path, const std::string& declared,
                                         const std::string& where);

}  // namespace host
