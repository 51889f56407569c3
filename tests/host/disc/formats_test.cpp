// Music in the formats people have, made by ffmpeg as their tools make it: each lands on
// the CD timeline with its first real sample at 0 (an encoder's delay taken out), keeps
// its titles, and plays on past damage.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/disc/decoding/audio_file.h"
#include "host/disc/decoding/audio_input.h"
#include "host/disc/open_disc.h"
#include "platform/bytes.h"
#include "tests/support/test_dir.h"

namespace {

namespace fs = std::filesystem;

class Formats : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

  // Three seconds of silence with a 1 kHz burst at half scale from exactly 1.000 s to
  // 1.500 s, and another from 2.000 s: where a decoder puts them shows its timeline.
  void WriteBursts(const std::string& name) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> samples;
    for (int i = 0; i < 3 * 44100; ++i) {
      const bool on = (i >= 44100 && i < 66150) || i >= 88200;
      const float v = on ? 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000 * (i % 44100) / 44100.0)) : 0.0f;
      samples.push_back(v);
      samples.push_back(v);
    }
    sf_writef_float(f, samples.data(), 3 * 44100);
    sf_close(f);
  }

  // ffmpeg, as a test tool: `args` between its input and its output.
  void Encode(const std::string& from, const std::string& args, const std::string& to) {
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -i '" + Path(from) + "' " + args + " '" + Path(to) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The first sample (left) past a quarter of full scale at or after `from`, in samples
  // from the disc's program area; -1 for none within two seconds.
  static long Onset(const platform::DiscSource& disc, long from) {
    platform::Sector s{};
    for (long frame = from / 588; frame < from / 588 + 150; ++frame) {
      disc.ReadAudio(static_cast<std::uint32_t>(150 + frame), s);
      for (long i = 0; i < 588; ++i) {
        const long at = frame * 588 + i;
        if (at < from) continue;
        if (std::abs(static_cast<std::int16_t>(platform::Get16(s, static_cast<std::size_t>(i) * 4))) > 8192) return at;
      }
    }
    return -1;
  }

  testing_support::ScratchDir dir_;
};

TEST_F(Formats, EachLandsOnTheCdTimeline) {
  WriteBursts("bursts.wav");
  struct Case {
    const char* file;
    const char* args;
  };
  const Case cases[] = {
      {"aac.m4a", "-c:a aac -b:a 192k"},
      {"alac.m4a", "-c:a alac"},
      {"lame.mp3", "-c:a libmp3lame -b:a 192k"},
      {"wavpack.wv", "-c:a wavpack"},
      {"opus.opus", "-c:a libopus"},
      {"vorbis.ogg", "-c:a libvorbis"},
      {"flac48.flac", "-ar 48000 -c:a flac"},
      {"aiff.aiff", ""},
      {"mono.mp3", "-ac 1 -c:a libmp3lame"},
  };
  // The burst's sine passes a quarter of full scale (at half scale) 3.7 samples in.
  constexpr long kRise = 4;
  for (const Case& c : cases) {
    Encode("bursts.wav", c.args, c.file);
    const host::OpenedDisc opened = host::OpenDisc(Path(c.file));
    const platform::DiscSource& disc = *opened.disc;
    // Three seconds exactly: an encoder's padding at the end is no part of the track.
    EXPECT_EQ(disc.Toc().leadOut - 150, 225u) << c.file << ": three seconds";
    // Within 1 ms (44 samples), read in order and after a jump back.
    EXPECT_NEAR(Onset(disc, 0), 44100 + kRise, 44) << c.file;
    EXPECT_NEAR(Onset(disc, 70000), 88200 + kRise, 44) << c.file;
    EXPECT_NEAR(Onset(disc, 67000), 88200 + kRise, 44) << c.file << ", after a jump back by the time stamps";
    EXPECT_NEAR(Onset(disc, 10000), 44100 + kRise, 44) << c.file << ", read again from the start";
  }
}

