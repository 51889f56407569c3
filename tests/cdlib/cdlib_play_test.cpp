// The play side of the library: play ranges, track stepping and seeking.
#include <gtest/gtest.h>

#include "cdlib/internal.h"
#include "tests/support/library_fixture.h"

namespace {

using testing_support::ErrorStatus;
using testing_support::Injection;
using testing_support::LibraryFixture;
using testing_support::Play;
using testing_support::Seconds;
using Strings = std::vector<std::string>;

// The requests of one table read on the fixture's five-track disc.
Strings TableRead(int tracks) {
  // Two disc info reads, then one track-info read per track, the order CdTrackTable sends.
  Strings s = {"IN 10", "IN 10"};
  for (int i = 0; i < tracks; ++i) s.push_back("IN 11");
  return s;
}

Strings Join(std::initializer_list<Strings> parts) {
  Strings all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Starts a play at `frame`, then reads the disc's length as the readout does on every
// pass of the command loop, which leaves the disc info the steppers start from.
void PlayAt(LibraryFixture&, std::uint32_t frame) {
  // An ASSERT in a void helper returns only from PlayAt, so the calling test carries on after a
  // failure here.
  ASSERT_EQ(cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(frame), 200000, 1), 0);
  cdlib::FrameCount length = 0;
  // The result is ignored; the call is made only for the reads it sends.
  cdlib::CdDiscLength(length);
}

class PlayRanges : public LibraryFixture {};

TEST_F(PlayRanges, WholeDiscFromTrackOne) {
  EXPECT_EQ(cdlib::CdPlay(1, 0, -1), 0);
  // A play is a STOP, a Q-channel read, a full table read, and then one PLAY from the track's
  // start to the lead-out.
  EXPECT_EQ(Requests(), Join({{"STOP", "IN 12"}, TableRead(5), {Play(TrackStart(1), LeadOut() - TrackStart(1))}}));
  EXPECT_EQ(drive().state().play.audio, platform::Audio::Playing);
  // The PLAY AUDIO record, byte for byte.
  std::vector<std::uint8_t> expected = {22, 0, 0x84, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0,  0, 1,    0, 2, 0, 0, 0, 0, 0, 0};  // Red Book 00:02:00
  // Track 1 starts at 00:02:00, so the count at byte 18 is the lead-out less 150 frames. Byte 13
  // selects Red Book addressing, and bytes 14–17 hold the start as frame, second, minute, zero.
  platform::Put32(expected, 18, LeadOut() - 150);
  EXPECT_EQ(recorder().calls.back().request, expected);
  EXPECT_EQ(recorder().calls.back().status, 0x0300);  // done, and busy while audio plays
}

TEST_F(PlayRanges, OffsetAndLengthCutAtTheLeadOut) {
  struct Case {
    std::int16_t track;
    std::uint16_t start;
    std::int16_t length;
    std::uint32_t from;
    std::uint32_t count;
  };
  // Start and length are in seconds. Track 3 plus 10 s is 750 frames in, and 20 s is 1500 frames.
  // Track 5 is 120 s long, so a start of 100 s leaves only 20 s.
  const std::vector<Case> cases = {
      {3, 10, 20, TrackStart(3) + 750, 1500},
      {5, 100, 60, TrackStart(5) + Seconds(100), Seconds(20)},  // 20 s remain before the lead-out
      {2, 0, 0, TrackStart(2), 0},
      {0x0102, 0, 1, TrackStart(2), 75},  // only the low 8 bits of the track count
  };
  for (const Case& c : cases) {
    // Clearing first makes back() this call's PLAY.
    recorder().Clear();
    EXPECT_EQ(cdlib::CdPlay(c.track, c.start, c.length), 0);
    EXPECT_EQ(Requests().back(), Play(c.from, c.count)) << c.track << " " << c.start;
  }
}

TEST_F(PlayRanges, PlayOfCountZeroPlaysNothing) {
  // A zero count sends no play, yet the head still moves to track 2's start.
  EXPECT_EQ(cdlib::CdPlay(2, 0, 0), 0);
  EXPECT_EQ(drive().state().play.audio, platform::Audio::Stopped);
  EXPECT_EQ(drive().headPosition(), TrackStart(2));
}

TEST_F(PlayRanges, TracksTheDiscDoesNotHaveSendNoPlay) {
  // Error 8 covers a track past the last, track 0, and a start beyond the lead-out: track 5 is
  // only 120 s long.
  EXPECT_EQ(cdlib::CdPlay(7, 0, -1), 8);
  EXPECT_EQ(cdlib::CdPlay(0, 0, -1), 8);
  EXPECT_EQ(cdlib::CdPlay(5, 200, -1), 8);  // starts past the lead-out
  for (const auto& r : Requests()) EXPECT_EQ(r.rfind("PLAY", 0), std::string::npos) << r;
}

// The Q-channel read that play and the steppers start from fails: its error, and no play.
TEST_F(PlayRanges, FailedQChannelEndsThePlay) {
  const std::vector<std::pair<const char*, std::function<cdlib::CdResult()>>> calls = {
      {"play", [] { return cdlib::CdPlay(1, 0, -1); }},
      {"next", cdlib::CdNextTrack},
      {"previous", cdlib::CdPrevTrack},
  };
  for (const auto& [name, call] : calls) {
    // A play is started first, so each entry point has a position to read.
    PlayAt(*this, TrackStart(2) + Seconds(30));
    recorder().inject = [](const testing_support::Call& c) -> std::optional<Injection> {
      // Block code 12 is the Q-channel read each entry point sends right after STOP.
      if (!c.block.empty() && c.block[0] == 12) return Injection{ErrorStatus(2)};
      return std::nullopt;
    };
    recorder().Clear();
    EXPECT_EQ(call(), 2) << name;
    EXPECT_EQ(Requests(), (Strings{"STOP", "IN 12"})) << name;
    // Cleared so the next round's PlayAt can read the Q-channel.
    recorder().inject = nullptr;
  }
}

TEST_F(PlayRanges, TableReadFailureNeverPlaysUnwrittenEntries) {
  recorder().inject = [](const testing_support::Call& c) -> std::optional<Injection> {
    // Track 2's info read fails on every table read, so entry 2 is never written.
    if (c.block.size() == 7 && c.block[0] == 11 && c.block[1] == 2) return Injection{ErrorStatus(0x0B)};
    return std::nullopt;
  };
  EXPECT_EQ(cdlib::CdPlay(3, 0, -1), 0x0B);  // entry 2 was never written
  EXPECT_EQ(Requests().back(), "IN 11");
  recorder().Clear();
  // The same failing table read still plays track 1, because the entries it needs, entry 0 and the
  // lead-out, were written before track 2 failed.
  EXPECT_EQ(cdlib::CdPlay(1, 0, -1), 0);  // entry 0 and the lead-out were
  EXPECT_EQ(Requests().back(), Play(TrackStart(1), LeadOut() - TrackStart(1)));
}

class Stepping : public LibraryFixture {};

TEST_F(Stepping, NextAndPreviousWrapAround) {
  struct Case {
    int playing;
    bool next;
    int expected;
  };
  // Next from the last track wraps to 1, and previous from track 1 wraps to the last. Each step
  // reads the whole table again.
  for (const Case c : {Case{2, true, 3}, Case{5, true, 1}, Case{3, false, 2}, Case{1, false, 5}}) {
    PlayAt(*this, TrackStart(c.playing) + 10);
    recorder().Clear();
    EXPECT_EQ(c.next ? cdlib::CdNextTrack() : cdlib::CdPrevTrack(), 0);
    EXPECT_EQ(
        Requests(),
        Join({{"STOP", "IN 12"}, TableRead(5), {Play(TrackStart(c.expected), LeadOut() - TrackStart(c.expected))}}))
        << c.playing << (c.next ? " next" : " previous");
  }
}

TEST_F(Stepping, OneTrackDiscPlaysThatTrack) {
  // With one track, next and previous both restart it for its full 300 s.
  Load({{Seconds(300)}});
  PlayAt(*this, TrackStart(1) + Seconds(100));
  EXPECT_EQ(cdlib::CdNextTrack(), 0);
  EXPECT_EQ(Requests().back(), Play(TrackStart(1), Seconds(300)));
  recorder().Clear();
  EXPECT_EQ(cdlib::CdPrevTrack(), 0);
  EXPECT_EQ(Requests().back(), Play(TrackStart(1), Seconds(300)));
}

TEST_F(Stepping, SkipsATrackThatFailsWithError8) {
  // The true flag makes track 3's play fail. The stepper then reads the table again and plays
  // track 4.
  Load({{Seconds(60)}, {Seconds(60)}, {Seconds(60), true}, {Seconds(60)}});
  PlayAt(*this, TrackStart(2));
  recorder().Clear();
  EXPECT_EQ(cdlib::CdNextTrack(), 0);
  EXPECT_EQ(Requests(), Join({{"STOP", "IN 12"},
                              TableRead(4),
                              {Play(TrackStart(3), LeadOut() - TrackStart(3))},
                              TableRead(4),
                              {Play(TrackStart(4), LeadOut() - TrackStart(4))}}));
  // calls[8] is track 3's PLAY (STOP, Q-channel, six table reads, then PLAY). Masking with 0x80FF
  // keeps the error bit and the code, 8.
  EXPECT_EQ(recorder().calls[8].status & 0x80FF, 0x8008);
  recorder().Clear();
  EXPECT_EQ(cdlib::CdPrevTrack(), 0);  // from track 4
  EXPECT_EQ(Requests().back(), Play(TrackStart(2), LeadOut() - TrackStart(2)));
}

TEST_F(Stepping, EveryOtherTrackFailingRestartsThePlayingOne) {
  // Tracks 2 and 3 both fail, so next tries 2, then 3, then wraps back to 1, for three plays.
  Load({{Seconds(60)}, {Seconds(60), true}, {Seconds(60), true}});
  PlayAt(*this, TrackStart(1) + Seconds(30));
  recorder().Clear();
  EXPECT_EQ(cdlib::CdNextTrack(), 0);
  const Strings r = Requests();
  EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const auto& s) { return s.rfind("PLAY", 0) == 0; }), 3);
  EXPECT_EQ(r.back(), Play(TrackStart(1), LeadOut() - TrackStart(1)));
}

