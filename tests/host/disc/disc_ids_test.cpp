// Disc IDs against the values the services publish for their documented tables of
// contents, and the CDDB ID against its documented algorithm.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "host/disc/identity/disc_ids.h"

namespace {

// A table of contents: the tracks' starts (frames from the disc's start, the first two
// seconds in) and the lead-out; the tracks given as data are data.
platform::DiscToc Toc(const std::vector<std::uint32_t>& starts, std::uint32_t leadOut,
                      const std::vector<int>& data = {}) {
  platform::DiscToc toc;
  toc.firstTrack = 1;
  toc.lastTrack = static_cast<std::uint8_t>(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    toc.tracks[i].start = toc.tracks[i].pregap = starts[i];
    for (const int d : data) toc.tracks[i].data = toc.tracks[i].data || d == static_cast<int>(i + 1);
  }
  toc.leadOut = leadOut;
  return toc;
}

// The CDDB ID as its documentation defines it: the sum over the tracks of the digit sums
// of their starts in whole seconds, mod 255; the disc's length in seconds (the lead-out's
// less the first track's); the number of tracks.
std::string CddbByTheBook(const platform::DiscToc& toc) {
  unsigned sum = 0;
  for (int t = toc.firstTrack; t <= toc.lastTrack; ++t) {
    for (unsigned s = toc.Track(t)->start / 75; s > 0; s /= 10) sum += s % 10;
  }
  const unsigned length = toc.leadOut / 75 - toc.Track(toc.firstTrack)->start / 75;
  char id[9];
  std::snprintf(id, sizeof id, "%08x", (sum % 255) << 24 | length << 8 | static_cast<unsigned>(toc.lastTrack));
  return id;
}

TEST(DiscIds, AsTheServicesPublishThem) {
  struct Case {
    platform::DiscToc toc;
    const char* musicBrainz;
    const char* cddb;
  };
  const Case cases[] = {
      // MusicBrainz's documented example, and its CDDB ID worked out by hand.
      {Toc({150, 15363, 32314, 46592, 63414, 80489}, 95462), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-", "3404f606"},
      {Toc({150, 14109, 33586, 53077, 65781, 77892, 99174}, 114574), "BPnh1KU.hea1C.KMYWLGZkHJr0w-", nullptr},
  };
  for (const Case& c : cases) {
    const auto ids = host::DiscIdsOf(c.toc);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->musicBrainz, c.musicBrainz);
    EXPECT_EQ(ids->cddb, c.cddb != nullptr ? std::string(c.cddb) : CddbByTheBook(c.toc));
  }
}

TEST(DiscIds, TheCddbIdIsTheDocumentedSum) {
  // Discs of one to 99 tracks, short and long.
  for (const std::uint32_t tracks : {1u, 2u, 12u, 99u}) {
    std::vector<std::uint32_t> starts;
    for (std::uint32_t t = 0; t < tracks; ++t) starts.push_back(150 + t * (2000 + t * 9));
    const platform::DiscToc toc = Toc(starts, starts.back() + 20000);
    const auto ids = host::DiscIdsOf(toc);
    ASSERT_TRUE(ids) << tracks;
    EXPECT_EQ(ids->cddb, CddbByTheBook(toc)) << tracks;
    EXPECT_EQ(ids->musicBrainz.size(), 28u) << tracks;
  }
}

TEST(DiscIds, AnEnhancedCdsDataTrackIsLeftOut) {
  // Audio tracks, then a data session: counted as the audio alone, its lead-out 11 400
  // frames before the data.
  const auto enhanced = host::DiscIdsOf(Toc({150, 15363, 32314, 46592, 63414, 80489, 106862}, 120000, {7}));
  const auto audio = host::DiscIdsOf(Toc({150, 15363, 32314, 46592, 63414, 80489}, 95462));
  ASSERT_TRUE(enhanced && audio);
  EXPECT_EQ(enhanced->musicBrainz, audio->musicBrainz);
  EXPECT_FALSE(host::DiscIdsOf(platform::DiscToc{}));
}

}  // namespace
