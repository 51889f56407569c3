// The program as a person runs it: `--toc` on an image without titles, a server of the
// tests' own standing in for MusicBrainz; then the server gone, the titles from the cache.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/disc/identity/disc_ids.h"
#include "tests/support/test_dir.h"
#include "tests/support/web_stub.h"

namespace {

using testing_support::StubReply;
using testing_support::WebStub;

constexpr const char* kNoWorld = "all_proxy=http://127.0.0.1:9 no_proxy=127.0.0.1 ";

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Three tracks of four seconds, no TITLE: the image, and MusicBrainz's answer for it.
struct Image {
  std::string cue;
  std::string id;
  std::string release;
};

Image WriteImage(const std::filesystem::path& dir) {
  std::ofstream(dir / "disc.bin", std::ios::binary) << std::string(900 * 2352, '\0');
  std::ofstream(dir / "disc.cue") << "FILE \"disc.bin\" BINARY\n"
                                     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                     "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n"
                                     "  TRACK 03 AUDIO\n    INDEX 01 00:08:00\n";
  platform::DiscToc toc;
  toc.firstTrack = 1;
  toc.lastTrack = 3;
  for (std::size_t i = 0; i < 3; ++i)
    toc.tracks[i].start = toc.tracks[i].pregap = static_cast<std::uint32_t>(150 + 300 * i);
  toc.leadOut = 1050;
  const std::string id = host::DiscIdsOf(toc)->musicBrainz;
  const std::string release =
      R"({"releases":[{"id":"r1","title":"Ours","artist-credit":[{"name":"Band","joinphrase":""}],"media":[{"format":"CD","track-count":3,"discs":[{"id":")" +
      id +
      R"("}],"tracks":[{"position":1,"title":"One"},{"position":2,"title":"Two"},{"position":3,"title":"Three"}]}]}]})";
  return {" '" + (dir / "disc.cue").string() + "'", id, release};
}

TEST(LookupToc, AnImageWithoutTitlesIsListedWithTheWorldsTitles) {
  testing_support::ScratchDir dir;
  const Image image = WriteImage(dir.path());
  const std::string& disc = image.cue;
  const std::string& id = image.id;
  WebStub stub([&](const std::string& target) {
    return target.rfind("/ws/2/discid/" + image.id, 0) == 0 ? StubReply{200, image.release, {}, {}}
                                                            : StubReply{404, "", {}, {}};
  });
  const std::string program = std::string(CDAUDIO_PROGRAM) + " --toc ";
  // The world out of reach whatever the test's environment: only 127.0.0.1 is asked.
  const std::string cache = std::string(kNoWorld) + "XDG_CACHE_HOME='" + (dir.path() / "cache").string() + "' ";

  const std::string found = Output(cache + program + "--musicbrainz " + stub.root() + disc);
  EXPECT_NE(found.find("Disc ID: " + id + "\n"), std::string::npos) << found;
  EXPECT_NE(found.find("Album: Ours\nPerformer: Band\n"), std::string::npos) << found;
  EXPECT_NE(found.find("00:04:00  Two\n"), std::string::npos) << found;
  ASSERT_EQ(stub.requests().size(), 1u);

  // Files without tags are a rip's, named by nothing but their names: looked up. Files
  // with a tag, and the built-in demo disc, name themselves: not.
  std::string wav = "RIFF";
  const auto le32 = [&wav](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>(v >> (8 * i)));
  };
  const std::uint32_t bytes = 44100 * 4;
  le32(36 + bytes);
  wav += "WAVEfmt ";
  le32(16);
  le32(0x00020001);  // PCM, two channels
  le32(44100);
  le32(44100 * 4);
  le32(0x00100004);  // four bytes a frame, 16 bits
  wav += "data";
  le32(bytes);
  wav.append(bytes, '\0');
  const std::filesystem::path untagged = dir.path() / "untagged.wav";
  const std::filesystem::path tagged = dir.path() / "tagged.wav";
  std::ofstream(untagged, std::ios::binary) << wav;
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -i '" + untagged.string() + "' -metadata title=Named -c copy '" +
                         tagged.string() + "'")
                            .c_str()),
            0);
  const auto askedAbout = [&stub] {
    std::size_t n = 0;
    for (const auto& r : stub.requests()) n += r.target.rfind("/ws/2/discid/", 0) == 0 ? 1 : 0;
    return n;
  };
  const std::string servers = "--musicbrainz " + stub.root() + " --cddb " + stub.root() + "/cddb.cgi";
  Output(cache + program + servers + " '" + untagged.string() + "'");
  EXPECT_EQ(askedAbout(), 2u) << "a disc of untagged files was not looked up";
  Output(cache + program + servers + " '" + tagged.string() + "'");
  Output(cache + program + servers);
  EXPECT_EQ(askedAbout(), 2u) << "asked about a disc that names itself";

  stub.Stop();
  const std::string kept = Output(cache + program + "--musicbrainz " + stub.root() + disc);
  EXPECT_EQ(kept, found) << "the server gone, the titles come from the cache";

  const std::string without = Output(cache + program + "--no-lookup" + disc);
  EXPECT_EQ(without.find("Ours"), std::string::npos) << without;
  EXPECT_NE(without.find("Disc ID: " + id), std::string::npos) << without;
}

// The player never waits for the lookup: the titles reach the window's and the
// terminal's caption when they arrive, and a server that never answers in time holds
// nothing up (the run ends as soon as its keys do).
TEST(LookupToc, TitlesArriveWhilePlaying) {
  testing_support::ScratchDir dir;
  const Image image = WriteImage(dir.path());
  const std::string& disc = image.cue;
  std::ofstream(dir.path() / "keys") << "key p\npoll 60\nkey q\n";
  for (const int late : {600, 10000}) {
    WebStub stub([&](const std::string&) {
      return StubReply{200, image.release, {}, std::chrono::milliseconds(late)};
    });
    const auto started = std::chrono::steady_clock::now();
    const std::string said =
        Output(std::string(kNoWorld) + "XDG_CACHE_HOME='" + (dir.path() / std::to_string(late)).string() + "' " +
               CDAUDIO_PROGRAM + " --display headless --clock real --audio none --verbose --script '" +
               (dir.path() / "keys").string() + "' --musicbrainz " + stub.root() + disc + " 2>&1 >/dev/null");
    const auto took = std::chrono::steady_clock::now() - started;
    const std::size_t untitled = said.find("cdaudio: CD Tunevox\n");
    const std::size_t titled = said.find("cdaudio: CD Tunevox - 1. One - Band\n");
    EXPECT_NE(untitled, std::string::npos) << said;
    if (late < 1000) {
      EXPECT_NE(titled, std::string::npos) << said;
      EXPECT_LT(untitled, titled) << said;
    } else {
      EXPECT_EQ(titled, std::string::npos) << said;
      EXPECT_LT(took, std::chrono::seconds(7)) << "the run waited for the server";
    }
  }
}

}  // namespace
