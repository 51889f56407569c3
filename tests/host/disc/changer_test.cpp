// The disc changer: discs in the order given, a shelf of albums at any depth a disc per
// album, an album of several discs a disc per disc, and only the disc loaded is read.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <algorithm>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/common/errors.h"
#include "host/disc/changer.h"
#include "tests/support/test_dir.h"

namespace {

namespace fs = std::filesystem;

class Changer : public ::testing::Test {
 protected:
  // `seconds` of silence as a 44.1 kHz WAV file.
  void Wav(const std::string& name, double seconds) {
    fs::create_directories((dir_.path() / name).parent_path());
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir_.path() / name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const std::vector<short> samples(static_cast<std::size_t>(seconds * 44100) * 2, 0);
    sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
    sf_close(f);
  }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  // Each disc's lead-out, in seconds from the program area's start, in the order loaded.
  static std::vector<std::uint32_t> Lengths(host::DiscChanger& changer, int discs) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < discs; ++i) {
      out.push_back((changer.disc().disc->Toc().leadOut - 150) / 75);
      changer.LoadNext();
    }
    return out;
  }

  testing_support::ScratchDir dir_;
};

TEST_F(Changer, AShelfIsADiscPerAlbumAtAnyDepth) {
  Wav("shelf/Artist/Album 1/01.wav", 1);
  Wav("shelf/Artist/Album 1/02.wav", 1);
  Wav("shelf/Artist/Album 10/01.wav", 5);  // 10 after 2: natural order
  Wav("shelf/Artist/Album 2/CD1/01.wav", 3);
  Wav("shelf/Artist/Album 2/CD2/01.wav", 4);
  Wav("shelf/Other/01.wav", 6);
  fs::create_directories(Path("shelf/Empty"));
  testing::internal::CaptureStderr();
  host::DiscChanger changer({Path("shelf")}, false);
  EXPECT_EQ(Lengths(changer, 6), (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 2})) << "wrapping round";
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Empty: holds no audio the player can play (passed over)"), std::string::npos) << said;
  EXPECT_EQ(changer.name(2), Path("shelf/Artist/Album 2/CD2"));
}

TEST_F(Changer, DiscsGivenOneByOneAndAFailingFirst) {
  Wav("a.wav", 2);
  Wav("b.wav", 3);
  std::ofstream(Path("broken.wav")) << "not audio";
  testing::internal::CaptureStderr();
  host::DiscChanger changer({Path("broken.wav"), Path("b.wav"), Path("a.wav")}, false);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(changer.current(), 1u) << "the first disc that opens";
  EXPECT_EQ(Lengths(changer, 3), (std::vector<std::uint32_t>{3, 2, 3}));
  EXPECT_THROW(host::DiscChanger({Path("broken.wav")}, false), host::DiscError);
}

// Only the disc being loaded is read: a library of thousands of albums opens at once.
TEST_F(Changer, AHugeShelfOpensAsFastAsOneAlbum) {
  Wav("library/0000 first/01.wav", 1);
  for (int i = 1; i < 3000; ++i) fs::create_directories(Path("library/" + std::to_string(i) + " album"));
  for (int i = 1; i < 3000; ++i)
    fs::copy_file(Path("library/0000 first/01.wav"), Path("library/" + std::to_string(i) + " album/01.wav"));
  // The best of three of each, so that a busy machine (the other tests beside) does not
  // decide: opening every album would take seconds.
  const auto best = [](const std::string& path, std::size_t& discs) {
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const host::DiscChanger changer({path}, false);
      fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
      discs = changer.size();
    }
    return fastest;
  };
  std::size_t discs = 0;
  const auto one = best(Path("library/0000 first"), discs);
  const auto all = best(Path("library"), discs);
  EXPECT_EQ(discs, 3000u);
  const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::cout << "one album opens in " << ms(one) << " ms, a shelf of 3000 in " << ms(all) << " ms\n";
  EXPECT_LT(all, one * 2 + std::chrono::milliseconds(100));
}

}  // namespace
