// Music as people keep it: single files, folders and playlists at any sample rate, with
// their titles. Fixtures are made here: every CD frame's worth of audio holds one level
// (a different one per frame), so a frame read back tells where on the timeline it lies.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/common/caption.h"
#include "host/common/errors.h"
#include "host/common/realtime.h"
#include "host/common/text.h"
#include "host/common/titles.h"
#include "host/common/toc_listing.h"
#include "host/disc/open_disc.h"
#include "host/disc/plan/music_discs.h"
#include "host/disc/read_ahead.h"
#include "platform/bytes.h"
#include "tests/support/disc_errors.h"
#include "tests/support/record.h"

namespace {

namespace fs = std::filesystem;

// The level of the file's `frame`-th seventy-fifth of a second: distinct for 200 frames.
int Level(std::uint32_t frame, int seed = 0) {
  return static_cast<int>((frame + static_cast<std::uint32_t>(seed)) % 200) * 300 - 30000;
}

class Music : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("music-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // `seconds` of level-coded audio: left the level, right its negation (mono: the level).
  void WriteLevels(const std::string& name, int rate, int format, int channels, double seconds, int seed = 0) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto n = static_cast<std::int64_t>(seconds * rate);
    std::vector<double> samples;
    for (std::int64_t i = 0; i < n; ++i) {
      const double level = Level(static_cast<std::uint32_t>(i * 75 / rate), seed) / 32768.0;
      samples.push_back(level);
      if (channels > 1) samples.push_back(-level);
      for (int c = 2; c < channels; ++c) samples.push_back(0.0);
    }
    sf_writef_double(f, samples.data(), n);
    sf_close(f);
  }
  void Tag(const std::string& name, const std::string& title, const std::string& artist, unsigned track,
           const std::string& album = "") {
    TagLib::FileRef ref(Path(name).c_str());
    ASSERT_FALSE(ref.isNull());
    ref.tag()->setTitle(TagLib::String(title, TagLib::String::UTF8));
    ref.tag()->setArtist(TagLib::String(artist, TagLib::String::UTF8));
    ref.tag()->setAlbum(TagLib::String(album, TagLib::String::UTF8));
    ref.tag()->setTrack(track);
    ASSERT_TRUE(ref.save());
  }
  void TagDisc(const std::string& name, unsigned disc) {
    TagLib::FileRef ref(Path(name).c_str());
    ASSERT_FALSE(ref.isNull());
    TagLib::PropertyMap properties = ref.file()->properties();
    properties.replace("DISCNUMBER", TagLib::StringList(TagLib::String(std::to_string(disc) + "/2")));
    ref.file()->setProperties(properties);
    ASSERT_TRUE(ref.save());
  }
  // The titles of a disc's tracks, in order.
  static std::vector<std::string> Titles(const host::OpenedDisc& opened) {
    std::vector<std::string> out;
    for (const host::TrackTitle& t : opened.titles.tracks) out.push_back(t.title);
    return out;
  }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  // The middle sample (left) of each of frames [from, to) of the disc.
  static std::vector<int> Middles(const platform::DiscSource& disc, std::uint32_t from, std::uint32_t to) {
    std::vector<int> out;
    for (std::uint32_t f = from; f < to; ++f) {
      platform::Sector s{};
      disc.ReadAudio(f, s);
      out.push_back(static_cast<std::int16_t>(platform::Get16(s, platform::kSamplesPerFrame / 2 * 4)));
    }
    return out;
  }

  fs::path dir_;
};

