// The disc side of the library: Red Book time, the track table, the Q-channel.
#include <gtest/gtest.h>

#include "cdlib/internal.h"
#include "tests/support/library_fixture.h"

namespace {

using testing_support::ErrorStatus;
using testing_support::Injection;
using testing_support::LibraryFixture;
using testing_support::Seconds;
using Strings = std::vector<std::string>;

// Packs a Red Book address as the library stores it: minute in bits 16–23, second in bits 8–15 and
// frame in bits 0–7. For example, Msf(1, 0, 0) is 0x00010000.
constexpr cdlib::RedBookAddress Msf(unsigned m, unsigned s, unsigned f) { return (m << 16) | (s << 8) | f; }

TEST(RedBookTime, Conversions) {
  struct Case {
    cdlib::FrameCount frames;
    cdlib::RedBookAddress address;
  };
  // Each case must convert both ways. A second holds 75 frames and a minute 4500, so 4499 frames
  // is 00:59:74 and 150 frames is 00:02:00. 256 * 4500 - 1 is the last frame whose minute still
  // fits in one byte.
  for (const Case c :
       {Case{0, Msf(0, 0, 0)}, Case{150, Msf(0, 2, 0)}, Case{4499, Msf(0, 59, 74)}, Case{4500, Msf(1, 0, 0)},
        Case{60 * 4500 - 150 + 150, Msf(60, 0, 0)}, Case{256 * 4500 - 1, Msf(255, 59, 74)}}) {
    EXPECT_EQ(cdlib::FramesToRedBook(c.frames), c.address) << c.frames;
    EXPECT_EQ(cdlib::RedBookToFrames(c.address), c.frames) << c.frames;
  }
  // Byte 3 is ignored and no field is range-checked.
  EXPECT_EQ(cdlib::RedBookToFrames(0xFF000000u | Msf(0, 2, 0)), 150u);
  // A frame field of 99 is past the 0–74 range, yet it still counts as 99 frames, so
  // RedBookToFrames adds the fields as they stand.
  EXPECT_EQ(cdlib::RedBookToFrames(Msf(0, 0, 99)), 99u);
}

// 37 shares no factor with 4500, so the stepped frames reach every second-and-frame pair across
// the 256 minutes sampled.
TEST(RedBookTime, RoundTripBelow256Minutes) {
  for (cdlib::FrameCount n = 0; n < 256u * 4500u; n += 37) {
    const auto a = cdlib::FramesToRedBook(n);
    // Below 256 minutes the top byte of the address, which RedBookToFrames ignores, must stay
    // clear.
    ASSERT_EQ(a >> 24, 0u);
    ASSERT_EQ(cdlib::RedBookToFrames(a), n);
  }
}

// BcdToBinary computes high nibble times ten plus low nibble, with no digit check. So 0xAA gives
// 10 * 10 + 10 = 110 and 0xFF gives 15 * 10 + 15 = 165.
TEST(RedBookTime, Bcd) {
  struct Case {
    std::uint8_t bcd, value;
  };
  for (const Case c : {Case{0x00, 0}, Case{0x09, 9}, Case{0x12, 12}, Case{0x25, 25}, Case{0x99, 99}, Case{0xAA, 110},
                       Case{0xFF, 165}}) {
    EXPECT_EQ(cdlib::BcdToBinary(c.bcd), c.value);
  }
}

TEST_F(LibraryFixture, TrackTableOfTwelveTracks) {
  Load(std::vector<platform::TrackSpec>(12, platform::TrackSpec{Seconds(100)}));
  cdlib::TrackTable table{};
  // The marker shows which entries CdTrackTable writes: the 12 track starts, the lead-out in entry
  // 12, and nothing past it.
  table.fill(0xDEADBEEF);
  EXPECT_EQ(cdlib::CdTrackTable(table), 0);
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(table[n - 1u], cdlib::FramesToRedBook(TrackStart(n)));
  EXPECT_EQ(table[12], cdlib::FramesToRedBook(LeadOut()));
  EXPECT_EQ(table[13], 0xDEADBEEF);
  EXPECT_EQ(Requests().size(), 14u);  // two disc info reads, then one per track
  EXPECT_EQ(Requests()[0], "IN 10");
  EXPECT_EQ(Requests()[1], "IN 10");
  EXPECT_EQ(Requests()[2], "IN 11");
  // Byte 1 of each track-info request block carries the track number asked for.
  EXPECT_EQ(recorder().calls[2].block[1], 1);  // tracks asked for from 1 up
  EXPECT_EQ(recorder().calls[13].block[1], 12);
}

TEST_F(LibraryFixture, TrackTableRequestCounts) {
  // The request count is the track count plus two at every size, up to the 99-track limit.
  for (const int tracks : {1, 12, 99}) {
    Load(std::vector<platform::TrackSpec>(static_cast<std::size_t>(tracks), platform::TrackSpec{Seconds(20)}));
    cdlib::TrackTable table{};
    EXPECT_EQ(cdlib::CdTrackTable(table), 0);
    EXPECT_EQ(Requests().size(), static_cast<std::size_t>(tracks) + 2) << tracks;
    EXPECT_EQ(table[static_cast<std::size_t>(tracks)], cdlib::FramesToRedBook(LeadOut()));
  }
}

TEST_F(LibraryFixture, NoTracksPutsTheLeadOutInEntryZero) {
  Load({});  // a disc with no tracks: highestTrack 0, lead-out at 00:02:00
  cdlib::TrackTable table{};
  table.fill(1);
  EXPECT_EQ(cdlib::CdTrackTable(table), 0);
  // With no tracks, only the two disc info reads are sent, and the lead-out lands in entry 0.
  EXPECT_EQ(Requests(), (Strings{"IN 10", "IN 10"}));
  EXPECT_EQ(table[0], cdlib::FramesToRedBook(150));
  cdlib::FrameCount length = 9;
  // The length is the lead-out less the 150-frame start: 150 - 150 = 0.
  EXPECT_EQ(cdlib::CdDiscLength(length), 0);
  EXPECT_EQ(length, 0u);  // a lead-out at 00:02:00
}

TEST_F(LibraryFixture, FailingTrackInfoRead) {
  recorder().inject = [](const testing_support::Call& c) -> std::optional<Injection> {
    // Fails the track-info read (7-byte block, code 11) for track 3 only.
    if (c.block.size() == 7 && c.block[0] == 11 && c.block[1] == 3) return Injection{ErrorStatus(0x0B)};
    return std::nullopt;
  };
  cdlib::TrackTable table{};
  table.fill(7);
  EXPECT_EQ(cdlib::CdTrackTable(table), 0x0B);
  // Two disc info reads, then tracks 1, 2 and 3.
  EXPECT_EQ(Requests().size(), 5u);  // stops at track 3
  EXPECT_EQ(table[0], cdlib::FramesToRedBook(TrackStart(1)));
  EXPECT_EQ(table[1], cdlib::FramesToRedBook(TrackStart(2)));
  EXPECT_EQ(table[2], 7u);
  // The lead-out entry is written before any track is read, so a failing track leaves it set.
  EXPECT_EQ(table[5], cdlib::FramesToRedBook(LeadOut()));
}

TEST_F(LibraryFixture, FailingSecondDiscInfoReadReportsThatRead) {
  int discInfoReads = 0;
  recorder().inject = [&](const testing_support::Call& c) -> std::optional<Injection> {
    // Only the second disc info read fails. The table keeps its marker in every entry, so nothing
    // is written unless both reads succeed.
    if (c.block.size() == 7 && c.block[0] == 10 && ++discInfoReads == 2) return Injection{ErrorStatus(0x0C)};
    return std::nullopt;
  };
  cdlib::TrackTable table{};
  table.fill(7);
  EXPECT_EQ(cdlib::CdTrackTable(table), 0x0C);
  for (auto e : table) EXPECT_EQ(e, 7u);
  EXPECT_EQ(Requests().size(), 2u);
}

TEST_F(LibraryFixture, DiscLengthWithoutADiscIsZero) {
  // With no disc, CdDiscLength still returns 0 and reports a length of 0.
  cdlib::CdEject();
  cdlib::FrameCount length = 12345;
  EXPECT_EQ(cdlib::CdDiscLength(length), 0);
  EXPECT_EQ(length, 0u);
}

TEST_F(LibraryFixture, DiscLengthCountsFromTwoSeconds) {
  cdlib::FrameCount length = 0;
  EXPECT_EQ(cdlib::CdDiscLength(length), 0);
  EXPECT_EQ(length, LeadOut() - 150);
  // The fixture's default disc holds five tracks of 200, 180, 240, 300 and 120 seconds.
  EXPECT_EQ(length, Seconds(200 + 180 + 240 + 300 + 120));
  // A track's info that cannot be read leaves the lead-out, and so the length, as it is.
  recorder().inject = [](const testing_support::Call& c) -> std::optional<Injection> {
    if (c.block.size() == 7 && c.block[0] == 11 && c.block[1] == 3) return Injection{ErrorStatus(0x0B)};
    return std::nullopt;
  };
  length = 0;
  // The length comes from the disc info's lead-out, so a failing track read changes neither the
  // result nor the length.
  EXPECT_EQ(cdlib::CdDiscLength(length), 0);
  EXPECT_EQ(length, LeadOut() - 150);
}

TEST_F(LibraryFixture, MoreThan99TracksNeverOverrunTheTable) {
  // A drive that claims 120 tracks.
  recorder().patch = [](std::span<std::uint8_t>, std::span<std::uint8_t> block) {
    // Rewrites the highest-track byte of each disc info reply to 120. The table read then fails
    // with CdErrUnavailable, the length reads as 0 with result 0, and play is refused.
    if (block.size() == 7 && block[0] == 10) block[2] = 120;
  };
  cdlib::TrackTable table{};
  EXPECT_EQ(cdlib::CdTrackTable(table), cdlib::CdErrUnavailable);
  cdlib::FrameCount length = 5;
  EXPECT_EQ(cdlib::CdDiscLength(length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(cdlib::CdPlay(1, 0, -1), cdlib::CdErrUnavailable);
}

TEST_F(LibraryFixture, QChannelWhilePlaying) {
  // Starts 100 s of audio at track 2, then lets 12.5 s pass on the fixture's clock.
  cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(TrackStart(2)), Seconds(100), 1);
  Advance(12.5);
  cdlib::QChannelPosition q;
  ASSERT_EQ(cdlib::CdQChannel(q), 0);
  // 12.5 s is 937.5 frames, truncated to 937. Since 937 = 12 * 75 + 37, the track-relative time is
  // 00:12:37.
  const std::uint32_t at = TrackStart(2) + static_cast<std::uint32_t>(12.5 * 75);
  EXPECT_EQ(q.bytes[0], 0x02);  // BCD track number
  EXPECT_EQ(q.bytes[1], 1);     // index
  EXPECT_EQ(q.bytes[2], 0);     // track minute
  EXPECT_EQ(q.bytes[3], 12);
  EXPECT_EQ(q.bytes[4], 37);
  EXPECT_EQ(q.bytes[5], 0);
  // The absolute position follows in bytes 6–8 as plain binary minute, second and frame, not BCD.
  EXPECT_EQ(q.bytes[6], at / 4500);
  EXPECT_EQ(q.bytes[7], at % 4500 / 75);
  EXPECT_EQ(q.bytes[8], at % 75);
}

TEST_F(LibraryFixture, QChannelTrackTwelveIsBcd) {
  Load(std::vector<platform::TrackSpec>(12, platform::TrackSpec{Seconds(30)}));
  cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(TrackStart(12)), 75, 1);
  cdlib::QChannelPosition q;
  ASSERT_EQ(cdlib::CdQChannel(q), 0);
  // Only the track byte is BCD: track 12 reads as 0x12, where the time bytes would hold 12.
  EXPECT_EQ(q.bytes[0], 0x12);
}

TEST_F(LibraryFixture, FailedQChannelLeavesTheRecordAlone) {
  cdlib::QChannelPosition q;
  q.bytes.fill(0xA5);
  // Every request fails with status 2, and neither record may be touched.
  recorder().inject = [](const auto&) { return Injection{ErrorStatus(2)}; };
  EXPECT_EQ(cdlib::CdQChannel(q), 2);
  for (auto b : q.bytes) EXPECT_EQ(b, 0xA5);
  cdlib::DiscInfoRecord d;
  d.bytes.fill(0x5A);
  EXPECT_EQ(cdlib::CdDiscInfo(d), 2);
  for (auto b : d.bytes) EXPECT_EQ(b, 0x5A);
}

TEST_F(LibraryFixture, DiscInfoRecord) {
  cdlib::DiscInfoRecord d;
  ASSERT_EQ(cdlib::CdDiscInfo(d), 0);
  // Byte 0 holds the first track, byte 1 the last track, and bytes 2–5 the lead-out as a Red Book
  // address. All of it comes from one disc info read.
  EXPECT_EQ(d.bytes[0], 1);
  EXPECT_EQ(d.bytes[1], 5);
  EXPECT_EQ(platform::Get32(d.bytes, 2), cdlib::FramesToRedBook(LeadOut()));
  EXPECT_EQ(Requests(), (Strings{"IN 10"}));
}

}  // namespace
