// Audio files as the world makes them, at their worst: streams that change rate or
// channels mid-way (files joined end to end), float samples that are not numbers or lie
// beyond full scale, lossless files with damaged blocks, and files that change under the
// player while it plays. None of them crashes it, and none of them reaches the speakers
// as full-scale noise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/disc/open_disc.h"
#include "platform/bytes.h"
#include "tests/support/test_dir.h"

namespace {

namespace fs = std::filesystem;

using Samples = std::vector<std::int16_t>;  // interleaved left, right at 44 100 Hz

class HostileAudio : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

  // ffmpeg, as a test tool: `args` make the file `to`.
  void Make(const std::string& args, const std::string& to) {
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + args + " '" + Path(to) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // A tone of `hz` for `seconds`, in `channels` at `rate`, encoded with `codec`.
  void Tone(int hz, double seconds, int channels, int rate, const std::string& codec, const std::string& to) {
    Make("-f lavfi -i sine=f=" + std::to_string(hz) + ":d=" + std::to_string(seconds) +
             ":sample_rate=" + std::to_string(rate) + " -ac " + std::to_string(channels) + " -c:a " + codec,
         to);
  }

  std::string Bytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
  }

  // A WAV of 32-bit float samples, interleaved.
  void FloatWav(const std::string& name, int rate, int channels, const std::vector<float>& samples) const {
    std::string data(samples.size() * 4, '\0');
    std::memcpy(data.data(), samples.data(), data.size());
    const auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const auto ch = static_cast<std::uint16_t>(channels);
    const std::string fmt = u16(3) + u16(ch) + u32(static_cast<std::uint32_t>(rate)) +
                            u32(static_cast<std::uint32_t>(rate * channels * 4)) +
                            u16(static_cast<std::uint16_t>(ch * 4)) + u16(32);
    const std::string body = "WAVEfmt " + u32(static_cast<std::uint32_t>(fmt.size())) + fmt + "data" +
                             u32(static_cast<std::uint32_t>(data.size())) + data;
    Write(name, "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body);
  }

  // Every sample of a disc, as the drive reads it.
  static Samples Heard(const platform::DiscSource& disc) {
    Samples out;
    platform::Sector s{};
    for (std::uint32_t f = 150; f < disc.Toc().leadOut; ++f) {
      disc.ReadAudio(f, s);
      for (std::size_t i = 0; i < s.size(); i += 2) out.push_back(static_cast<std::int16_t>(platform::Get16(s, i)));
    }
    return out;
  }

  // The tone's frequency in the left channel over one second from `from` seconds, by its
  // rises through a band around zero (a sample of silence here and there is no crossing).
  static double Hz(const Samples& s, double from) {
    const auto first = static_cast<std::size_t>(from * 44100);
    int rises = 0;
    bool low = false;
    for (std::size_t i = first; i < first + 44100 && i < s.size() / 2; ++i) {
      if (s[i * 2] < -1000) low = true;
      if (low && s[i * 2] > 1000) {
        ++rises;
        low = false;
      }
    }
    return rises;
  }
  static int Peak(const Samples& s, double from, double seconds, int channel) {
    int peak = 0;
    const auto first = static_cast<std::size_t>(from * 44100);
    for (std::size_t i = first; i < first + static_cast<std::size_t>(seconds * 44100) && i < s.size() / 2; ++i) {
      peak = std::max(peak, std::abs(int{s[i * 2 + static_cast<std::size_t>(channel)]}));
    }
    return peak;
  }

  testing_support::ScratchDir dir_;
};

TEST_F(HostileAudio, AStreamThatChangesRateOrChannelsPlaysAtItsPitch) {
  struct Case {
    const char* name;
    int rate1, channels1, rate2, channels2;
    const char* codec;
  };
  const Case cases[] = {
      {"stereo then mono", 44100, 2, 44100, 1, "libmp3lame"},
      {"44.1 then 48 kHz", 44100, 2, 48000, 2, "libmp3lame"},
      {"48 then 44.1 kHz, mono then stereo", 48000, 1, 44100, 2, "libmp3lame"},
      {"MP2, stereo then mono", 44100, 2, 44100, 1, "mp2"},
      {"AC-3, 5.1 then stereo at 48 kHz", 44100, 6, 48000, 2, "ac3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ext = std::string(c.codec) == "ac3" ? ".ac3" : std::string(c.codec) == "mp2" ? ".mp2" : ".mp3";
    Tone(440, 3, c.channels1, c.rate1, c.codec, "a" + ext);
    Tone(660, 3, c.channels2, c.rate2, c.codec, "b" + ext);
    Write("joined" + ext, Bytes("a" + ext) + Bytes("b" + ext));  // as `cat a b` joins them
    const host::OpenedDisc opened = host::OpenDisc(Path("joined" + ext));
    // Six seconds, give or take the encoders' delay and padding of each part.
    const double seconds = (opened.disc->Toc().leadOut - 150) / 75.0;
    EXPECT_NEAR(seconds, 6.0, 0.2);
    const Samples heard = Heard(*opened.disc);
    EXPECT_NEAR(Hz(heard, 1.0), 440, 3);
    EXPECT_NEAR(Hz(heard, 4.5), 660, 3) << "the second part at the first part's rate plays off pitch";
    if (c.channels2 == 1 && c.channels1 == 2) {
      // The mono part in both channels, as loud as a mono file plays (ffmpeg's sine is at
      // an eighth of full scale; the stereo part was made from it at -3 dB).
      EXPECT_EQ(Peak(heard, 4, 1, 0), Peak(heard, 4, 1, 1));
      EXPECT_NEAR(Peak(heard, 4, 1, 0), 4096, 400);
    }
  }
}

TEST_F(HostileAudio, FloatSamplesThatAreNotNumbersOrBeyondFullScale) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    int rate;
    float odd;  // put in place of one sample frame in a hundred, or of one alone
    bool everyHundred;
  };
  // 44.1 kHz is rounded as it stands; 48 kHz goes through the resampler.
  const Case cases[] = {
      {"NaN, 44.1 kHz", 44100, nan, true},  {"NaN, 48 kHz", 48000, nan, true}, {"+inf", 44100, inf, false},
      {"-inf, 48 kHz", 48000, -inf, false}, {"1e30", 44100, 1e30f, false},     {"-1e30, 48 kHz", 48000, -1e30f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> samples;
    for (int i = 0; i < c.rate * 2; ++i) {
      float v = 0.25f * static_cast<float>(std::sin(2 * M_PI * 440 * i / c.rate));
      if (c.everyHundred ? i % 100 == 50 : i == c.rate) v = c.odd;
      samples.push_back(v);
      samples.push_back(v);
    }
    FloatWav("float.wav", c.rate, 2, samples);
    const host::OpenedDisc opened = host::OpenDisc(Path("float.wav"));
    const Samples heard = Heard(*opened.disc);
    int fullScale = 0;
    for (const std::int16_t v : heard) {
      if (std::abs(int{v}) >= 32000) ++fullScale;
    }
    if (std::isfinite(c.odd)) {
      // Beyond full scale is clipped to it, on its own side, never wrapped round: one
      // sample frame, as it stands at the CD's rate.
      EXPECT_LE(fullScale, 2 * 2);
      if (c.rate == 44100) {
        EXPECT_EQ(heard[2 * 44100], c.odd > 0 ? 32767 : -32768);
      }
    } else {
      EXPECT_EQ(fullScale, 0) << "what is not a number became full scale";
    }
    // The rest is the tone, at its level.
    EXPECT_NEAR(Hz(heard, 0.5), 440, 3);
    EXPECT_NEAR(Peak(heard, 0.2, 0.5, 0), 8192, 2000);
  }
}

// Flips 20 bytes of a file at random places past its first 100 000 bytes, passing over a
// WavPack block's header (the 32 bytes after "wvpk") so that the damage is in the audio.
std::string Damaged(std::string bytes) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> at(100000, bytes.size() - 1);
  for (int flipped = 0; flipped < 20;) {
    const std::size_t i = at(random);
    const std::size_t header = bytes.rfind("wvpk", i);
    if (header != std::string::npos && i < header + 64) continue;
    bytes[i] = static_cast<char>(bytes[i] ^ 0x55);
    ++flipped;
  }
  return bytes;
}

