// De-emphasis as a CD player applies it, against sox's deemph on the same tones; the
// tracks not flagged untouched, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/disc/deemphasis.h"
#include "tests/support/test_dir.h"

namespace {

constexpr double kRate = 44100.0;

// A disc of tones: track 1 (and the rest) a sine of `hz` at half scale, both channels.
class ToneDisc final : public platform::DiscSource {
 public:
  ToneDisc(double hz, std::uint8_t tracks, std::uint32_t framesEach) : hz_(hz) {
    toc_.firstTrack = 1;
    toc_.lastTrack = tracks;
    for (std::uint8_t t = 0; t < tracks; ++t) toc_.tracks[t].start = toc_.tracks[t].pregap = 150 + t * framesEach;
    toc_.leadOut = 150 + tracks * framesEach;
  }
  const platform::DiscToc& Toc() const override { return toc_; }
  bool ReadAudio(std::uint32_t frame, platform::Sector& out) const override {
    for (std::size_t i = 0; i < platform::kSamplesPerFrame; ++i) {
      const double t = static_cast<double>((frame - 150) * platform::kSamplesPerFrame + i) / kRate;
      const auto v = static_cast<std::int16_t>(std::lround(16384.0 * std::sin(2 * M_PI * hz_ * t)));
      for (std::size_t c = 0; c < 2; ++c) {
        out[(i * 2 + c) * 2] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFF);
        out[(i * 2 + c) * 2 + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
      }
    }
    return true;
  }

 private:
  double hz_;
  platform::DiscToc toc_;
};

std::vector<std::int16_t> Samples(const platform::DiscSource& disc, std::uint32_t from, std::uint32_t frames) {
  std::vector<std::int16_t> samples;
  platform::Sector s{};
  for (std::uint32_t f = from; f < from + frames; ++f) {
    disc.ReadAudio(f, s);
    for (std::size_t i = 0; i < s.size(); i += 2) samples.push_back(static_cast<std::int16_t>(s[i] | s[i + 1] << 8));
  }
  return samples;
}

// The level in dB of the left channel's second half (the filter settled).
double Level(const std::vector<std::int16_t>& samples) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = samples.size() / 2; i < samples.size(); i += 2, ++n)
    sum += static_cast<double>(samples[i]) * samples[i];
  return 10 * std::log10(sum / static_cast<double>(n));
}

TEST(Deemphasis, AsSoxDeemphFromHundredHertzToSixteenKilohertz) {
  const testing_support::ScratchDir dir;
  for (const double hz : {100.0, 1000.0, 3000.0, 6000.0, 10000.0, 13000.0, 16000.0}) {
    const ToneDisc tone(hz, 1, 150);
    const std::vector<std::int16_t> plain = Samples(tone, 150, 150);
    const host::DeemphasisDisc ours(tone, {true});
    const double gain = Level(Samples(ours, 150, 150)) - Level(plain);
    // sox's de-emphasis of the same samples.
    const std::string in = (dir.path() / "in.raw").string();
    const std::string out = (dir.path() / "out.raw").string();
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size() * 2));
    const std::string sox = "sox -t raw -r 44100 -e signed -b 16 -c 2 '" + in + "' -t raw '" + out + "' deemph";
    ASSERT_EQ(std::system(sox.c_str()), 0) << sox;
    std::ifstream o(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> theirs(bytes.size() / 2);
    std::copy_n(bytes.data(), theirs.size() * 2, reinterpret_cast<char*>(theirs.data()));
    const double soxGain = Level(theirs) - Level(plain);
    EXPECT_NEAR(gain, soxGain, 0.5) << hz << " Hz";
    if (hz >= 10000) {
      EXPECT_LT(gain, -6.0) << hz << " Hz";  // a shelf that cuts the top
    }
  }
}

TEST(Deemphasis, OnlyTheFlaggedTracksAndAJumpStartsAfresh) {
  const ToneDisc tone(5000.0, 2, 75);
  const host::DeemphasisDisc disc(tone, {true, false});
  // Track 2 as it is, bit for bit; track 1 not.
  EXPECT_EQ(Samples(disc, 225, 75), Samples(tone, 225, 75));
  EXPECT_NE(Samples(disc, 150, 75), Samples(tone, 150, 75));
  // A frame read after a jump is what it is read from a fresh start.
  const host::DeemphasisDisc fresh(tone, {true, false});
  platform::Sector a{}, b{};
  disc.ReadAudio(180, a);
  fresh.ReadAudio(180, b);
  EXPECT_EQ(a, b);
  // Which tracks: the flagged ones (auto), every audio track (on), none (off).
  host::DiscTitles titles;
  titles.codes = {{"", true, {}}, {"", false, {}}};
  const platform::DiscToc& toc = tone.Toc();
  EXPECT_EQ(host::TracksToDeemphasise(toc, titles, host::EmphasisChoice::Auto), (std::vector<bool>{true, false}));
  EXPECT_EQ(host::TracksToDeemphasise(toc, titles, host::EmphasisChoice::On), (std::vector<bool>{true, true}));
  EXPECT_TRUE(host::TracksToDeemphasise(toc, titles, host::EmphasisChoice::Off).empty());
  EXPECT_TRUE(host::TracksToDeemphasise(toc, {}, host::EmphasisChoice::Auto).empty());
}

}  // namespace
