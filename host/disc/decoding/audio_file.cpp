#include "host/disc/decoding/audio_file.h"

#include <fcntl.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

#include "host/common/errors.h"
#include "host/common/quiet_stderr.h"
#include "host/disc/decoding/audio_input.h"
#include "host/disc/pcm/stereo_mix.h"
#include "platform/bytes.h"

namespace host {

namespace {

using platform::kSampleRate;
using platform::kSamplesPerFrame;
using platform::kSectorBytes;
using platform::Sector;

// Raw sectors: 16-bit PCM, little-endian unless the sheet says MOTOROLA.
class RawFile final : public AudioFile {
 public:
  RawFile(int fd, std::uint32_t frames, bool bigEndian) : fd_(fd), frames_(frames), bigEndian_(bigEndian) {}
  ~RawFile() override { close(fd_); }
  std::uint32_t frames() const override { return frames_; }
  bool Read(std::uint32_t frame, Sector& out, float gain) override {
    const auto at = static_cast<off_t>(frame) * static_cast<off_t>(kSectorBytes);
    if (pread(fd_, out.data(), out.size(), at) != static_cast<ssize_t>(out.size())) return false;
    if (bigEndian_) {
      for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    }
    if (gain != 1.0f) {
      for (std::size_t i = 0; i < kSamplesPerFrame * 2; ++i) {
        const auto v = static_cast<std::int16_t>(platform::Get16(out, i * 2));
        platform::Put16(out, i * 2, static_cast<std::uint16_t>(Round16(v / 32768.0f * gain)));
      }
    }
    return true;
  }

 private:
  int fd_;
  std::uint32_t frames_;
  bool bigEndian_;
};

// A decoded file. CD audio (44 100 Hz, 16 bits or fewer, one or two channels)
// is read as it stands; anything else as floating point, mixed to stereo, resampled
// where its rate is not the CD's (libsoxr, very high quality: double precision, so that a
// restart for a jump rounds each sample as a run from the start does), then rounded to
// 16 bits as FFmpeg rounds: no dither, whose noise would differ from run to run.
//
// The resampler runs forward through the file. A read elsewhere restarts it a little
// before the frame wanted, at an input sample that falls exactly on an output sample (a
// multiple of the two rates' common period), so that every frame lies on the CD's
// timeline however it was reached.
class SoundFile final : public AudioFile {
 public:
  SoundFile(std::unique_ptr<Input> input, std::uint64_t heldFrames) : input_(std::move(input)) {
    const bool cdRate = input_->rate() == static_cast<int>(kSampleRate);
    direct_ = cdRate && input_->shortSamples() && input_->channels() <= 2;
    mix_ = MixFor(input_->places());
    const auto rate = static_cast<std::uint64_t>(input_->rate());
    // At most a disc's worth at at most 768 kHz: the product stays far within 64 bits.
    length_ = (heldFrames * kSampleRate + rate - 1) / rate;
    if (!cdRate) {
      const std::uint64_t g = std::gcd(rate, std::uint64_t{kSampleRate});
      periodIn_ = rate / g;
      periodOut_ = kSampleRate / g;
      const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
      const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
      soxr_error_t error = nullptr;
      soxr_ = soxr_create(static_cast<double>(rate), kSampleRate, 2, &error, &io, &quality, nullptr);
    }
  }
  ~SoundFile() override {
    if (soxr_ != nullptr) soxr_delete(soxr_);
  }
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;
  bool usable() const { return input_->rate() == static_cast<int>(kSampleRate) || soxr_ != nullptr; }
  std::uint32_t frames() const override {
    return static_cast<std::uint32_t>((length_ + kSamplesPerFrame - 1) / kSamplesPerFrame);
  }

  bool Read(std::uint32_t frame, Sector& out, float gain) override {
    out.fill(0);
    const std::uint64_t at = std::uint64_t{frame} * kSamplesPerFrame;
    if (at >= length_) return false;
    // What the resampler made ahead was made at the gain before.
    if (gain != gain_ && soxr_ != nullptr) outAt_ = std::numeric_limits<std::uint64_t>::max();
    gain_ = gain;
    std::array<std::int16_t, kSamplesPerFrame * 2> samples{};
    const std::size_t got = direct_ ? ReadDirect(at, samples)
                            : soxr_ ? ReadResampled(at, samples)
                                    : ReadRounded(at, samples);
    for (std::size_t i = 0; i < kSamplesPerFrame * 2; ++i) {
      platform::Put16(out, i * 2, static_cast<std::uint16_t>(samples[i]));
    }
    return got > 0;
  }