TEST_F(Stepping, OtherErrorsEndTheLoopAtOnce) {
  PlayAt(*this, TrackStart(2));
  recorder().inject = [](const testing_support::Call& c) -> std::optional<Injection> {
    // Byte 2 of the request is the command, and 0x84 is PLAY AUDIO. Any error other than 8 stops
    // the stepping after one play.
    if (c.request[2] == 0x84) return Injection{ErrorStatus(0x0C)};
    return std::nullopt;
  };
  recorder().Clear();
  EXPECT_EQ(cdlib::CdNextTrack(), 0x0C);
  const Strings r = Requests();
  EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const auto& s) { return s.rfind("PLAY", 0) == 0; }), 1);
}

TEST_F(Stepping, ACurrentTrackOutsideTheDiscIsBounded) {
  // Every track fails, so the only bound on the stepping loop is the track count.
  Load({{Seconds(60), true}, {Seconds(60), true}, {Seconds(60), true}});
  // The drive reports track AA (the lead-out) in BCD: 110 as a number.
  recorder().patch = [](std::span<std::uint8_t>, std::span<std::uint8_t> block) {
    // The Q-channel reply's track byte becomes 0xAA, which BcdToBinary turns into 110. Either
    // direction still makes exactly three plays and returns 8.
    if (block.size() == 11 && block[0] == 12) block[2] = 0xAA;
  };
  for (const bool next : {true, false}) {
    recorder().Clear();
    EXPECT_EQ(next ? cdlib::CdNextTrack() : cdlib::CdPrevTrack(), 8);
    const Strings r = Requests();
    EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const auto& s) { return s.rfind("PLAY", 0) == 0; }), 3)
        << (next ? "next" : "previous");
  }
}

