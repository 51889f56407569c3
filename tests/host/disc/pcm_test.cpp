// What both hosts read of FLAC and WAV files themselves, and how they mix channels to the
// CD's stereo, against files made the way real tools make them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/disc/pcm/stereo_mix.h"
#include "host/disc/pcm/stream_heads.h"
#include "tests/support/test_dir.h"

namespace {

using host::InFile;

class Pcm : public ::testing::Test {
 protected:
  // A second of a tone, made by ffmpeg with `args`.
  std::string Made(const std::string& args, const std::string& name) const {
    const std::string path = (dir_.path() / name).string();
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=1 " + args + " '" + path + "'";
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  testing_support::ScratchDir dir_;
};

TEST_F(Pcm, AFlacStreamsHeaderWhereItsFramesStartAndEachFramesFirstSample) {
  const std::string bytes = Made("-ar 44100 -ac 2 -frame_size 4096", "a.flac");
  const auto stream = host::FlacStreamOf(bytes);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->rate, 44100u);
  EXPECT_EQ(stream->total, 44100u);
  EXPECT_EQ(stream->fixedBlock, 4096u);
  // The header alone: the last block, its length and checksum unknown.
  EXPECT_EQ(stream->header[4] & 0x80, 0x80);
  for (std::size_t i = 8 + 14; i < 42; ++i) EXPECT_EQ(stream->header[i], 0) << i;
  EXPECT_EQ(stream->header[8 + 10], static_cast<unsigned char>(bytes[8 + 10]));  // the rate kept

  // Where the frames start: past a head that is too short, more is asked for.
  EXPECT_EQ(host::FlacFramesAt(std::string_view(bytes).substr(0, 20), bytes.size()).result, InFile::Result::NeedMore);
  const InFile frames = host::FlacFramesAt(bytes, bytes.size());
  ASSERT_EQ(frames.result, InFile::Result::Found);
  // Every frame header found from there on, in order, a block apart.
  std::vector<std::uint64_t> starts;
  for (std::size_t i = frames.offset; i < bytes.size(); ++i) {
    if (const auto f = host::FlacFrameAt(bytes, i, stream->fixedBlock)) starts.push_back(f->first);
  }
  std::vector<std::uint64_t> expected;
  for (std::uint64_t k = 0; k * 4096 < 44100; ++k) expected.push_back(k * 4096);
  EXPECT_EQ(starts, expected);
  // One bit of a header changed: its CRC-8 no longer holds.
  std::string damaged = bytes;
  damaged[frames.offset + 4] = static_cast<char>(damaged[frames.offset + 4] ^ 1);
  EXPECT_FALSE(host::FlacFrameAt(damaged, frames.offset, stream->fixedBlock));
  EXPECT_FALSE(host::FlacStreamOf(std::string("RIFF") + std::string(38, ' ')));
}

TEST_F(Pcm, AWavFileOfCdAudioItsDataFoundPastTheChunksToolsAdd) {
  struct Case {
    const char* args;
    bool cd;
  };
  const Case cases[] = {
      {"-ar 44100 -ac 2", true},
      {"-ar 44100 -ac 2 -rf64 never -write_bext 1", true},  // a bext chunk before the sound
      {"-ar 48000 -ac 2", false},
      {"-ar 44100 -ac 1", false},
      {"-ar 44100 -ac 2 -c:a pcm_s24le", false},
  };
  for (const Case& c : cases) {
    const std::string bytes = Made(c.args, "cd.wav");
    const InFile data = host::CdWavData(bytes, bytes.size());
    ASSERT_EQ(data.result, c.cd ? InFile::Result::Found : InFile::Result::None) << c.args;
    if (!c.cd) continue;
    EXPECT_EQ(data.end, bytes.size()) << c.args;
    EXPECT_EQ(data.end - data.offset, 44100u * 4) << c.args;
    EXPECT_EQ(bytes.substr(data.offset - 8, 4), "data") << c.args;
    // Read a little at a time, as the page reads a long file: more asked for until found.
    std::size_t head = 16;
    InFile partial = host::CdWavData(std::string_view(bytes).substr(0, head), bytes.size());
    for (; partial.result == InFile::Result::NeedMore; head *= 2) {
      partial = host::CdWavData(std::string_view(bytes).substr(0, std::min(head * 2, bytes.size())), bytes.size());
    }
    EXPECT_EQ(partial.result, InFile::Result::Found) << c.args;
    EXPECT_EQ(partial.offset, data.offset) << c.args;
  }
  // A copy cut short within its chunks holds no sound.
  const std::string cut = Made("-ar 44100 -ac 2", "cut.wav").substr(0, 30);
  EXPECT_EQ(host::CdWavData(cut, cut.size()).result, InFile::Result::None);
}

TEST(StereoMix, MonoOnBothSidesFiveOneByTheStandardDownmix) {
  const host::Mix mono = host::MixFor(host::DefaultPlaces(1));
  EXPECT_EQ(mono.left, std::vector<float>{1.0f});
  EXPECT_EQ(mono.right, std::vector<float>{1.0f});
  // L R C LFE Ls Rs, each alone at full scale: where it lands on each side.
  const host::Mix six = host::MixFor(host::DefaultPlaces(6));
  const double scale = 1 + 2 * std::sqrt(0.5);  // a side's weights, so that it cannot clip
  const double expected[6][2] = {
      {1, 0}, {0, 1}, {std::sqrt(0.5), std::sqrt(0.5)}, {0, 0}, {std::sqrt(0.5), 0}, {0, std::sqrt(0.5)}};
  for (std::size_t c = 0; c < 6; ++c) {
    EXPECT_NEAR(six.left[c], expected[c][0] / scale, 1e-6) << c;
    EXPECT_NEAR(six.right[c], expected[c][1] / scale, 1e-6) << c;
  }
  // Planar channels into interleaved 16-bit stereo.
  const std::vector<float> planar{1.0f, 0.0f, -1.0f, 0.5f};  // two channels of two samples
  std::vector<std::int16_t> out(4);
  host::MixToStereo16(host::MixFor(host::DefaultPlaces(2)), planar, 2, out, host::BrowserFloatTo16);
  EXPECT_EQ(out, (std::vector<std::int16_t>{32767, -32768, 0, 16384}));
}

TEST(StereoMix, SixteenBitsAsTheBrowserMadeThemFloatsComeBackAsTheyWere) {
  EXPECT_EQ(host::BrowserFloatTo16(-1.0f), -32768);
  EXPECT_EQ(host::BrowserFloatTo16(1.0f), 32767);
  EXPECT_EQ(host::BrowserFloatTo16(-2.0f), -32768);
  EXPECT_EQ(host::BrowserFloatTo16(2.0f), 32767);
  EXPECT_EQ(host::BrowserFloatTo16(NAN), 0);
  for (int v = -32768; v <= 32767; ++v) {
    const auto f = static_cast<float>(v < 0 ? v / 32768.0 : v / 32767.0);
    ASSERT_EQ(host::BrowserFloatTo16(f), v);
  }
}

}  // namespace