 private:
  bool SeekInput(std::uint64_t at) {
    if (at == inAt_) return true;
    if (!input_->Seek(at)) return false;
    inAt_ = at;
    return true;
  }

  // CD audio as it stands.
  std::size_t ReadDirect(std::uint64_t at, std::span<std::int16_t> out) {
    if (!SeekInput(at)) return 0;
    std::array<short, kSamplesPerFrame * 2> raw{};
    const std::size_t got = input_->ReadShort(raw.data(), kSamplesPerFrame);
    inAt_ += got;
    const bool mono = input_->channels() == 1;
    for (std::size_t i = 0; i < got; ++i) {
      out[i * 2] = raw[mono ? i : i * 2];
      out[i * 2 + 1] = raw[mono ? i : i * 2 + 1];
    }
    if (gain_ != 1.0f) {
      for (std::size_t i = 0; i < got * 2; ++i) out[i] = Round16(out[i] / 32768.0f * gain_);
    }
    return got;
  }

  // Reads up to `frames` input frames, mixed to stereo floats; the count read.
  std::size_t ReadStereo(std::size_t frames, std::vector<float>& stereo) {
    const auto channels = static_cast<std::size_t>(input_->channels());
    raw_.resize(frames * channels);
    const std::size_t n = input_->ReadFloat(raw_.data(), frames);
    inAt_ += n;
    stereo.resize(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
      float l = 0.0f, r = 0.0f;
      for (std::size_t c = 0; c < channels; ++c) {
        l += raw_[i * channels + c] * mix_.left[c];
        r += raw_[i * channels + c] * mix_.right[c];
      }
      stereo[i * 2] = l * gain_;
      stereo[i * 2 + 1] = r * gain_;
    }
    return n;
  }

  // At the CD's rate but not its format: rounded to 16 bits.
  std::size_t ReadRounded(std::uint64_t at, std::span<std::int16_t> out) {
    if (!SeekInput(at)) return 0;
    const std::size_t n = ReadStereo(kSamplesPerFrame, stereo_);
    for (std::size_t i = 0; i < n * 2; ++i) out[i] = Round16(stereo_[i]);
    return n;
  }

  // At another rate: from the resampler's output, which runs ahead of the reads.
  std::size_t ReadResampled(std::uint64_t at, std::span<std::int16_t> out) {
    const std::uint64_t buffered = converted_.size() / 2;
    if (at < outAt_ || at > outAt_ + buffered + kSampleRate) Restart(at);
    while (outAt_ + converted_.size() / 2 < at + kSamplesPerFrame && !flushed_) {
      if (!Convert()) return 0;
    }
    const std::uint64_t skip = std::min<std::uint64_t>(at - outAt_, converted_.size() / 2);
    const std::size_t available = converted_.size() / 2 - static_cast<std::size_t>(skip);
    const std::size_t n =
        std::min<std::size_t>({available, kSamplesPerFrame, static_cast<std::size_t>(length_ - std::min(length_, at))});
    const auto first = converted_.begin() + static_cast<std::ptrdiff_t>(skip * 2);
    std::transform(first, first + static_cast<std::ptrdiff_t>(n * 2), out.begin(), Round16);
    const std::size_t used = static_cast<std::size_t>(skip) + std::min<std::size_t>(available, kSamplesPerFrame);
    converted_.erase(converted_.begin(), converted_.begin() + static_cast<std::ptrdiff_t>(used * 2));
    outAt_ += used;
    return n;
  }

  // Starts the resampler afresh a little before output sample `at`, on a common period.
  void Restart(std::uint64_t at) {
    constexpr std::uint64_t kLeadIn = 4096;  // output samples, well past the filter's length
    const std::uint64_t block = (at > kLeadIn ? at - kLeadIn : 0) / periodOut_;
    soxr_clear(soxr_);
    converted_.clear();
    flushed_ = false;
    outAt_ = block * periodOut_;
    if (!SeekInput(block * periodIn_)) flushed_ = true;
  }

