// What a listener hears, recorded by the player itself (headless, --audio), against
// FFmpeg's own decode of each file: every sample heard is the decode's, through every
// kind of jump a person makes (N, L, F, R, E and D to the changer's next disc), each jump
// landing on a whole CD frame, and no sample doubled, dropped or moved in between.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/test_dir.h"

namespace {

constexpr std::size_t kFrame = 588;  // stereo samples a CD frame

class Heard : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  std::vector<std::int16_t> Samples(const std::string& path, std::size_t skip) const {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> out((bytes.size() - std::min(skip, bytes.size())) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto lo = static_cast<unsigned char>(bytes[skip + i * 2]);
      const auto hi = static_cast<unsigned char>(bytes[skip + i * 2 + 1]);
      out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
    }
    return out;
  }
  // A folder of tracks, each 20 s of pink noise of its own, encoded as `codecs` say, and
  // the disc it makes as FFmpeg decodes it: the tracks one after another, each padded
  // to whole frames, as the player lays a folder out.
  std::vector<std::int16_t> Album(const std::string& name, const std::vector<std::string>& codecs, int seed) {
    std::filesystem::create_directories(Path(name));
    std::vector<std::int16_t> disc;
    for (std::size_t t = 0; t < codecs.size(); ++t) {
      const std::string file = Path(name + "/0" + std::to_string(t + 1) + codecs[t].substr(0, codecs[t].find(' ')));
      // CD audio first, so that a lossless file holds 16 bits as a rip does.
      Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i anoisesrc=c=pink:a=0.3:d=20:r=44100:s=" +
          std::to_string(seed + static_cast<int>(t)) + " -af 'pan=stereo|c0=c0|c1=-0.6*c0' -c:a pcm_s16le '" +
          Path("source.wav") + "'");
      Run("ffmpeg -nostdin -loglevel error -y -i '" + Path("source.wav") + "' " +
          codecs[t].substr(codecs[t].find(' ') + 1) + " '" + file + "'");
      Run("ffmpeg -nostdin -loglevel error -y -i '" + file + "' -f s16le '" + Path("decoded.raw") + "'");
      std::vector<std::int16_t> track = Samples(Path("decoded.raw"), 0);
      track.resize((track.size() / 2 + kFrame - 1) / kFrame * kFrame * 2, 0);
      disc.insert(disc.end(), track.begin(), track.end());
    }
    return disc;
  }

  testing_support::ScratchDir dir_;
};

TEST_F(Heard, EverySampleThroughEveryKindOfJumpIsTheDecodersOwn) {
  // Two discs for the changer: FLAC, MP3 and Vorbis; AAC and WavPack.
  std::vector<std::int16_t> reference =
      Album("A", {".flac -c:a flac", ".mp3 -c:a libmp3lame", ".ogg -c:a libvorbis"}, 1);
  const std::size_t secondDisc = reference.size() / 2;
  const std::vector<std::int16_t> b = Album("B", {".m4a -c:a aac", ".wv -c:a wavpack"}, 7);
  reference.insert(reference.end(), b.begin(), b.end());
  // Each stereo sample of the references by the eight that start at it (pink noise: no
  // two alike), for finding where the play went after a jump.
  const auto key = [](const std::int16_t* s) {
    std::uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < 16; ++i) h = (h ^ static_cast<std::uint16_t>(s[i])) * 1099511628211ull;
    return h;
  };
  std::unordered_map<std::uint64_t, std::size_t> at;
  for (std::size_t i = 0; i + 8 <= reference.size() / 2; ++i) at.emplace(key(&reference[i * 2]), i);

  // P; N; F (16 s on); R (16 s back); L (the track before); E, D (the changer's next
  // disc); P.
  std::ofstream(Path("script")) << "key p\nwait 2\nkey n\nwait 2\nkey f\nwait 1\nkey r\nwait 1\nkey l\nwait 2\n"
                                   "key e\nwait 1\nkey d\nwait 1\nkey p\nwait 3\nkey s\nkey q\n";
  Run(std::string(CDAUDIO_PROGRAM) + " --display headless --script '" + Path("script") + "' --audio '" +
      Path("heard.wav") + "' '" + Path("A") + "' '" + Path("B") + "' 2>'" + Path("err") + "'");
  const std::vector<std::int16_t> heard = Samples(Path("heard.wav"), 44);
  ASSERT_GT(heard.size() / 2, 44100u * 10) << "ten seconds were played";

  // Walk what was heard along the references: a sample that does not follow the one
  // before is a jump, which must land on a whole frame, on a sample of the decode.
  std::size_t place = reference.size() / 2;  // in the references, of the sample heard next
  std::vector<std::size_t> landed;
  std::size_t strays = 0;
  for (std::size_t i = 0; i < heard.size() / 2; ++i) {
    const bool follows = place < reference.size() / 2 && heard[i * 2] == reference[place * 2] &&
                         heard[i * 2 + 1] == reference[place * 2 + 1];
    if (!follows) {
      const auto found = i + 8 <= heard.size() / 2 ? at.find(key(&heard[i * 2])) : at.end();
      if (found == at.end()) {
        ++strays;
        ++place;
        continue;
      }
      place = found->second;
      landed.push_back(place);
      EXPECT_EQ(i % kFrame, 0u) << "a jump heard at sample " << i << ", within a frame";
    }
    ++place;
  }
  EXPECT_EQ(strays, 0u) << "samples heard that the decoder never gave";
  // Where each play began, in frames of the references: the first track's start; the
  // second's (N); 16 s on (F) and back (R); the first track again (L, within two seconds
  // of the second's start); the second disc's start.
  const std::size_t track = (20 * 44100 + kFrame - 1) / kFrame;  // frames a track
  const std::vector<std::size_t> wanted = {0, track, track + 2 * 75 + 16 * 75, track + 3 * 75, 0, secondDisc / kFrame};
  ASSERT_EQ(landed.size(), wanted.size()) << "plays began: one for each key that moves the play";
  for (std::size_t j = 0; j < wanted.size(); ++j) {
    EXPECT_EQ(landed[j] % kFrame, 0u) << "play " << j << " began within a frame";
    EXPECT_NEAR(static_cast<double>(landed[j] / kFrame), static_cast<double>(wanted[j]), 1) << "play " << j;
  }
}

}  // namespace