TEST_F(HostileAudio, ADamagedLosslessBlockPlaysAsSilenceNeverAsNoise) {
  for (const std::string codec : {"flac", "wavpack"}) {
    SCOPED_TRACE(codec);
    const std::string ext = codec == "flac" ? ".flac" : ".wv";
    const std::string format = codec == "flac" ? "s16" : "s16p";
    Make("-f lavfi -i anoisesrc=c=pink:a=0.3:d=10:r=44100 -ac 2 -sample_fmt " + format + " -c:a " + codec,
         "clean" + ext);
    Write("damaged" + ext, Damaged(Bytes("clean" + ext)));
    const Samples clean = Heard(*host::OpenDisc(Path("clean" + ext)).disc);
    const Samples damaged = Heard(*host::OpenDisc(Path("damaged" + ext)).disc);
    ASSERT_EQ(damaged.size(), clean.size()) << "the damaged blocks keep their place";
    std::size_t same = 0, silent = 0, wrong = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
      if (damaged[i] == clean[i]) {
        ++same;
      } else if (damaged[i] == 0) {
        ++silent;
      } else {
        ++wrong;
      }
    }
    // Lossless audio is right or it is left out: each sample is the clean file's, or silence.
    EXPECT_EQ(wrong, 0u) << same << " the same, " << silent << " silent";
    EXPECT_GT(silent, 0u) << "no damage found";
    EXPECT_GT(same, clean.size() / 2);
  }
}

