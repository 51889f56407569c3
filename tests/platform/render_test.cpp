// What the drive plays, as samples: the hearing timeline and the demo disc's music.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "platform/audio/render.h"
#include "platform/bytes.h"
#include "platform/cdrom/disc.h"

namespace {

TEST(Sound, HeardAtFollowsThePlayState) {
  const platform::DiscToc toc = platform::MakeToc(std::array<platform::TrackSpec, 2>{{{750}, {750, true}}});
  // The play starts at frame 150 at one second, so sample 44100 is its first; each frame is 588
  // samples.
  platform::PlayState p{platform::Audio::Playing, 150, 1650, 150, std::chrono::seconds(1)};
  EXPECT_FALSE(platform::HeardAt(p, toc, 44099).audible) << "before the play began";
  // Three frames and five samples past the start: 150 + 3 gives frame 153, sample 5.
  const auto h = platform::HeardAt(p, toc, 44100 + 588 * 3 + 5);
  EXPECT_TRUE(h.audible);
  EXPECT_EQ(h.frame, 153u);
  EXPECT_EQ(h.sample, 5u);
  // Track 1 covers 750 frames from 150, so frame 900 is the first of track 2, the data track.
  EXPECT_FALSE(platform::HeardAt(p, toc, 44100 + 588 * 750).audible) << "a data track is never heard";
  p.audio = platform::Audio::Paused;
  EXPECT_FALSE(platform::HeardAt(p, toc, 44100 + 588).audible);
  // A year of samples exceeds 32 bits, so the count is compared in 64.
  EXPECT_EQ(platform::SampleAt(std::chrono::seconds(3600 * 24 * 365)), 44100ull * 3600 * 24 * 365);
  EXPECT_EQ(platform::TimeOfSample(44100), std::chrono::seconds(1));
}

TEST(Sound, DemoDiscMakesMusicOnEveryTrack) {
  const platform::DemoDisc disc;
  platform::Sector a{};
  platform::Sector b{};
  for (int track = 1; track <= 12; ++track) {
    const std::uint32_t start = disc.Toc().tracks[static_cast<std::size_t>(track - 1)].start;
    ASSERT_TRUE(disc.ReadAudio(start + 75 * 20, a));  // twenty seconds in
    int loud = 0;
    // Steps two bytes at a time, one 16-bit sample each, counting those louder than 500.
    for (std::size_t i = 0; i < a.size(); i += 2)
      loud += std::abs(static_cast<std::int16_t>(platform::Get16(a, i))) > 500;
    EXPECT_GT(loud, 100) << "track " << track << " is not silent";
    ASSERT_TRUE(disc.ReadAudio(start + 75 * 20, b));
    EXPECT_EQ(a, b) << "the same frame twice is the same audio";
  }
  platform::Sector t1{};
  platform::Sector t2{};
  // Both reads land 1500 frames, twenty seconds, into their track.
  disc.ReadAudio(disc.Toc().tracks[0].start + 1500, t1);
  disc.ReadAudio(disc.Toc().tracks[1].start + 1500, t2);
  EXPECT_NE(t1, t2) << "each track its own piece";
}

}  // namespace
