// Any file, as the player decodes it through FFmpeg: whole files (joined, damaged, changing
// rate or channels mid-way, of every format) are opened, read through, sought back and on.
// Nothing crashes, and every sample the decoder gives is finite and within full scale.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/disc/decoding/audio_input.h"

namespace {

// The input as a file of this process's own (the decoder opens files by name).
class InputFile {
 public:
  InputFile() : path_(std::filesystem::temp_directory_path() / ("cdaudio-fuzz-decode-" + std::to_string(getpid()))) {}
  ~InputFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  std::string Write(const std::uint8_t* data, std::size_t size) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path_.string();
  }

 private:
  std::filesystem::path path_;
};

// Reads up to `frames` sample frames; traps on a sample the player could not take.
std::size_t ReadChecked(host::Input& input, std::size_t frames) {
  const auto channels = static_cast<std::size_t>(input.channels());
  std::vector<float> block(4096 * channels);
  std::size_t read = 0;
  while (read < frames) {
    const std::size_t got = input.ReadFloat(block.data(), std::min<std::size_t>(4096, frames - read));
    if (got == 0) break;
    for (std::size_t i = 0; i < got * channels; ++i) {
      if (!std::isfinite(block[i]) || block[i] > 1.0f || block[i] < -1.0f) __builtin_trap();
    }
    read += got;
  }
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const InputFile file;
  std::uint64_t held = 0;
  const std::unique_ptr<host::Input> input = host::OpenFfmpegInput(file.Write(data, size), held);
  if (!input) return 0;
  if (input->rate() <= 0 || input->channels() <= 0) __builtin_trap();
  constexpr std::size_t kMost = 1 << 20;
  ReadChecked(*input, kMost);
  // Back to the middle and on to the end, then from the start again: each a seek afresh.
  if (input->Seek(held / 2)) ReadChecked(*input, kMost);
  if (input->Seek(0)) ReadChecked(*input, 4096);
  std::vector<short> shorts(4096 * static_cast<std::size_t>(input->channels()));
  if (input->Seek(held > 10 ? held - 10 : 0)) input->ReadShort(shorts.data(), 4096);
  return 0;
}