// Any rate, depth and channel count comes out on the CD's timeline: the middle of every
// frame holds the level the file held at that moment, whether read in order or jumping
// about (every read elsewhere restarts the resampler).
TEST_F(Music, EveryRateAndDepthLandsOnTheCdTimeline) {
  struct Case {
    const char* name;
    int rate;
    int format;
    int channels;
  };
  const Case cases[] = {
      {"a48k24.wav", 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
      {"a96k.flac", 96000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2},
      {"a22k-mono.wav", 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
      {"a44k-float.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
      {"a44k24.flac", 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2},
  };
  constexpr std::uint32_t kFrames = 600;  // eight seconds
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLevels(c.name, c.rate, c.format, c.channels, kFrames / 75.0);
    const host::OpenedDisc opened = host::OpenDisc(Path(c.name));
    const platform::DiscToc& toc = opened.disc->Toc();
    ASSERT_EQ(toc.lastTrack, 1);
    EXPECT_EQ(toc.tracks[0].start, 150u);
    EXPECT_EQ(toc.leadOut, 150u + kFrames);  // the length to the frame, whatever the rate
    // In order, then in a scrambled order (each frame once), then backwards.
    std::vector<std::uint32_t> order;
    for (std::uint32_t k = 0; k < kFrames; ++k) order.push_back(k);
    for (std::uint32_t k = 0; k < kFrames; ++k) order.push_back(k * 7 % kFrames);
    for (std::uint32_t k = 0; k < 40; ++k) order.push_back(kFrames - 1 - k * 13);
    int worst = 0;
    std::uint32_t worstFrame = 0;
    for (const std::uint32_t k : order) {
      const int mid = Middles(*opened.disc, 150 + k, 151 + k).front();
      const int error = std::abs(mid - Level(k));  // mono is doubled: the same level on each side
      if (error > worst) worst = error, worstFrame = k;
    }
    EXPECT_LE(worst, 3) << "worst at frame " << worstFrame;
  }
}

// Played and recorded: what the file holds at a moment is heard when the drive says the
// play has reached it. Ten seconds of a 48 kHz 24-bit file: the recording holds every
// frame from the file's first, each at its own time.
TEST_F(Music, APlayedFileIsHeardOnTheCdTimeline) {
  WriteLevels("hi.wav", 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 10.0);
  const auto disc = host::OpenDisc(Path("hi.wav")).disc;
  const std::vector<short> samples = testing_support::RecordSamples(*disc, "key p\nwait 8\nkey s\n", Path("out.wav"));
  ASSERT_EQ(samples.size() % (platform::kSamplesPerFrame * 2), 0u);
  const std::size_t frames = samples.size() / (platform::kSamplesPerFrame * 2);
  EXPECT_GE(frames, 590u);  // eight seconds, give or take the passes of the program's loop
  std::size_t wrong = 0;
  for (std::size_t k = 0; k < frames; ++k) {
    const int mid = samples[(k * platform::kSamplesPerFrame + platform::kSamplesPerFrame / 2) * 2];
    if (std::abs(mid - Level(static_cast<std::uint32_t>(k))) > 3) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
}

// A 1 kHz sine at 48 kHz converted and compared with the ideal sine at 44.1 kHz. At half
// scale, 16 bits with triangular dither cannot do better than 87.3 dB (a quarter of a
// step squared of noise): the resampler must add next to nothing to that.
TEST_F(Music, SinesAreConvertedCleanly) {
  for (const double hz : {1000.0, 15000.0}) {  // the second shows a cheap interpolator up
    const int rate = 48000;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    const std::string name = "sine" + std::to_string(static_cast<int>(hz)) + ".wav";
    SNDFILE* f = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const double amplitude = 0.5;
    std::vector<double> s;
    for (int i = 0; i < rate * 2; ++i) {
      const double v = amplitude * std::sin(2 * M_PI * hz * i / rate);
      s.push_back(v);
      s.push_back(v);
    }
    sf_writef_double(f, s.data(), rate * 2);
    sf_close(f);
    const auto disc = host::OpenDisc(Path(name)).disc;
    double signal = 0, noise = 0;
    for (std::uint32_t frame = 160; frame < 150 + 140; ++frame) {  // away from the ends
      platform::Sector sec{};
      disc->ReadAudio(frame, sec);
      for (std::uint32_t i = 0; i < platform::kSamplesPerFrame; ++i) {
        const double t = ((frame - 150) * platform::kSamplesPerFrame + i) / 44100.0;
        const double ideal = amplitude * 32768.0 * std::sin(2 * M_PI * hz * t);
        const double got = static_cast<std::int16_t>(platform::Get16(sec, i * 4));
        signal += ideal * ideal;
        noise += (got - ideal) * (got - ideal);
      }
    }
    const double snr = 10 * std::log10(signal / noise);
    std::cout << hz << " Hz sine, 48 kHz to 44.1 kHz: signal-to-noise " << snr << " dB\n";
    EXPECT_GT(snr, 85.0) << hz << " Hz";
  }
}

// A folder plays in the order of its track tags, names only breaking ties; pictures,
// logs, playlists and hidden files are not tracks.
TEST_F(Music, AFolderPlaysInTagOrder) {
  fs::create_directories(dir_ / "album");
  WriteLevels("album/zeta.flac", 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 1.0, 0);
  WriteLevels("album/10 mid.ogg", 48000, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 1.0, 50);
  WriteLevels("album/alpha.wav", 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 1.0, 100);
  Tag("album/zeta.flac", "First", "Band", 1, "Record");
  Tag("album/10 mid.ogg", "Second", "Band", 2, "Record");
  Tag("album/alpha.wav", "Third", "Guest", 3, "Record");
  WriteLevels("album/.hidden.flac", 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 1.0);
  WriteText("album/cover.jpg", "\xFF\xD8\xFF\xE0 not audio");
  WriteText("album/rip.log", "Exact Audio Copy\n");
  WriteText("album/album.m3u", "zeta.flac\n");
  const host::OpenedDisc opened = host::OpenDisc(Path("album"));
  const platform::DiscToc& toc = opened.disc->Toc();
  ASSERT_EQ(toc.lastTrack, 3);
  for (int t = 1; t <= 3; ++t) EXPECT_EQ(toc.Track(t)->start, 150u + 75u * static_cast<unsigned>(t - 1)) << t;
  const int seeds[] = {0, 50, 100};
  for (int t = 0; t < 3; ++t) {
    const int mid =
        Middles(*opened.disc, 150 + 75 * static_cast<unsigned>(t) + 20, 151 + 75 * static_cast<unsigned>(t) + 20)
            .front();
    EXPECT_NEAR(mid, Level(20, seeds[t]), t == 1 ? 400 : 3) << "track " << t + 1;  // Vorbis is lossy
  }
  EXPECT_EQ(opened.titles.album, "Record");
  ASSERT_EQ(opened.titles.tracks.size(), 3u);
  EXPECT_EQ(opened.titles.tracks[0].title, "First");
  EXPECT_EQ(opened.titles.tracks[1].title, "Second");
  EXPECT_EQ(opened.titles.tracks[2].performer, "Guest");
  EXPECT_EQ(host::Caption(opened.titles, 3), "CD Tunevox - 3. Third - Guest");
}

// Without tags, names in natural order: 2 before 10, case aside; the name is the title.
TEST_F(Music, UntaggedFilesPlayInNaturalNameOrder) {
  fs::create_directories(dir_ / "f");
  for (const char* name : {"10.wav", "2.wav", "B.wav", "a.wav", "1.wav"}) {
    WriteLevels(std::string("f/") + name, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.1);
  }
  const host::OpenedDisc opened = host::OpenDisc(Path("f"));
  std::vector<std::string> titles;
  for (const auto& t : opened.titles.tracks) titles.push_back(t.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"1", "2", "10", "a", "B"}));
}

// A folder with exactly one CUE sheet plays that sheet.
TEST_F(Music, AFolderWithOneSheetPlaysTheSheet) {
  fs::create_directories(dir_ / "rip");
  WriteLevels("rip/whole.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 4.0);
  WriteText("rip/rip.cue",
            "PERFORMER \"Band\"\nTITLE \"Live\"\nFILE \"whole.wav\" WAVE\n"
            "  TRACK 01 AUDIO\n    TITLE \"Intro\"\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    TITLE \"Song\"\n    PERFORMER \"Band & Friend\"\n    INDEX 01 00:01:00\n");
  const host::OpenedDisc opened = host::OpenDisc(Path("rip"));
  EXPECT_EQ(opened.disc->Toc().lastTrack, 2);
  EXPECT_EQ(host::Caption(opened.titles, 0), "CD Tunevox - Live - Band");
  EXPECT_EQ(host::Caption(opened.titles, 1), "CD Tunevox - 1. Intro - Band");
  EXPECT_EQ(host::Caption(opened.titles, 2), "CD Tunevox - 2. Song - Band & Friend");
}

// A playlist: relative and absolute entries, comments, #EXTINF titles for untagged files.
TEST_F(Music, APlaylistPlaysItsEntries) {
  fs::create_directories(dir_ / "music/sub");
  WriteLevels("music/sub/one.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.2, 0);
  WriteLevels("two.wav", 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 0.2, 70);
  WriteText("music/list.m3u8",
            "#EXTM3U\n# a comment\n\n#EXTINF:1,Someone - The One\nsub/one.wav\r\n" + Path("two.wav") + "\n");
  const host::OpenedDisc opened = host::OpenDisc(Path("music/list.m3u8"));
  const platform::DiscToc& toc = opened.disc->Toc();
  ASSERT_EQ(toc.lastTrack, 2);
  EXPECT_EQ(toc.Track(2)->start, 150u + 15u);
  EXPECT_EQ(toc.leadOut, 150u + 30u);
  EXPECT_NEAR(Middles(*opened.disc, 165 + 5, 166 + 5).front(), Level(5, 70), 3);  // resampled and dithered
  EXPECT_EQ(host::Caption(opened.titles, 1), "CD Tunevox - 1. The One - Someone");
  EXPECT_EQ(host::Caption(opened.titles, 2), "CD Tunevox - 2. two");
}

// A disc holds 99 tracks and 79:59:74: what does not fit is left out, and said so.
TEST_F(Music, WhatDoesNotFitOnADiscIsLeftOut) {
  fs::create_directories(dir_ / "many");
  for (int i = 1; i <= 101; ++i) {
    WriteLevels("many/" + std::to_string(i) + ".wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1.0 / 75);
  }
  ::testing::internal::CaptureStderr();
  const host::OpenedDisc many = host::OpenDisc(Path("many"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "cdaudio: " + Path("many") + ": 2 tracks left out: a disc holds at most 99 tracks and 79:59:74\n");
  EXPECT_EQ(many.disc->Toc().lastTrack, 99);
  EXPECT_EQ(many.titles.tracks.back().title, "99");
  // 41 minutes twice, at a low rate to keep the files small: the second does not fit.
  fs::create_directories(dir_ / "long");
  WriteLevels("long/1.wav", 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 41 * 60);
  WriteLevels("long/2.wav", 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 41 * 60);
  ::testing::internal::CaptureStderr();
  const host::OpenedDisc longer = host::OpenDisc(Path("long"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("1 track left out"), std::string::npos);
  EXPECT_EQ(longer.disc->Toc().lastTrack, 1);
  EXPECT_EQ(longer.disc->Toc().leadOut, 150u + 41u * 4500u);
}

// Each bad input is one line naming the file (and the playlist's line).
TEST_F(Music, BadInputsGiveOneClearError) {
  fs::create_directories(dir_ / "empty");
  WriteText("empty/notes.txt", "nothing to hear\n");
  fs::create_directories(dir_ / "broken");
  WriteText("broken/1.flac", "fLaC but not really");
  WriteLevels("silent.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.0);
  WriteText("gone.m3u", "# first line\nnowhere.flac\n");
  WriteText("bad.mp3", "ID3 but nothing after");
  WriteText("web.m3u", "http://example.com/stream.mp3\n");
  // When nothing plays, the one error names the entry and says why, in a listener's words.
  const testing_support::DiscErrorCase cases[] = {
      {Path("empty"), "empty: holds no audio the player can play"},
      {Path("broken"), "broken/1.flac: not an audio file the player can decode"},
      {Path("silent.wav"), Path("silent.wav") + ": holds no audio"},  // named once
      {Path("gone.m3u"), "gone.m3u:2: " + Path("nowhere.flac") + ": No such file or directory"},
      {Path("bad.mp3"), "bad.mp3: is not an audio file the player can decode"},
      {Path("web.m3u"), "web.m3u:1: http://example.com/stream.mp3: an address on a network, not a local file"},
  };
  testing::internal::CaptureStderr();
  testing_support::ExpectDiscErrors(cases);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "") << "nothing more than the error";
  for (const auto& c : cases) {
    try {
      host::OpenDisc(c.path);
    } catch (const host::DiscError& e) {
      EXPECT_EQ(std::string(e.what()).find("libsndfile"), std::string::npos) << "no library is named";
    }
  }
}

// The kind is told by content: a playlist, a sheet and an audio file under odd names.
TEST_F(Music, TheContentTellsTheKind) {
  WriteLevels("tone.dat", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.2);
  WriteText("list.txt", "#EXTM3U\ntone.dat\ntone.dat\n");
  WriteText("sheet.txt",
            "REM a sheet\nFILE \"tone.dat\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:00:05\n"
            "  TRACK 03 AUDIO\n    INDEX 01 00:00:10\n");
  EXPECT_EQ(host::OpenDisc(Path("tone.dat")).disc->Toc().lastTrack, 1);
  EXPECT_EQ(host::OpenDisc(Path("list.txt")).disc->Toc().lastTrack, 2);
  EXPECT_EQ(host::OpenDisc(Path("sheet.txt")).disc->Toc().lastTrack, 3);
}

TEST_F(Music, ALatin1SheetsTitlesAreConverted) {
  WriteLevels("a.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.2);
  WriteText("a.cue",
            "TITLE \"Caf\xE9\"\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Gar\xE7on\"\n"
            "    PERFORMER M\xFCller\n    INDEX 01 00:00:00\n");
  const host::OpenedDisc opened = host::OpenDisc(Path("a.cue"));
  EXPECT_EQ(opened.titles.album, "Caf\xC3\xA9");
  EXPECT_EQ(host::Caption(opened.titles, 1), "CD Tunevox - 1. Gar\xC3\xA7on - M\xC3\xBCller");
}

// A tag holding an escape sequence is shown inert.
TEST_F(Music, AnEvilTagIsShownInert) {
  WriteLevels("evil.flac", 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 0.2);
  Tag("evil.flac", "Song\x1b]2;evil\x07", "\x1b[31mRed", 1);
  const host::OpenedDisc opened = host::OpenDisc(Path("evil.flac"));
  const std::string caption = host::Caption(opened.titles, 1);
  EXPECT_EQ(caption, "CD Tunevox - 1. Song\xEF\xBF\xBD]2;evil\xEF\xBF\xBD - \xEF\xBF\xBD[31mRed");
  EXPECT_EQ(caption.find('\x1b'), std::string::npos);
}

// Folders take what they can: what does not play is passed over, one line each, and no
// entry can hold the player up (a pipe, a link to a device) or fail the rest (a link to
// nowhere, wherever the folder's listing puts it).
TEST_F(Music, AFolderPlaysWhatItCanAndNothingHangs) {
  fs::create_directories(dir_ / "album");
  WriteLevels("album/1 good.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.5);
  WriteText("album/2 broken.flac", "fLaC but not really");
  WriteText("album/3 empty.flac", "");
  ASSERT_EQ(mkfifo(Path("album/4 pipe.wav").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", Path("album/5 zero.mp3"));
  fs::create_symlink(Path("album/nowhere.wav"), Path("album/6 dangling.wav"));
  fs::create_symlink(Path("album/7 loop.wav"), Path("album/7 loop.wav"));
  WriteLevels("album/8 also good.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.5);
  testing::internal::CaptureStderr();
  const auto started = std::chrono::steady_clock::now();
  const host::OpenedDisc opened = host::OpenDisc(Path("album"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "nothing waited on";
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Titles(opened), (std::vector<std::string>{"1 good", "8 also good"}));
  EXPECT_NE(said.find("2 broken.flac: not an audio file the player can decode (skipped)"), std::string::npos) << said;
  EXPECT_NE(said.find("3 empty.flac: is empty (skipped)"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << "pipes, devices and broken links are not music";
}

// Playlists take what they can too, in any of their kinds and line ends; a playlist
// that names itself, or two that name each other, are each read once.
TEST_F(Music, APlaylistPlaysWhatItCan) {
  WriteLevels("a.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.5);
  WriteLevels("b.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.5);
  fs::create_directories(dir_ / "more");
  WriteLevels("more/c.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.5);
  ASSERT_EQ(mkfifo(Path("pipe.wav").c_str(), 0600), 0);
  WriteText("other.m3u", "b.wav\nlist.m3u\n");
  // (A NUL in the middle: the text's length is the array's.)
  const char kList[] =
      "#EXTM3U\r#EXTINF:1,Band - First\ra.wav\rmissing.wav\rhttp://example.com/x.mp3\rfile://\rpipe.wav\r"
      "half\0.wav\rlist.m3u\rother.m3u\rmore\r";
  WriteText("list.m3u", std::string(kList, sizeof kList - 1));
  testing::internal::CaptureStderr();
  const host::OpenedDisc opened = host::OpenDisc(Path("list.m3u"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Titles(opened), (std::vector<std::string>{"First", "b", "c"}));
  for (const std::string& line : {"list.m3u:4: " + Path("missing.wav") + ": No such file or directory (skipped)",
                                  std::string("list.m3u:5: http://example.com/x.mp3: an address on a network"),
                                  std::string("list.m3u:8: the entry holds a NUL byte (skipped)"),
                                  std::string("list.m3u:9: " + Path("list.m3u") + ": a playlist read already"),
                                  std::string("other.m3u:2: " + Path("list.m3u") + ": a playlist read already")}) {
    EXPECT_NE(said.find(line), std::string::npos) << line << " in:\n" << said;
  }
}

// However a playlist is made, what it costs is bounded: a folder named thousands of times
// is read once and its files counted against the cap on entries, and an XSPF's tracks
// after megabytes of padding are found without counting its lines again for each.
TEST_F(Music, APlaylistsWorkIsBounded) {
  fs::create_directories(dir_ / "many");
  for (int i = 0; i < 300; ++i) {
    WriteLevels("many/" + std::to_string(i) + ".wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.02);
  }
  std::string lines = "#EXTM3U\n";
  for (int i = 0; i < 4096; ++i) lines += "many\n";
  WriteText("folders.m3u", lines);
  testing::internal::CaptureStderr();
  auto started = std::chrono::steady_clock::now();
  const host::OpenedDisc folders = host::OpenDisc(Path("folders.m3u"));
  const auto took = std::chrono::steady_clock::now() - started;
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(folders.titles.tracks.size(), 99u);
  EXPECT_LT(took, std::chrono::seconds(10)) << "1.2 million files' tags read";
  EXPECT_NE(said.find("entries past the first 4096 (or past 8 MB of playlists) are not read"), std::string::npos)
      << said;
  EXPECT_NE(said.find(": 3997 tracks left out"), std::string::npos) << "a folder's files count as entries: " << said;

  WriteLevels("a.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.02);
  std::string xspf = "<?xml version=\"1.0\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n<!--";
  xspf += std::string(7'500'000 - 5000, ' ') + std::string(5000, '\n');        // ends on line 5003
  xspf += "-->\n<trackList>\n<track><location>gone.wav</location></track>\n";  // line 5005
  for (int i = 0; i < 4096; ++i) xspf += "<track>\n<location>a.wav</location></track>\n";
  xspf += "<track>\n\n<location>x.wav</location></track>\n</trackList></playlist>\n";
  WriteText("padded.xspf", xspf);
  testing::internal::CaptureStderr();
  started = std::chrono::steady_clock::now();
  const host::OpenedDisc padded = host::OpenDisc(Path("padded.xspf"));
  const auto read = std::chrono::steady_clock::now() - started;
  said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(padded.titles.tracks.size(), 99u);
  EXPECT_LT(read, std::chrono::seconds(4)) << "the lines counted from the start for each track";
  EXPECT_NE(said.find("padded.xspf:5005: " + Path("gone.wav") + ": No such file"), std::string::npos) << said;
}

TEST_F(Music, PlsAndXspfPlaylists) {
  WriteLevels("a b.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.5);
  WriteLevels("c.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.5);
  WriteText("list.pls", "[playlist]\nFile2=c.wav\nTitle2=Second\nFile1=a b.wav\nTitle1=First\nNumberOfEntries=2\n");
  EXPECT_EQ(Titles(host::OpenDisc(Path("list.pls"))), (std::vector<std::string>{"First", "Second"}));
  WriteText("list.xspf",
            "<?xml version=\"1.0\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>\n"
            "<track><location>file://" +
                dir_.string() +
                "/a%20b.wav</location><title>Fish &amp; Chips</title>"
                "<creator>Caf&#xE9;</creator></track>\n<track><location>c.wav</location></track>\n"
                "</trackList></playlist>\n");
  const host::OpenedDisc xspf = host::OpenDisc(Path("list.xspf"));
  EXPECT_EQ(Titles(xspf), (std::vector<std::string>{"Fish & Chips", "c"}));
  EXPECT_EQ(xspf.titles.tracks[0].performer, "Caf\xC3\xA9");
}

// A sheet or playlist written on Windows keeps its curly quotes, dashes, ellipses and
// euro signs; the files it names are found by its own bytes.
TEST_F(Music, WindowsCharsetsAreDetected) {
  WriteLevels("a.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.5);
  WriteText("sheet.cue",
            "TITLE \"The \x93"
            "Best\x94 of 2024 \x96 Live\"\nPERFORMER \"Caf\xE9 Society\"\nFILE \"a.wav\" WAVE\n"
            "  TRACK 01 AUDIO\n    TITLE \"It\x92s Only \x80"
            " 5\x85\"\n    INDEX 01 00:00:00\n");
  const host::OpenedDisc sheet = host::OpenDisc(Path("sheet.cue"));
  EXPECT_EQ(sheet.titles.album,
            "The \xE2\x80\x9C"
            "Best\xE2\x80\x9D of 2024 \xE2\x80\x93 Live");
  EXPECT_EQ(sheet.titles.performer, "Caf\xC3\xA9 Society");
  EXPECT_EQ(sheet.titles.tracks[0].title, "It\xE2\x80\x99s Only \xE2\x82\xAC 5\xE2\x80\xA6");
  WriteLevels("caf\xE9.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.5);
  WriteText("list.m3u", "#EXTINF:1,Caf\xE9 Society - Se\xF1or \x96 Live\ncaf\xE9.wav\n");
  const host::OpenedDisc list = host::OpenDisc(Path("list.m3u"));
  ASSERT_EQ(list.titles.tracks.size(), 1u);
  EXPECT_EQ(list.titles.tracks[0].title, "Se\xC3\xB1or \xE2\x80\x93 Live");
  EXPECT_EQ(list.titles.tracks[0].performer, "Caf\xC3\xA9 Society");
  // Another script is taken as detected.
  WriteText("russian.cue",
            "TITLE \"\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0 \xE8 \xE2\xF1\xE5\xEC \xEF\xF0\xE8\xE2\xE5\xF2\"\n"
            "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  EXPECT_EQ(host::OpenDisc(Path("russian.cue")).titles.album,
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 \xD0\xB8 "
            "\xD0\xB2\xD1\x81\xD0\xB5\xD0\xBC \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

// Two discs in one folder whose track numbers start again play disc by disc.
TEST_F(Music, DiscNumbersOrderAFolder) {
  for (const auto& [name, disc, track] : std::vector<std::tuple<std::string, unsigned, unsigned>>{
           {"a.flac", 2, 1}, {"b.flac", 1, 2}, {"c.flac", 1, 1}, {"d.flac", 2, 2}}) {
    WriteLevels(name, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 0.5);
    Tag(name, name.substr(0, 1), "Band", track);
    TagDisc(name, disc);
  }
  EXPECT_EQ(Titles(host::OpenDisc(dir_.string())), (std::vector<std::string>{"c", "b", "a", "d"}));
  // As a changer takes them: a disc per disc number.
  EXPECT_EQ(host::DiscNumbersOf(dir_.string()), (std::vector<unsigned>{1, 2}));
  EXPECT_EQ(Titles(host::OpenFolder(dir_.string(), false, 2)), (std::vector<std::string>{"a", "d"}));
}

// A sheet naming Album.wav beside the Album.flac a re-encode left plays the FLAC; a
// folder whose leftover sheet names only missing files plays its track files.
TEST_F(Music, SheetsFindTheirFilesAsTheyAreNow) {
  fs::create_directories(dir_ / "reencoded");
  WriteLevels("reencoded/Album.flac", 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 2.0);
  WriteText("reencoded/Album.cue",
            "FILE \"Album.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n");
  EXPECT_EQ(host::OpenDisc(Path("reencoded/Album.cue")).disc->Toc().lastTrack, 2);
  fs::create_directories(dir_ / "rip");
  WriteText("rip/image.cue", "FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  WriteLevels("rip/01 one.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.5);
  WriteLevels("rip/02 two.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.5);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Titles(host::OpenDisc(Path("rip"))), (std::vector<std::string>{"01 one", "02 two"}));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the folder's audio files play instead"), std::string::npos) << said;
}

// A pipe or a device as the disc, or as a sheet's FILE, is refused at once.
TEST_F(Music, PipesAreRefusedAtOnce) {
  ASSERT_EQ(mkfifo(Path("pipe.flac").c_str(), 0600), 0);
  WriteText("pipe.cue", "FILE \"pipe.flac\" FLAC\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  const testing_support::DiscErrorCase cases[] = {
      {Path("pipe.flac"), "pipe.flac: is not a regular file"},
      {Path("pipe.cue"), "pipe.flac is not a regular file"},
  };
  testing_support::ExpectDiscErrors(cases);
}

// A 5.1 file (FLAC names no layout: the standard one by its channel count) is mixed by
// the standard downmix: each front to its side, the centre to both and each surround to
// its side at -3 dB, the LFE left out, scaled so that nothing can clip.
TEST_F(Music, SurroundIsMixedByItsLayout) {
  const std::array<double, 6> level = {0.10, 0.20, 0.30, 0.40, 0.05, 0.15};  // L R C LFE BL BR
  for (const int format : {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24}) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 6;
    info.format = format;
    SNDFILE* f = sf_open(Path("surround").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<double> samples;
    for (int i = 0; i < 44100; ++i) samples.insert(samples.end(), level.begin(), level.end());
    sf_writef_double(f, samples.data(), 44100);
    sf_close(f);
    const host::OpenedDisc opened = host::OpenDisc(Path("surround"));
    platform::Sector sector{};
    ASSERT_TRUE(opened.disc->ReadAudio(150 + 30, sector));
    const double h = std::sqrt(0.5), sum = 1 + h + h;
    const double left = (level[0] + h * level[2] + h * level[4]) / sum;
    const double right = (level[1] + h * level[2] + h * level[5]) / sum;
    EXPECT_NEAR(static_cast<std::int16_t>(platform::Get16(sector, 400)) / 32768.0, left, 1e-4) << format;
    EXPECT_NEAR(static_cast<std::int16_t>(platform::Get16(sector, 402)) / 32768.0, right, 1e-4) << format;
    std::filesystem::remove(Path("surround"));
  }
}

// A track is never longer than the audio its file holds, whatever its header says.
TEST_F(Music, LengthsTheDataDoesNotHoldAreCorrected) {
  WriteLevels("long.ogg", 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 30.0);
  WriteLevels("long.flac", 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 8.0);
  const auto cut = [&](const std::string& from, const std::string& to, double part) {
    std::ifstream in(Path(from), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteText(to, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * part)));
  };
  cut("long.ogg", "cut.ogg", 0.5);    // states an endless length
  cut("long.flac", "cut.flac", 0.5);  // states 8 s
  // What the decoder gives, read straight through, is what the file holds.
  const auto held = [&](const std::string& name) {
    SF_INFO info{};
    SNDFILE* f = sf_open(Path(name).c_str(), SFM_READ, &info);
    std::vector<float> block(2 * 4096);
    std::uint64_t frames = 0;
    for (sf_count_t got = 1; got > 0; frames += static_cast<std::uint64_t>(std::max<sf_count_t>(got, 0))) {
      got = sf_readf_float(f, block.data(), 4096);
    }
    sf_close(f);
    return (frames * 75 + 44099) / 44100;  // in CD frames, a last part counted
  };
  for (const std::string name : {"cut.ogg", "cut.flac"}) {
    const host::OpenedDisc opened = host::OpenDisc(Path(name));
    const std::uint32_t length = opened.disc->Toc().leadOut - 150;
    EXPECT_NEAR(length, held(name), 1) << name;
    EXPECT_LT(length, 75u * 20) << name << ": about half of what its header says";
    platform::Sector s{};
    EXPECT_FALSE(opened.disc->ReadAudio(150 + length + 10, s)) << "past the end: nothing";
    const int mid = Middles(*opened.disc, 150 + 40, 151 + 40).front();
    EXPECT_NEAR(mid, Level(40), name == "cut.ogg" ? 400 : 3) << name << ": still heard after a read past the end";
  }
  // A FLAC header stating 2^36 - 1 samples at 1 Hz: refused, not a table of garbage.
  std::ifstream in(Path("long.flac"), std::ios::binary);
  std::string flac((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | static_cast<unsigned char>(flac[18 + static_cast<std::size_t>(i)]);
  v = (std::uint64_t{1} << 44) | (v & (std::uint64_t{0xFF} << 36)) | ((std::uint64_t{1} << 36) - 1);
  for (int i = 7; i >= 0; --i, v >>= 8) flac[18 + static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
  WriteText("liar.flac", flac);
  const testing_support::DiscErrorCase cases[] = {{Path("liar.flac"), "sampled at 1 Hz"}};
  testing_support::ExpectDiscErrors(cases);
}

// A seek that fails in a damaged stretch may leave a decoder failed for every later
// seek: the file is opened afresh, so the rest still plays.
TEST_F(Music, DamageNeverSilencesTheRest) {
  WriteLevels("album.flac", 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 8.0);
  std::ifstream in(Path("album.flac"), std::ios::binary);
  std::string flac((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t i = flac.size() / 2; i < flac.size() / 2 + 4000; ++i) flac[i] = 0x55;
  WriteText("damaged.flac", flac);
  const host::OpenedDisc opened = host::OpenDisc(Path("damaged.flac"));
  for (const std::uint32_t frame : {330u, 300u, 450u}) {
    platform::Sector s{};
    opened.disc->ReadAudio(150 + frame, s);  // in and around the damage: may be silent
  }
  EXPECT_NEAR(Middles(*opened.disc, 150 + 40, 151 + 40).front(), Level(40), 3) << "before the damage";
  EXPECT_NEAR(Middles(*opened.disc, 150 + 560, 151 + 560).front(), Level(560), 3) << "after it";
}

}  // namespace
