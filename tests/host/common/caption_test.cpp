// The caption of the window and the terminal, and what --toc prints.
#include <gtest/gtest.h>

#include "host/common/caption.h"
#include "host/common/toc_listing.h"
#include "platform/cdrom/disc.h"

namespace {

TEST(Caption, SaysWhatIsKnown) {
  host::DiscTitles t;
  EXPECT_EQ(host::Caption(t, 0), "CD Tunevox");
  EXPECT_EQ(host::Caption(t, 3), "CD Tunevox");
  t.album = "Album";
  t.performer = "Band";
  t.tracks = {{"One", ""}, {"", "Nobody"}, {"Three", "Guest"}};
  EXPECT_EQ(host::Caption(t, 0), "CD Tunevox - Album - Band");
  EXPECT_EQ(host::Caption(t, 1), "CD Tunevox - 1. One - Band");  // the album's performer
  EXPECT_EQ(host::Caption(t, 2), "CD Tunevox");                  // no title: nothing to say
  EXPECT_EQ(host::Caption(t, 3), "CD Tunevox - 3. Three - Guest");
  EXPECT_EQ(host::Caption(t, 4), "CD Tunevox");
}

// --toc: number, type, start, length, title and performer.
TEST(TocListing, ListsEveryTrackWithItsTitles) {
  host::DiscTitles titles;
  titles.album = "Record";
  titles.performer = "Band";
  titles.tracks = {{"Song", ""}, {"", ""}, {"Duet", "Band & Guest"}};
  EXPECT_EQ(host::TocListing(platform::MakeToc(std::vector<platform::TrackSpec>{{150}, {75}, {4500}}), titles),
            "Album: Record\n"
            "Performer: Band\n"
            "Track  Type   Start     Length    Title / Performer\n"
            "    1  audio  00:02:00  00:02:00  Song\n"  // only a track's own performer
            "    2  audio  00:04:00  00:01:00\n"
            "    3  audio  00:05:00  01:00:00  Duet / Band & Guest\n"
            "Lead-out      01:05:00\n"
            "Length: 01:03:00, 3 tracks\n");
  // What the disc says of itself: its catalogue number above the table, a track's ISRC
  // and pre-emphasis under its line.
  titles.catalog = "0724384260958";
  titles.codes = {{"USEMI9100057", true, {}}, {}, {"", true, {}}};
  const std::string coded =
      host::TocListing(platform::MakeToc(std::vector<platform::TrackSpec>{{150}, {75}, {4500}}), titles);
  EXPECT_NE(coded.find("Performer: Band\nCatalog: 0724384260958\nTrack "), std::string::npos) << coded;
  EXPECT_NE(coded.find("  Song\n       ISRC USEMI9100057, pre-emphasis\n    2  audio"), std::string::npos) << coded;
  EXPECT_NE(coded.find("01:00:00  Duet / Band & Guest\n       pre-emphasis\nLead-out"), std::string::npos) << coded;
  platform::DiscToc toc = platform::MakeToc(std::vector<platform::TrackSpec>{{4500 + 10}, {750, true}});
  EXPECT_EQ(host::TocListing(toc, {}),
            "Track  Type   Start     Length    Title / Performer\n"
            "    1  audio  00:02:00  01:00:10\n"
            "    2  data   01:02:10  00:10:00\n"
            "Lead-out      01:12:10\n"
            "Length: 01:10:10, 2 tracks\n");
}

}  // namespace