class Seeking : public LibraryFixture {};

// Forward and back from ten minutes in; the same when the Q-channel read fails, since the
// seek then goes from the position the drive reported last.
TEST_F(Seeking, ForwardAndRewindAtTenMinutes) {
  // Ten minutes is 45000 frames.
  const std::uint32_t ten = 10 * 4500;
  for (const bool qFails : {false, true}) {
    PlayAt(*this, ten);
    cdlib::QChannelPosition reported;
    ASSERT_EQ(cdlib::CdQChannel(reported), 0);  // the last position the drive reports
    if (qFails) {
      recorder().inject = [](const testing_support::Call& c) -> std::optional<Injection> {
        if (!c.block.empty() && c.block[0] == 12) return Injection{ErrorStatus(2)};
        return std::nullopt;
      };
    }
    recorder().Clear();
    EXPECT_EQ(cdlib::CdForward(16), 0) << qFails;
    // Forward sends a status read, a Q-channel read, a STOP and a PLAY from 16 s on, with no table
    // read. Rewind reads the table before the Q-channel.
    EXPECT_EQ(Requests(), (Strings{"IN 15", "IN 12", "STOP", Play(ten + Seconds(16), LeadOut() - ten - Seconds(16))}))
        << qFails;
    PlayAt(*this, ten);
    recorder().Clear();
    EXPECT_EQ(cdlib::CdRewind(16), 0) << qFails;
    EXPECT_EQ(
        Requests(),
        Join({{"IN 15"}, TableRead(5), {"IN 12", "STOP", Play(ten - Seconds(16), LeadOut() - ten + Seconds(16))}}))
        << qFails;
    recorder().inject = nullptr;
  }
}