TEST_F(Formats, TitlesFromEveryContainer) {
  WriteBursts("bursts.wav");
  const char* kTitled = "-metadata title=Song -metadata artist=Band -metadata album=Record -metadata track=3";
  for (const std::string file : {"info.wav", "id3.aiff", "aac.m4a", "wma.wma", "wavpack.wv", "lame.mp3"}) {
    std::string args = kTitled;
    if (file == "id3.aiff") args += " -write_id3v2 1";
    if (file == "aac.m4a") args += " -c:a aac";
    if (file == "wma.wma") args += " -c:a wmav2";
    Encode("bursts.wav", args, file);
    const host::OpenedDisc opened = host::OpenDisc(Path(file));
    ASSERT_EQ(opened.titles.tracks.size(), 1u) << file;
    EXPECT_EQ(opened.titles.tracks[0].title, "Song") << file;
    EXPECT_EQ(opened.titles.tracks[0].performer, "Band") << file;
    EXPECT_EQ(opened.titles.album, "Record") << file;
  }
}

// A damaged stretch in an MP3 is heard as little as possible: the decoder resyncs and
// the second burst still sounds (an MP3 holds no time stamps: what the damage took is
// not silence in its place), and the file's start still plays after a read past it.
TEST_F(Formats, AnMp3PlaysOnPastDamage) {
  WriteBursts("bursts.wav");
  Encode("bursts.wav", "-c:a libmp3lame -b:a 128k", "whole.mp3");
  std::ifstream in(Path("whole.mp3"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t i = bytes.size() / 2 - 2000; i < bytes.size() / 2; ++i) bytes[i] = static_cast<char>(i * 7);
  std::ofstream(Path("damaged.mp3"), std::ios::binary) << bytes;
  {
    testing::internal::CaptureStderr();
    const host::OpenedDisc opened = host::OpenDisc(Path("damaged.mp3"));
    EXPECT_NEAR(Onset(*opened.disc, 70000), 88200 + 4, 44100 / 5) << "after the damage";
    EXPECT_NEAR(Onset(*opened.disc, 0), 44100 + 4, 44) << "before it, read again";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the decoder's complaints stay off the terminal";
  }  // its read-ahead ends here, before the messages are turned on
  // With --verbose, the decoder says what it made of the damage.
  host::SayDecoderMessages(true);
  testing::internal::CaptureStderr();
  host::OpenDisc(Path("damaged.mp3"));
  const std::string said = testing::internal::GetCapturedStderr();
  host::SayDecoderMessages(false);
  EXPECT_NE(said.find("cdaudio: FFmpeg: "), std::string::npos) << said;
  // Each message a line of its own, its line end not turned into a mark.
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("cdaudio: FFmpeg: ", 0), 0u) << line;
    EXPECT_EQ(line.find("\xEF\xBF\xBD"), std::string::npos) << line;
  }
}

// Every frame is the same however it is reached: in order, scrambled, backwards (each
// read elsewhere seeks the decoder by the stream's time stamps, or from the start).
TEST_F(Formats, AFrameIsTheSameHoweverItIsReached) {
  WriteBursts("bursts.wav");
  struct Case {
    const char* file;
    const char* args;
  };
  const Case cases[] = {{"aac.m4a", "-c:a aac"},        {"lame.mp3", "-c:a libmp3lame"}, {"alac.m4a", "-c:a alac"},
                        {"wavpack.wv", "-c:a wavpack"}, {"opus.opus", "-c:a libopus"},   {"flac.flac", "-c:a flac"}};
  for (const Case& c : cases) {
    Encode("bursts.wav", c.args, c.file);
    const std::unique_ptr<host::AudioFile> inOrder = host::OpenSoundFile(Path(c.file), c.file);
    const std::unique_ptr<host::AudioFile> jumping = host::OpenSoundFile(Path(c.file), c.file);
    ASSERT_NE(inOrder, nullptr) << c.file;
    const std::uint32_t n = inOrder->frames();
    std::vector<platform::Sector> frames(n);
    for (std::uint32_t f = 0; f < n; ++f) inOrder->Read(f, frames[f]);
    std::vector<std::uint32_t> order;
    for (std::uint32_t k = 0; k < n; ++k) order.push_back(k * 97 % n);
    for (std::uint32_t k = n; k >= 13; k -= 13) order.push_back(k - 1);
    int worst = 0;
    for (const std::uint32_t f : order) {
      platform::Sector s{};
      jumping->Read(f, s);
      for (std::size_t i = 0; i < s.size(); i += 2) {
        worst = std::max(worst, std::abs(static_cast<std::int16_t>(platform::Get16(s, i)) -
                                         static_cast<std::int16_t>(platform::Get16(frames[f], i))));
      }
      if (worst > 2) {
        ADD_FAILURE() << c.file << ": frame " << f << " differs by " << worst;
        break;
      }
    }
  }
}

}  // namespace
