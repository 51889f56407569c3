// What is heard is what FFmpeg's own decoder gives for the file, sample for sample: read
// straight through (the read-ahead's stretches joined without a seam) and after jumps
// back and on (a seek by the stream's time stamps, decoded forward to the sample).
#include <gtest/gtest.h>
#include <soxr.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/disc/decoding/audio_input.h"
#include "host/disc/open_disc.h"
#include "host/disc/pcm/stereo_mix.h"
#include "platform/bytes.h"
#include "tests/support/test_dir.h"

namespace {

class ReferenceDecode : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  void Ffmpeg(const std::string& args) {
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  std::string Bytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Pink noise, as hard on a decoder's timeline as music; or three steady tones, which
  // keep an AAC encoder from coding bands as noise (see below).
  void Source(const std::string& name, int channels, bool tones) {
    const std::string input =
        tones ? "-f lavfi -i sine=f=440:d=4 -f lavfi -i sine=f=1234:d=4 -f lavfi -i "
                "sine=f=3120:d=4 -filter_complex 'amerge=inputs=3,pan=stereo|c0=c0+0.5*c1|c1=c1+0.7*c2'"
              : "-f lavfi -i anoisesrc=c=pink:a=0.3:d=4:r=44100";
    Ffmpeg(input + " -ar 44100 -ac " + std::to_string(channels) + " -sample_fmt s16 '" + Path(name) + "'");
  }

  // The disc made of `file` read frame by frame, straight through or by jumps (back, a
  // seek by time stamps; on by a little, read forward; back to the start), each of its
  // first `length` stereo samples against `wanted(sample, side)`: the largest difference,
  // and how many differ, said on failure.
  template <class Wanted>
  void Compare(const std::string& file, bool jumping, std::size_t length, Wanted wanted, int most) {
    std::vector<std::uint32_t> order = {250, 251, 100, 101, 102, 200, 40, 41, 280, 0, 1, 2, 150};
    if (!jumping) {
      order.clear();
      for (std::uint32_t f = 0; f < 300; ++f) order.push_back(f);
    }
    const host::OpenedDisc opened = host::OpenDisc(Path(file));
    std::size_t compared = 0, differing = 0;
    int worst = 0;
    for (const std::uint32_t f : order) {
      platform::Sector s{};
      opened.disc->ReadAudio(150 + f, s);
      for (std::size_t i = 0; i < platform::kSamplesPerFrame && f * platform::kSamplesPerFrame + i < length; ++i) {
        for (std::size_t side = 0; side < 2; ++side) {
          const int heard = static_cast<std::int16_t>(platform::Get16(s, i * 4 + side * 2));
          const int want = wanted(f * platform::kSamplesPerFrame + i, side);
          ++compared;
          if (heard != want) ++differing;
          worst = std::max(worst, std::abs(heard - want));
        }
      }
    }
    EXPECT_GT(compared, 10000u);
    EXPECT_LE(worst, most) << (jumping ? "after jumps" : "straight") << ": " << differing << " of " << compared
                           << " samples differ";
  }

