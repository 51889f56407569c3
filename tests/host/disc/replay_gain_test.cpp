// One loudness across a shelf: the gain tags taggers write, read in every format the
// player plays, and heard at the level they ask, the tagged peak kept from clipping.
#include <gtest/gtest.h>
#include <taglib/mp4file.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/disc/changer.h"
#include "host/disc/loudness/replay_gain.h"
#include "platform/bytes.h"
#include "tests/support/test_dir.h"

namespace {

using host::GainChoice;
using host::GainSettings;
using host::GainTags;

TEST(GainTag, ValuesAsTaggersWriteThem) {
  struct Case {
    const char* key;
    const char* value;
    std::optional<double> trackGain, trackPeak, albumGain;
  };
  const Case cases[] = {
      {"REPLAYGAIN_TRACK_GAIN", "-7.89 dB", -7.89, {}, {}},
      {"replaygain_track_gain", "+3.50 dB", 3.5, {}, {}},
      {"REPLAYGAIN_TRACK_GAIN", " -2.5 db ", -2.5, {}, {}},
      {"REPLAYGAIN_TRACK_GAIN", "-6", -6.0, {}, {}},
      {"REPLAYGAIN_ALBUM_GAIN", "1.25 dB", {}, {}, 1.25},
      {"REPLAYGAIN_TRACK_PEAK", "0.988831", {}, 0.988831, {}},
      {"REPLAYGAIN_TRACK_PEAK", "1.2", {}, 1.2, {}},  // a lossy file's peak may pass full scale
      // Opus's R128 gains are Q7.8 toward -23 LUFS: 5 dB louder in ReplayGain's terms.
      {"R128_TRACK_GAIN", "-1280", 0.0, {}, {}},
      {"R128_TRACK_GAIN", "256", 6.0, {}, {}},
      {"R128_ALBUM_GAIN", "-2560", {}, {}, -5.0},
      // Not a gain: a comma for the point, words, hexadecimal, not finite, out of reason.
      {"REPLAYGAIN_TRACK_GAIN", "-7,89 dB", {}, {}, {}},
      {"REPLAYGAIN_TRACK_GAIN", "loud", {}, {}, {}},
      {"REPLAYGAIN_TRACK_GAIN", "0x10", {}, {}, {}},
      {"REPLAYGAIN_TRACK_GAIN", "nan", {}, {}, {}},
      {"REPLAYGAIN_TRACK_GAIN", "inf dB", {}, {}, {}},
      {"REPLAYGAIN_TRACK_GAIN", "-900 dB", {}, {}, {}},
      {"REPLAYGAIN_TRACK_GAIN", "-6 dB -6 dB", {}, {}, {}},
      {"REPLAYGAIN_TRACK_PEAK", "0", {}, {}, {}},
      {"REPLAYGAIN_TRACK_PEAK", "-0.5", {}, {}, {}},
      {"REPLAYGAIN_TRACK_PEAK", "0.5 dB", {}, {}, {}},
      {"R128_TRACK_GAIN", "-1280.5", {}, {}, {}},
      {"R128_TRACK_GAIN", "99999", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    GainTags tags;
    EXPECT_TRUE(host::TakeGainTag(c.key, c.value, tags));
    const auto near = [](const std::optional<double>& got, const std::optional<double>& want) {
      EXPECT_EQ(got.has_value(), want.has_value());
      if (got && want) {
        EXPECT_NEAR(*got, *want, 1e-9);
      }
    };
    near(tags.trackGain, c.trackGain);
    near(tags.trackPeak, c.trackPeak);
    near(tags.albumGain, c.albumGain);
  }
  GainTags tags;
  EXPECT_FALSE(host::TakeGainTag("TITLE", "-6 dB", tags));
  EXPECT_EQ(tags, GainTags{});
  // ReplayGain's own tag wins over R128's, whichever comes first.
  host::TakeGainTag("REPLAYGAIN_TRACK_GAIN", "-3 dB", tags);
  host::TakeGainTag("R128_TRACK_GAIN", "0", tags);
  EXPECT_EQ(tags.trackGain, -3.0);
}

TEST(TrackGains, ChoiceFallbackPeakAndPreamp) {
  const auto db = [](double d) { return static_cast<float>(std::pow(10.0, d / 20.0)); };
  struct Case {
    const char* what;
    GainTags tags;
    GainSettings settings;
    float factor;
  };
  const GainTags both{-3.0, 0.5, -6.0, 0.6};
  const Case cases[] = {
      {"album", both, {GainChoice::Album, 0.0}, db(-6.0)},
      {"track", both, {GainChoice::Track, 0.0}, db(-3.0)},
      {"off", both, {GainChoice::Off, 0.0}, 1.0f},
      {"album, none tagged: the track's", {-3.0, {}, {}, {}}, {GainChoice::Album, 0.0}, db(-3.0)},
      {"track, none tagged: the album's", {{}, {}, -6.0, {}}, {GainChoice::Track, 0.0}, db(-6.0)},
      {"preamp", both, {GainChoice::Album, 4.0}, db(-2.0)},
      {"untagged, preamp: as it is", {}, {GainChoice::Album, 4.0}, 1.0f},
      // +12 dB would take a peak of 0.5 to 2: held at full scale.
      {"peak", {12.0, 0.5, {}, {}}, {GainChoice::Track, 0.0}, 2.0f},
      // The album's peak bounds the album's gain; the track's where the album has none.
      {"album peak", {{}, 0.25, 12.0, 0.5}, {GainChoice::Album, 0.0}, 2.0f},
      {"album, the track's peak", {{}, 0.5, 12.0, {}}, {GainChoice::Album, 0.0}, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::DiscTitles titles;
    titles.codes = {{}, {"", false, c.tags}};  // track 2 tagged, track 1 not
    const platform::DiscToc toc = platform::MakeToc(std::vector<platform::TrackSpec>{{750}, {750}, {750}});
    const std::vector<float> gains = host::TrackGains(toc, titles, c.settings);
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_EQ(gains[0], 1.0f);
    EXPECT_NEAR(gains[1], c.factor, 1e-5);
    EXPECT_EQ(gains[2], 1.0f);
  }
}

class GainHeard : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  void Ffmpeg(const std::string& args) {
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Four seconds of a 1 kHz tone at `amplitude` of full scale, in both channels (each
  // 3 dB under the mono source, as ffmpeg spreads a centre).
  std::string Tone(double amplitude) const {
    return "-f lavfi -i 'sine=f=1000:d=4,volume=" + std::to_string(amplitude * 8 * std::sqrt(2.0)) + "' -ac 2 ";
  }
  // The RMS level of the left channel over the second second of a disc's track, as the
  // drive hears it.
  static double Level(const host::DiscChanger& changer, int track) {
    const platform::DiscToc& toc = changer.disc().disc->Toc();
    const std::uint32_t start = toc.Track(track)->start + 75;
    double sum = 0;
    std::size_t n = 0;
    for (std::uint32_t f = start; f < start + 75; ++f) {
      platform::Sector s{};
      changer.disc().disc->ReadAudio(f, s);
      for (std::size_t i = 0; i < platform::kSamplesPerFrame; ++i, ++n) {
        const double v = static_cast<std::int16_t>(platform::Get16(s, i * 4)) / 32768.0;
        sum += v * v;
      }
    }
    return std::sqrt(sum / static_cast<double>(n));
  }
  static double Db(double ratio) { return 20 * std::log10(ratio); }
  static double LevelAt(const std::string& path, GainSettings settings, int track = 1) {
    const host::DiscChanger changer({path}, false, settings);
    return Level(changer, track);
  }

  testing_support::ScratchDir dir_;
};

// Every format the player reads tags of, tagged as its taggers tag it: heard 6 dB down
// with its gain, as it is without.
TEST_F(GainHeard, EveryFormatsTagsAreHeard) {
  struct Case {
    const char* file;
    const char* codec;
    const char* tag;  // as ffmpeg writes it into the format's own tags
    double db;        // the gain it asks
  };
  const Case cases[] = {
      {"a.flac", "flac", "REPLAYGAIN_TRACK_GAIN=-6.00 dB", -6.0},
      {"a.mp3", "libmp3lame", "REPLAYGAIN_TRACK_GAIN=-6.00 dB", -6.0},  // ID3v2 TXXX
      {"a.ogg", "libvorbis", "REPLAYGAIN_TRACK_GAIN=-6.00 dB", -6.0},
      {"a.opus", "libopus", "R128_TRACK_GAIN=-2816", -6.0},         // -11 dB toward -23 LUFS
      {"a.wv", "wavpack", "REPLAYGAIN_TRACK_GAIN=-6.00 dB", -6.0},  // APEv2
      {"a.wma", "wmav2", "REPLAYGAIN_TRACK_GAIN=-6.00 dB", -6.0},   // ASF attribute
      {"b.flac", "flac", "REPLAYGAIN_TRACK_GAIN=+4.5 dB", 4.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Ffmpeg(Tone(0.25) + "-c:a " + c.codec + " -metadata '" + c.tag + "' '" + Path(c.file) + "'");
    const double off = LevelAt(Path(c.file), {GainChoice::Off, 0.0});
    EXPECT_NEAR(off, 0.25 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(Db(LevelAt(Path(c.file), {GainChoice::Album, 0.0}) / off), c.db, 0.05);
    EXPECT_NEAR(Db(LevelAt(Path(c.file), {GainChoice::Track, 1.5}) / off), c.db + 1.5, 0.05);
  }
  // MP4's gains are iTunes items ("----:com.apple.iTunes:replaygain_track_gain"), as
  // foobar2000, Mp3tag and TagLib's taggers write them.
  Ffmpeg(Tone(0.25) + "-c:a aac '" + Path("a.m4a") + "'");
  {
    TagLib::MP4::File f(Path("a.m4a").c_str());
    f.tag()->setItem("----:com.apple.iTunes:replaygain_album_gain", TagLib::MP4::Item(TagLib::StringList("-6.00 dB")));
    ASSERT_TRUE(f.save());
  }
  EXPECT_NEAR(Db(LevelAt(Path("a.m4a"), {}) / LevelAt(Path("a.m4a"), {GainChoice::Off, 0.0})), -6.0, 0.05);
}

// A sheet's REM lines: the album's gain at its top is every track's, a track's own within
// it; a sheet's audio is 16-bit already, made louder or softer once.
TEST_F(GainHeard, ASheetsRemarksAreHeard) {
  Ffmpeg(Tone(0.25) + "-c:a pcm_s16le '" + Path("album.wav") + "'");
  std::ofstream(Path("album.cue")) << "REM REPLAYGAIN_ALBUM_GAIN -6.00 dB\n"
                                      "REM REPLAYGAIN_ALBUM_PEAK 0.25\n"
                                      "FILE \"album.wav\" WAVE\n"
                                      "  TRACK 01 AUDIO\n"
                                      "    INDEX 01 00:00:00\n"
                                      "  TRACK 02 AUDIO\n"
                                      "    REM REPLAYGAIN_TRACK_GAIN \"+2.00 dB\"\n"
                                      "    INDEX 01 00:02:00\n";
  const double off = LevelAt(Path("album.cue"), {GainChoice::Off, 0.0}, 2);
  EXPECT_NEAR(Db(LevelAt(Path("album.cue"), {}, 1) / off), -6.0, 0.05);
  EXPECT_NEAR(Db(LevelAt(Path("album.cue"), {}, 2) / off), -6.0, 0.05);
  EXPECT_NEAR(Db(LevelAt(Path("album.cue"), {GainChoice::Track, 0.0}, 1) / off), -6.0, 0.05);
  EXPECT_NEAR(Db(LevelAt(Path("album.cue"), {GainChoice::Track, 0.0}, 2) / off), 2.0, 0.05);
  // 20 dB of preamp (+14 dB in all) would take the album's peak of 0.25 past full scale:
  // held at it, 4 times (12 dB) louder.
  EXPECT_NEAR(Db(LevelAt(Path("album.cue"), {GainChoice::Album, 20.0}, 1) / off), Db(4.0), 0.05);
}

// Two albums mastered 8 dB apart, each tagged: the changer steps from one to the other at
// one loudness; with the gain off, 8 dB apart.
TEST_F(GainHeard, AShelfPlaysAtOneLoudness) {
  std::filesystem::create_directories(Path("shelf/1985"));
  std::filesystem::create_directories(Path("shelf/2015"));
  Ffmpeg(Tone(0.1) + "-metadata 'REPLAYGAIN_ALBUM_GAIN=+4.00 dB' -metadata 'REPLAYGAIN_TRACK_GAIN=+3.00 dB' '" +
         Path("shelf/1985/01.flac") + "'");
  Ffmpeg(Tone(0.1 * std::pow(10.0, 8.0 / 20)) +
         "-c:a wavpack -metadata 'REPLAYGAIN_ALBUM_GAIN=-4.00 dB' -metadata 'REPLAYGAIN_TRACK_GAIN=-5.00 dB' '" +
         Path("shelf/2015/01.wv") + "'");
  for (const GainChoice choice : {GainChoice::Album, GainChoice::Track, GainChoice::Off}) {
    host::DiscChanger changer({Path("shelf")}, false, {choice, 0.0});
    const double first = Level(changer, 1);
    ASSERT_TRUE(changer.LoadNext());
    const double second = Level(changer, 1);
    EXPECT_NEAR(Db(second / first), choice == GainChoice::Off ? 8.0 : 0.0, 0.1);
  }
}

}  // namespace