TEST_F(Seeking, ForwardNearTheLeadOutLeavesTheAudioStopped) {
  struct Case {
    std::uint32_t before;  // frames before the lead-out the play stands
    Strings tail;          // the requests after the status read
  };
  const std::vector<Case> cases = {
      {Seconds(10), {"IN 12", "STOP"}},
      {Seconds(16), {"IN 12", "STOP"}},                              // exactly at the end: nothing to play
      {Seconds(16) + 1, {"IN 12", "STOP", Play(LeadOut() - 1, 1)}},  // one frame earlier: one frame
  };
  for (const Case& c : cases) {
    PlayAt(*this, LeadOut() - c.before);
    recorder().Clear();
    EXPECT_EQ(cdlib::CdForward(16), 0) << c.before;
    EXPECT_EQ(Requests(), Join({{"IN 15"}, c.tail})) << c.before;
    // Audio plays only in the case that sent a PLAY.
    EXPECT_EQ(drive().state().play.audio == platform::Audio::Playing, c.tail.size() == 3) << c.before;
  }
}

TEST_F(Seeking, RewindNearTheStartPlaysFromTrackOne) {
  // Rewinding 16 s from 5 s into track 1 is cut at track 1's start.
  PlayAt(*this, TrackStart(1) + Seconds(5));
  recorder().Clear();
  EXPECT_EQ(cdlib::CdRewind(16), 0);
  EXPECT_EQ(Requests().back(), Play(TrackStart(1), LeadOut() - TrackStart(1)));
}

TEST_F(Seeking, NothingActiveSendsOnlyTheStatusRead) {
  // With nothing active, each seek returns 35 after the status read alone.
  EXPECT_EQ(cdlib::CdForward(16), 35);
  EXPECT_EQ(cdlib::CdRewind(16), 35);
  EXPECT_EQ(Requests(), (Strings{"IN 15", "IN 15"}));
}

TEST_F(Seeking, AFailedStopEndsTheSeek) {
  for (const auto& [name, seek] : {std::pair{"forward", &cdlib::CdForward}, std::pair{"rewind", &cdlib::CdRewind}}) {
    PlayAt(*this, 10 * 4500);
    recorder().inject = [](const testing_support::Call& c) -> std::optional<Injection> {
      // 0x85 is the STOP command. Its error becomes the seek's result, and nothing follows it.
      if (c.request[2] == 0x85) return Injection{ErrorStatus(0x0C)};
      return std::nullopt;
    };
    recorder().Clear();
    EXPECT_EQ(seek(16), 0x0C) << name;
    EXPECT_EQ(Requests().back(), "STOP") << name;
    recorder().inject = nullptr;
  }
}

TEST_F(Seeking, RewindFromTheLeadOutAreaSendsNoWrappedCount) {
  PlayAt(*this, TrackStart(5));
  recorder().patch = [this](std::span<std::uint8_t>, std::span<std::uint8_t> block) {
    // Moves the reported head 30 s past the lead-out. Rewinding 16 s still leaves it past the end,
    // so no PLAY is sent and the result is 0.
    if (block.size() == 11 && block[0] == 12) {  // the head reported 30 s into the lead-out
      const std::uint32_t at = LeadOut() + Seconds(30);
      block[8] = static_cast<std::uint8_t>(at / 4500);
      block[9] = static_cast<std::uint8_t>(at % 4500 / 75);
      block[10] = static_cast<std::uint8_t>(at % 75);
    }
  };
  recorder().Clear();
  EXPECT_EQ(cdlib::CdRewind(16), 0);
  for (const auto& r : Requests()) EXPECT_EQ(r.rfind("PLAY", 0), std::string::npos) << r;
}

TEST_F(Seeking, EveryEntryPointEndsAPauseAndPlaysAgain) {
  const std::vector<std::pair<const char*, std::function<cdlib::CdResult()>>> calls = {
      {"play", [] { return cdlib::CdPlay(1, 0, -1); }},
      {"next", cdlib::CdNextTrack},
      {"previous", cdlib::CdPrevTrack},
      {"forward", [] { return cdlib::CdForward(16); }},
      {"rewind", [] { return cdlib::CdRewind(16); }},
  };
  for (const auto& [name, call] : calls) {
    PlayAt(*this, TrackStart(3) + Seconds(60));
    // Each entry point starts from a paused play, must send exactly one STOP, and leaves audio
    // playing.
    ASSERT_EQ(cdlib::CdPause(), 0);
    ASSERT_EQ(drive().state().play.audio, platform::Audio::Paused);
    recorder().Clear();
    EXPECT_EQ(call(), 0) << name;
    const Strings r = Requests();
    EXPECT_EQ(std::count(r.begin(), r.end(), "STOP"), 1) << name;
    EXPECT_EQ(drive().state().play.audio, platform::Audio::Playing) << name;
  }
}

}  // namespace