TEST_F(HostileAudio, AFileThatChangesWhilePlayingGivesSilenceOrWhatItWas) {
  Tone(440, 20, 2, 44100, "libmp3lame", "tone.mp3");
  Tone(660, 5, 1, 48000, "libmp3lame", "other.mp3");
  struct Case {
    const char* name;
    void (*change)(const std::string& file, const std::string& other);
    bool playsOn;  // what was opened goes on playing as it was
  };
  const Case cases[] = {
      {"emptied", [](const std::string& f, const std::string&) { ASSERT_EQ(truncate(f.c_str(), 0), 0); }, false},
      {"cut short", [](const std::string& f, const std::string&) { ASSERT_EQ(truncate(f.c_str(), 100000), 0); }, false},
      {"deleted", [](const std::string& f, const std::string&) { fs::remove(f); }, true},
      {"replaced",
       [](const std::string& f, const std::string& o) { fs::copy_file(o, f + ".new"), fs::rename(f + ".new", f); },
       true},
      {"made unreadable", [](const std::string& f, const std::string&) { chmod(f.c_str(), 0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::copy_file(Path("tone.mp3"), Path("play.mp3"), fs::copy_options::overwrite_existing);
    chmod(Path("play.mp3").c_str(), 0644);
    const host::OpenedDisc opened = host::OpenDisc(Path("play.mp3"));
    const platform::DiscSource& disc = *opened.disc;
    platform::Sector s{};
    disc.ReadAudio(150 + 75 * 5, s);
    c.change(Path("play.mp3"), Path("other.mp3"));
    // Far back, far on and back again: each a seek the decoder makes afresh.
    for (const std::uint32_t second : {1u, 15u, 2u, 18u, 10u}) {
      const bool read = disc.ReadAudio(150 + 75 * second, s);
      int peak = 0;
      for (std::size_t i = 0; i < s.size(); i += 2) {
        peak = std::max(peak, std::abs(int{static_cast<std::int16_t>(platform::Get16(s, i))}));
      }
      if (c.playsOn) {
        EXPECT_TRUE(read) << second << " s";
        EXPECT_NEAR(peak, 2896, 300) << second << " s: the tone as it was opened";  // 4096 at -3 dB
      } else if (!read) {
        EXPECT_EQ(peak, 0) << second << " s";
      }
    }
    fs::remove(Path("play.mp3"));
  }
}

}  // namespace