  // Feeds the resampler one block of input (or, at the end, its flush).
  bool Convert() {
    // Input blocks that make at most about 8 192 output samples, whatever the ratio.
    const double ratio = static_cast<double>(kSampleRate) / input_->rate();
    const std::size_t kBlock = std::clamp<std::size_t>(static_cast<std::size_t>(8192 / ratio), 64, 4096);
    const std::size_t n = ReadStereo(kBlock, stereo_);
    const auto room = static_cast<std::size_t>(static_cast<double>(std::max(n, kBlock)) * ratio) + 256;
    std::vector<float> piece(room * 2);
    std::size_t fed = 0;
    do {
      std::size_t used = 0, made = 0;
      const soxr_error_t error =
          n == 0 ? soxr_process(soxr_, nullptr, 0, nullptr, piece.data(), room, &made)
                 : soxr_process(soxr_, stereo_.data() + fed * 2, n - fed, &used, piece.data(), room, &made);
      if (error != nullptr) return false;
      converted_.insert(converted_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(made * 2));
      fed += used;
      if (n == 0 && made < room) flushed_ = true;
      if (n == 0) break;
    } while (fed < n);
    return true;
  }

  std::unique_ptr<Input> input_;
  bool direct_ = false;
  float gain_ = 1.0f;  // the factor the frames are heard at
  Mix mix_;
  std::uint64_t length_ = 0;  // in output samples
  std::uint64_t inAt_ = 0;    // the input's read position
  std::vector<float> raw_, stereo_;
  // The resampler, and what it has made from output sample `outAt_` on.
  soxr_t soxr_ = nullptr;
  std::uint64_t periodIn_ = 1, periodOut_ = 1;
  std::vector<float> converted_;
  std::uint64_t outAt_ = 0;
  bool flushed_ = false;
};

}  // namespace

namespace {

// Which files a decoder may take: every one it reads; or, for what a sheet declares raw
// sectors, only a real sound file's header (a WAV named BINARY), never raw sectors for
// something else.
enum class Decoders { All, CertainOnly };

std::unique_ptr<AudioFile> OpenDecoded(const std::string& path, const std::string& where, Decoders decoders);

}  // namespace

std::unique_ptr<AudioFile> OpenSoundFile(const std::string& path, const std::string& where) {
  return OpenDecoded(path, where, Decoders::All);
}

namespace {

std::unique_ptr<AudioFile> OpenDecoded(const std::string& path, const std::string& where, Decoders decoders) {
  // Only regular files: a pipe or a device would hold the player up for ever.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // The file is named once: where it was given, else after the place that named it.
  const std::string file = where == path ? std::string() : path + " ";
  const auto refuse = [&](int rate, int channels) {
    if (rate >= 1000 && rate <= 768000 && channels >= 1 && channels <= 64) return;
    DiscFail(where, file + "sampled at " + std::to_string(rate) + " Hz in " + std::to_string(channels) +
                        " channels: not audio the player can convert");
  };
  std::uint64_t held = 0;
  std::unique_ptr<Input> input = OpenFfmpegInput(path, held, decoders == Decoders::CertainOnly);
  if (!input) return nullptr;
  refuse(input->rate(), input->channels());
  auto sound = std::make_unique<SoundFile>(std::move(input), held);
  if (held == 0 || sound->frames() == 0) DiscFail(where, file + "holds no audio");
  if (!sound->usable()) DiscFail(where, file + "cannot be converted");
  return sound;
}

}  // namespace

std::unique_ptr<AudioFile> OpenAudioFile(const std::string& path, const std::string& declared,
                                         const std::string& where) {
  const bool raw = declared == "BINARY" || declared == "MOTOROLA";
  if (auto sound = OpenDecoded(path, where, raw ? Decoders::CertainOnly : Decoders::All)) return sound;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) DiscFail(where, path + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    DiscFail(where, path + " is not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0 || size % kSectorBytes != 0) {
    close(fd);
    DiscFail(where, path + ": " + std::to_string(size) + " bytes is not a whole number of 2352-byte sectors" +
                        (size == 0 ? "" : " (truncated?)"));
  }
  return std::make_unique<RawFile>(fd, static_cast<std::uint32_t>(size / kSectorBytes), declared == "MOTOROLA");
}

}  // namespace host