  testing_support::ScratchDir dir_;
};

TEST_F(ReferenceDecode, EveryFormatIsHeardAsFfmpegDecodesIt) {
  struct Case {
    const char* file;
    const char* codec;
    int channels;
    // AAC's decoder fills bands coded as noise (perceptual noise substitution) from a
    // generator that runs on through a seek, so after a jump those (quiet) bands differ
    // from a straight decode by a step or two, as the standard means noise to be;
    // FFmpeg's own players do the same. AAC coded without it is exact after jumps too,
    // as is everything else.
    int afterJumps;
  };
  const Case cases[] = {
      {"pcm.wav", "pcm_s16le", 2, 0},        {"pcm.aiff", "pcm_s16be", 2, 0},
      {"flac.flac", "flac", 2, 0},           {"alac.m4a", "alac", 2, 0},
      {"lame.mp3", "libmp3lame", 2, 0},      {"aac.m4a", "aac", 2, 2},
      {"plain.m4a", "aac -aac_pns 0", 2, 0}, {"vorbis.ogg", "libvorbis", 2, 0},
      {"wavpack.wv", "wavpack", 2, 0},       {"wma.wma", "wmav2", 2, 0},
      {"mono.mp3", "libmp3lame", 1, 0},      {"mono.wma", "wmav2", 1, 0},
      {"mono.flac", "flac", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const bool aac = std::string(c.codec) == "aac";
    // Straight through, noise; after jumps, noise too but for AAC, whose noise bands are
    // not the same twice.
    for (const bool jumping : {false, true}) {
      const bool tones = aac && jumping;
      const std::string source = std::string(tones ? "tones" : "noise") + std::to_string(c.channels) + ".wav";
      Source(source, c.channels, tones);
      Ffmpeg("-i '" + Path(source) + "' -c:a " + c.codec + " '" + Path(c.file) + "'");
      Ffmpeg("-i '" + Path(c.file) + "' -f s16le '" + Path("reference.raw") + "'");
      const std::string reference = Bytes("reference.raw");
      const auto channels = static_cast<std::size_t>(c.channels);
      const std::size_t length = reference.size() / 2 / channels;
      const auto expected = [&](std::size_t sample, std::size_t side) {
        const std::size_t at = (sample * channels + (channels == 1 ? 0 : side)) * 2;
        return static_cast<std::int16_t>(static_cast<unsigned char>(reference[at]) |
                                         static_cast<unsigned>(static_cast<unsigned char>(reference[at + 1])) << 8);
      };
      Compare(c.file, jumping, length, expected, jumping ? c.afterJumps : 0);
    }
  }
}

// At another rate or in more channels than two, what FFmpeg decodes (as floats) goes
// through the same downmix and the same resampler as the player's, then the one rounding
// to 16 bits: so made, what is heard is sample for sample that, from the start and after
// jumps, run after run (the resampler works in double precision: in single precision,
// a restart a little before a jump changed the rounding of a few samples in ten
// thousand by a step).
TEST_F(ReferenceDecode, OtherRatesAndChannelsAreHeardAsFfmpegDecodesThem) {
  struct Case {
    const char* file;
    const char* codec;
    int rate;
    int channels;
    int afterJumps;  // AAC's noise bands, as above
  };
  const Case cases[] = {
      {"48.flac", "flac", 48000, 2, 0},        {"48.mp3", "libmp3lame", 48000, 2, 0},
      {"48.ogg", "libvorbis", 48000, 2, 0},    {"48.opus", "libopus", 48000, 2, 0},
      {"48.m4a", "aac", 48000, 2, 2},          {"48plain.m4a", "aac -aac_pns 0", 48000, 2, 0},
      {"mono48.opus", "libopus", 48000, 1, 0}, {"six.flac", "flac", 44100, 6, 0},
      {"six48.flac", "flac", 48000, 6, 0},     {"six.m4a", "aac", 48000, 6, 2},
      {"six.opus", "libopus", 48000, 6, 0},    {"96.flac", "flac", 96000, 2, 0},
      {"22.mp3", "libmp3lame", 22050, 1, 0},
  };
  for (const Case& c : cases) {
    for (const bool jumping : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (jumping ? ", after jumps" : ", straight"));
      // Pink noise in each channel at a level of its own; for AAC after jumps, tones (its
      // noise bands are not the same twice, as above).
      const bool tones = std::string(c.codec) == "aac" && jumping;
      const std::string source = tones ? "sine=f=440:d=4:r=" + std::to_string(c.rate)
                                       : "anoisesrc=c=pink:a=0.3:d=4:r=" + std::to_string(c.rate);
      Ffmpeg("-f lavfi -i " + source + " -filter_complex 'pan=" +
             (c.channels == 6   ? std::string("5.1|c0=c0|c1=0.8*c0|c2=0.6*c0|c3=0.2*c0|c4=0.5*c0|c5=0.4*c0")
              : c.channels == 2 ? std::string("stereo|c0=c0|c1=0.7*c0")
                                : std::string("mono|c0=c0")) +
             "' -c:a " + c.codec + " '" + Path(c.file) + "'");
      // FFmpeg's decode, its own rate and channels, as floats.
      Ffmpeg("-i '" + Path(c.file) + "' -f f32le -c:a pcm_f32le '" + Path("reference.raw") + "'");
      const std::string bytes = Bytes("reference.raw");
      std::vector<float> decoded(bytes.size() / 4);
      std::memcpy(decoded.data(), bytes.data(), decoded.size() * 4);
      std::uint64_t held = 0;
      const std::unique_ptr<host::Input> input = host::OpenFfmpegInput(Path(c.file), held);
      ASSERT_TRUE(input);
      ASSERT_EQ(input->channels(), c.channels);
      const host::Mix mix = host::MixFor(input->places());
      const auto channels = static_cast<std::size_t>(c.channels);
      std::vector<float> stereo(decoded.size() / channels * 2);
      for (std::size_t i = 0; i < stereo.size() / 2; ++i) {
        float l = 0, r = 0;
        for (std::size_t ch = 0; ch < channels; ++ch) {
          l += decoded[i * channels + ch] * mix.left[ch];
          r += decoded[i * channels + ch] * mix.right[ch];
        }
        stereo[i * 2] = l;
        stereo[i * 2 + 1] = r;
      }
      std::vector<float> resampled(stereo.size() / 2 * 44100 / static_cast<std::size_t>(c.rate) * 2 + 1024);
      std::size_t made = 0;
      const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
      const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
      ASSERT_EQ(soxr_oneshot(c.rate, 44100, 2, stereo.data(), stereo.size() / 2, nullptr, resampled.data(),
                             resampled.size() / 2, &made, &io, &quality, nullptr),
                nullptr);
      const std::size_t length = made;
      Compare(
          c.file, jumping, length,
          [&](std::size_t sample, std::size_t side) { return host::Round16(resampled[sample * 2 + side]); },
          jumping ? c.afterJumps : 0);
    }
  }
}

}  // namespace
