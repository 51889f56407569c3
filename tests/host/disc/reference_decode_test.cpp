// What is heard is what FFmpeg's own decoder gives for the file, sample for sample: read
// straight through (the read-ahead's stretches joined without a seam) and after jumps
// back and on (a seek by the stream's time stamps, decoded forward to the sample).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/disc/decoding/audio_input.h"
#include "host/disc/open_disc.h"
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

  testing_support::ScratchDir dir_;
};

TEST_F(ReferenceDecode, EveryFormatIsHeardAsFfmpegDecodesIt) {
  struct Case {
    const char* file;
    const char* codec;
    int channels;
    // AAC's decoder fills bands coded as noise from a generator that runs on through a
    // seek, so after a jump those (quiet) bands differ from a straight decode by a step
    // or two; FFmpeg's own players do the same. Everything else is exact.
    int afterJumps;
  };
  const Case cases[] = {
      {"pcm.wav", "pcm_s16le", 2, 0},    {"pcm.aiff", "pcm_s16be", 2, 0},  {"flac.flac", "flac", 2, 0},
      {"alac.m4a", "alac", 2, 0},        {"lame.mp3", "libmp3lame", 2, 0}, {"aac.m4a", "aac", 2, 2},
      {"vorbis.ogg", "libvorbis", 2, 0}, {"wavpack.wv", "wavpack", 2, 0},  {"wma.wma", "wmav2", 2, 0},
      {"mono.mp3", "libmp3lame", 1, 0},  {"mono.wma", "wmav2", 1, 0},      {"mono.flac", "flac", 1, 0},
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
      // In order; or jumps: back (a seek by time stamps), on by a little (read forward),
      // back to the start.
      std::vector<std::uint32_t> order = {250, 251, 100, 101, 102, 200, 40, 41, 280, 0, 1, 2, 150};
      if (!jumping) {
        order.clear();
        for (std::uint32_t f = 0; f < 300; ++f) order.push_back(f);
      }
      const int most = jumping ? c.afterJumps : 0;
      const host::OpenedDisc opened = host::OpenDisc(Path(c.file));
      std::size_t compared = 0, differing = 0;
      int worst = 0;
      for (const std::uint32_t f : order) {
        platform::Sector s{};
        opened.disc->ReadAudio(150 + f, s);
        for (std::size_t i = 0; i < platform::kSamplesPerFrame && f * platform::kSamplesPerFrame + i < length; ++i) {
          for (std::size_t side = 0; side < 2; ++side) {
            const int heard = static_cast<std::int16_t>(platform::Get16(s, i * 4 + side * 2));
            const int wanted = expected(f * platform::kSamplesPerFrame + i, side);
            ++compared;
            if (heard != wanted) ++differing;
            worst = std::max(worst, std::abs(heard - wanted));
          }
        }
      }
      EXPECT_GT(compared, 10000u);
      EXPECT_LE(worst, most) << (jumping ? "after jumps" : "straight") << ": " << differing << " of " << compared
                             << " samples differ";
    }
  }
}

}  // namespace
