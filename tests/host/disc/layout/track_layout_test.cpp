// Files as a pressed disc's tracks: where each starts, where the disc ends, what fits.
#include <gtest/gtest.h>

#include <vector>

#include "host/disc/layout/disc_layout.h"

namespace {

using host::TrackLayout;
using Placed = TrackLayout::Placed;

// `placed` is what Place returns for each file, in order. `starts` has one entry per track
// actually laid out, so it is shorter than `frames` once a file no longer fits.
struct Case {
  const char* name;
  std::vector<std::uint32_t> frames;  // each file's length
  std::vector<Placed> placed;
  std::vector<std::uint32_t> starts;  // the tracks laid out
  std::uint32_t leadOut;
};

// Tracks follow with no gap, starting at 150. In the first case, 150+100 gives 250, 250+1 gives
// 251, and 251+7500 gives a lead-out of 7751. In the third case, the first file ends at kEnd-50,
// so 51 frames overrun by one and get Full. The lead-out stays at kEnd-50. A file longer than the
// disc is Cut and its track ends at kEnd.
TEST(TrackLayout, FilesFollowOneAnotherUntilTheDiscIsFull) {
  constexpr std::uint32_t kEnd = host::kDiscEnd;  // 80:00:00
  const Case cases[] = {
      {"three files", {100, 1, 7500}, {Placed::Whole, Placed::Whole, Placed::Whole}, {150, 250, 251}, 7751},
      {"the last frame filled", {kEnd - 150}, {Placed::Whole}, {150}, kEnd},
      {"one frame too many for the second",
       {kEnd - 200, 51, 1},
       {Placed::Whole, Placed::Full, Placed::Full},  // none after it either, short as it is
       {150},
       kEnd - 50},
      {"the second fills it exactly", {kEnd - 200, 50}, {Placed::Whole, Placed::Whole}, {150, kEnd - 50}, kEnd},
      {"a first file longer than a disc", {kEnd, 10}, {Placed::Cut, Placed::Full}, {150}, kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackLayout layout;
    std::vector<Placed> placed;
    // Place is called once per file in order, because each file's start depends on where the
    // previous one ended.
    for (const std::uint32_t f : c.frames) placed.push_back(layout.Place(f));
    EXPECT_EQ(placed, c.placed);
    // Finish is called on an rvalue, so `layout` is not used again after this line.
    const host::FilesLayout disc = std::move(layout).Finish();
    ASSERT_EQ(disc.toc.lastTrack, c.starts.size());
    EXPECT_EQ(disc.toc.firstTrack, 1);
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
      EXPECT_EQ(disc.toc.tracks[i].start, c.starts[i]) << "track " << i + 1;
      EXPECT_EQ(disc.segments[i].start, c.starts[i]);
      // Each laid-out track i is file i read from its beginning, so no file is split across tracks
      // here.
      EXPECT_EQ(disc.segments[i].file, static_cast<int>(i));
      EXPECT_EQ(disc.segments[i].offset, 0u);
    }
    EXPECT_EQ(disc.toc.leadOut, c.leadOut);
    // The last segment ends exactly at the lead-out, so no silence is added after the final track.
    EXPECT_EQ(disc.segments.back().start + disc.segments.back().frames, c.leadOut);
  }
}

// Ninety-nine files of 75 frames fit easily in time: 150 + 99*75 = 7575 frames. The hundredth file
// is still refused with Full because the track count, not the length, is the limit.
TEST(TrackLayout, NinetyNineTracksAtMost) {
  TrackLayout layout;
  for (int i = 0; i < 99; ++i) ASSERT_EQ(layout.Place(75), Placed::Whole) << i;
  EXPECT_TRUE(layout.full());
  EXPECT_EQ(layout.Place(75), Placed::Full);
  const host::FilesLayout disc = std::move(layout).Finish();
  EXPECT_EQ(disc.toc.lastTrack, 99);
  EXPECT_EQ(disc.toc.leadOut, 150u + 99u * 75u);
}

// SegmentAt returns a pointer into the given vector, or nullptr. A segment covers its start
// through start+frames-1. Frames before the first segment, after the last one, the largest 32-bit
// value, and an empty list all find nothing.
TEST(TrackLayout, AFrameIsFoundInItsStretch) {
  // 150-249 file 0, 250-299 silence, 300-300 file 1 (one frame), nothing after.
  const std::vector<host::Segment> segments = {{150, 100, 0, 0}, {250, 50, -1, 0}, {300, 1, 1, 7}};
  const struct {
    std::uint32_t frame;
    const host::Segment* in;
  } cases[] = {{0, nullptr},        {149, nullptr},      {150, &segments[0]}, {249, &segments[0]},  {250, &segments[1]},
               {299, &segments[1]}, {300, &segments[2]}, {301, nullptr},      {0xFFFFFFFF, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(host::SegmentAt(segments, c.frame), c.in) << c.frame;
  EXPECT_EQ(host::SegmentAt({}, 150), nullptr);
}

// A frame holds 588 of the units FramesOf counts. Any part of a frame counts as a whole one: 589
// gives 2, and 0 gives 0.
TEST(TrackLayout, FramesRoundUp) {
  EXPECT_EQ(host::FramesOf(0), 0u);
  EXPECT_EQ(host::FramesOf(1), 1u);
  EXPECT_EQ(host::FramesOf(588), 1u);
  EXPECT_EQ(host::FramesOf(589), 2u);
}

}  // namespace
