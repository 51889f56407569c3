// Disc images and sound: fixtures made here (every frame's samples carry the frame's
// own absolute address), read back through the drive into a WAV recording.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <functional>

#include <filesystem>
#include <fstream>
#include <thread>

#include "cdlib/internal.h"
#include "host/app/run.h"
#include "host/common/errors.h"
#include "host/disc/open_disc.h"
#include "host/machine/machine.h"
#include "host/present/snapshot.h"
#include "host/script/script.h"
#include "host/sound/sdl_audio.h"
#include "host/sound/sound_setup.h"
#include "host/sound/wav_recorder.h"
#include "platform/bytes.h"
#include "tests/support/disc_errors.h"
#include "tests/support/record.h"
#include "tests/support/screen_fixture.h"

namespace {

namespace fs = std::filesystem;

// The two samples every sample of a frame holds: the frame's address, and a check.
std::pair<std::int16_t, std::int16_t> Code(std::uint32_t absolute) {
  // The left sample is the address cut to 16 bits, which holds every address these fixtures use
  // (all below 4200), and the right is that address XORed with a fixed mask. A frame that reads as
  // (0, 0) therefore cannot be a coded frame: even frame 0 would carry the mask on its right.
  return {static_cast<std::int16_t>(absolute), static_cast<std::int16_t>(absolute ^ 0x5A5A)};
}

class Images : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at once out of each other's folders;
    // TearDown removes the whole folder, so each test starts empty.
    dir_ = fs::path(::testing::TempDir()) / ("images-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Raw sectors for absolute frames [from, from + frames); `append` adds them to the file.
  void WriteBin(const std::string& name, std::uint32_t from, std::uint32_t frames, bool append = false) {
    // Without `append` the file is truncated, so a second call with `append` set is the way to
    // leave a hole in the addresses, as "mc.bin" holds 150 to 449 and then 525 to 824.
    std::ofstream out(Path(name), append ? std::ios::binary | std::ios::app : std::ios::binary);
    platform::Sector s{};
    for (std::uint32_t f = from; f < from + frames; ++f) {
      const auto [l, r] = Code(f);
      // Each of the 588 stereo samples takes four bytes, left word then right, so 588 × 4 = 2352
      // bytes fill the sector exactly.
      for (std::size_t i = 0; i < platform::kSamplesPerFrame; ++i) {
        platform::Put16(s, i * 4, static_cast<std::uint16_t>(l));
        platform::Put16(s, i * 4 + 2, static_cast<std::uint16_t>(r));
      }
      out.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
    }
  }
  // The same as a FLAC file, through libsndfile.
  void WriteFlac(const std::string& name, std::uint32_t from, std::uint32_t frames) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<short> samples;
    for (std::uint32_t fr = from; fr < from + frames; ++fr) {
      const auto [l, r] = Code(fr);
      for (std::size_t i = 0; i < platform::kSamplesPerFrame; ++i) {
        samples.push_back(l);
        samples.push_back(r);
      }
    }
    // The count passed is sample frames, not shorts: half the interleaved vector.
    sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
    sf_close(f);
  }
  void WriteText(const std::string& name, const std::string& text) { std::ofstream(Path(name)) << text; }

  // A disc of four tracks in four files: audio; data; audio in a (mislabelled) FLAC file
  // with a two-second INDEX 00 pregap; audio after a one-second PREGAP of silence.
  std::string MakeSheet() {
    // t1 covers 150 to 899 and t2 covers 900 to 1274. t3 starts at 1275 with 150 pregap frames
    // held in the file, so INDEX 01 falls at 1425 and the file ends at 3675. t4's one-second
    // PREGAP is 3675 to 3749 and is not in any file; its audio is 3750 to 4199, so the lead-out is
    // 4200.
    WriteBin("t1.bin", 150, 750);
    WriteBin("t2.bin", 900, 375);
    WriteFlac("t3.flac", 1275, 150 + 2250);
    WriteBin("t4.bin", 3750, 450);
    WriteText("disc.cue",
              "REM made by the test\n"
              "FILE \"t1.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "FILE \"t2.bin\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n"
              "FILE \"t3.flac\" WAVE\n  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
              "FILE \"t4.bin\" BINARY\n  TRACK 04 AUDIO\n    PREGAP 00:01:00\n    INDEX 01 00:00:00\n");
    return Path("disc.cue");
  }

  // Runs a headless script on the disc with a WAV recording; returns the frames the
  // recording holds, decoded, and leaves the screen text of `text` lines in files.
  std::vector<std::uint32_t> RecordFrames(const platform::DiscSource& disc, const std::string& script) {
    // The recording comes back as interleaved shorts, left then right.
    const std::vector<short> samples = testing_support::RecordSamples(disc, script, Path("out.wav"));
    // Every frame is 588 identical samples: read one per frame, and check the rest.
    std::vector<std::uint32_t> frames;
    // Anything but whole frames of 1176 shorts means the recording split a frame.
    EXPECT_EQ(samples.size() % (platform::kSamplesPerFrame * 2), 0u);
    for (std::size_t i = 0; i + 1 < samples.size(); i += platform::kSamplesPerFrame * 2) {
      const auto address = static_cast<std::uint16_t>(samples[i]);
      // An unreadable frame is recorded as zeros on both sides, and it is pushed as address 0;
      // that is the sign the shrink test looks for.
      const bool silent = address == 0 && samples[i + 1] == 0;  // a frame that could not be read
      for (std::size_t k = i; k < i + platform::kSamplesPerFrame * 2 && k + 1 < samples.size(); k += 2) {
        EXPECT_EQ(static_cast<std::uint16_t>(samples[k]), address);
        EXPECT_EQ(static_cast<std::uint16_t>(samples[k + 1]),
                  silent ? 0 : static_cast<std::uint16_t>(address ^ 0x5A5A));
        // Stopping at the first failure keeps one bad frame from producing up to 588 further
        // messages.
        if (::testing::Test::HasFailure()) return frames;
      }
      frames.push_back(address);
    }
    return frames;
  }

  // Half-open: `to` itself is not added.
  static void AppendRange(std::vector<std::uint32_t>& v, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t f = from; f < to; ++f) v.push_back(f);
  }

  fs::path dir_;
};

TEST_F(Images, SheetTableOfContents) {
  const auto disc = host::OpenDisc(MakeSheet()).disc;
  const platform::DiscToc& toc = disc->Toc();
  EXPECT_EQ(toc.firstTrack, 1);
  EXPECT_EQ(toc.lastTrack, 4);
  const std::vector<platform::TrackEntry> expected = {
      {150, 150, false}, {900, 900, true}, {1425, 1275, false}, {3750, 3675, false}};
  // Each entry is {start, where its pregap begins, data}: track 3's pregap begins at 1275 while
  // its INDEX 01 is at 1425.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(toc.tracks[i], expected[i]) << "track " << i + 1;
  EXPECT_EQ(toc.leadOut, 4200u);
  // Audio comes from the right file at the right place, silence in the PREGAP.
  platform::Sector s{};
  // The frames are the first and last of t1, one inside t3's INDEX 00 pregap (which the FLAC file
  // holds, so it carries its code), t3's INDEX 01, t3's last frame, and t4's first and last.
  for (const std::uint32_t f : {150u, 899u, 1300u, 1425u, 3674u, 3750u, 4199u}) {
    ASSERT_TRUE(disc->ReadAudio(f, s));
    EXPECT_EQ(platform::Get16(s, 0), f) << f;
    // Byte 2348 is the left word of the sector's last sample (587 × 4), so both ends of the sector
    // are checked.
    EXPECT_EQ(platform::Get16(s, 2351 - 3), f) << f;
  }
  // 3700 lies in t4's PREGAP, which no file holds, so it reads as silence.
  ASSERT_TRUE(disc->ReadAudio(3700, s));
  EXPECT_EQ(platform::Get16(s, 0), 0);
}

// Sheets as the tools in the wild write them. Each file's frames are coded with the disc
// address they must land on, so a frame read back tells where it came from (0: silence).
TEST_F(Images, SheetLayoutsAsDrivesReportThem) {
  // In `frames`, a code of 0 means the disc frame must read as silence.
  struct Case {
    std::string name;
    std::function<void()> make;  // writes the files and the sheet
    std::vector<platform::TrackEntry> tracks;
    std::uint32_t leadOut;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> frames;  // disc frame, code heard
  };
  const std::vector<Case> cases = {
      {"mixed case keywords",
       [this] {
         // The file holds frame 0 to 299 at disc 150 to 449. PREGAP inserts 75 silent frames, 450
         // to 524, and INDEX 01 at 4 s (file frame 300) lands at 525, so the lead-out is 825.
         WriteBin("mc.bin", 150, 300);
         WriteBin("mc.bin", 525, 300, true);
         WriteText("mixed.cue",
                   "file \"mc.bin\" binary\n  track 01 audio\n    index 01 00:00:00\n"
                   "  Track 02 Audio\n    pregap 00:01:00\n    Index 01 00:04:00\n");
       },
       {{150, 150, false}, {525, 450, false}},
       825,
       {{150, 150}, {449, 449}, {450, 0}, {524, 0}, {525, 525}, {824, 824}}},
      {"a Windows path",
       [this] {
         fs::create_directories(dir_ / "Disc 1");
         // The contents are FLAC although the name says WAV. The sheet names the file with a
         // backslash and ends its lines with CRLF.
         WriteFlac("Disc 1/Track 01.wav", 150, 200);
         WriteText("windows.cue",
                   "FILE \"Disc 1\\Track 01.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n");
       },
       {{150, 150, false}},
       350,
       {{150, 150}, {349, 349}}},
      {"a file named in another case",
       [this] {
         fs::create_directories(dir_ / "Rips");
         WriteBin("Rips/Track.bin", 150, 100);
         // The sheet's name differs from the file on disk only in case, in both the folder and the
         // file.
         WriteText("case.cue", "FILE \"rips/TRACK.BIN\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
       },
       {{150, 150, false}},
       250,
       {{150, 150}, {249, 249}}},
      {"gaps in the previous file",
       [this] {
         // Track 2's INDEX 00 at 5 s (375 frames into a.bin) puts its pregap at 525. That pregap
         // runs to a.bin's end at 674, and b.bin's INDEX 01 opens at 675.
         WriteBin("a.bin", 150, 525);  // track 1, then track 2's two-second gap
         WriteBin("b.bin", 675, 300);
         WriteText("gaps.cue",
                   "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    INDEX 00 00:05:00\nFILE \"b.bin\" BINARY\n    INDEX 01 00:00:00\n");
       },
       {{150, 150, false}, {675, 525, false}},
       975,
       {{524, 524}, {525, 525}, {674, 674}, {675, 675}, {974, 974}}},
      {"PREGAP and INDEX 00 together",
       [this] {
         WriteBin("p.bin", 150, 300);
         WriteBin("p.bin", 525, 300, true);
         // Track 2's pregap starts with the PREGAP's 75 silent frames at 450, before INDEX 00.
         // INDEX 00 at file frame 300 lands on 525 and INDEX 01 at file frame 450 lands on 675.
         WriteText("both.cue",
                   "FILE \"p.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    PREGAP 00:01:00\n    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n");
       },
       {{150, 150, false}, {675, 450, false}},
       825,
       {{449, 449}, {450, 0}, {524, 0}, {525, 525}, {674, 674}, {675, 675}}},
      {"POSTGAP on a middle track",
       [this] {
         WriteBin("q.bin", 150, 375);
         WriteBin("q.bin", 675, 225, true);
         // Track 2's data is file frames 150 to 374, at disc 300 to 524. POSTGAP adds 150 silent
         // frames, 525 to 674, so track 3's INDEX 01 at file frame 375 lands on 675, with no
         // pregap of its own.
         WriteText("post.cue",
                   "FILE \"q.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n    POSTGAP 00:02:00\n"
                   "  TRACK 03 AUDIO\n    INDEX 01 00:05:00\n");
       },
       {{150, 150, false}, {300, 300, false}, {675, 675, false}},
       900,
       {{299, 299}, {300, 300}, {524, 524}, {525, 0}, {674, 0}, {675, 675}, {899, 899}}},
      {"the commands of the CDRWIN manual",
       [this] {
         WriteBin("m.bin", 150, 300);
         WriteBin("m.bin", 600, 300, true);
         // The metadata commands and track 1's INDEX 02 must be accepted without changing the
         // layout. PREGAP gives silence from 450 to 599, and POSTGAP adds 900 to 974 after the
         // file's last frame, so the lead-out is 975.
         WriteText("manual.cue",
                   "CATALOG 1234567890123\nCDTEXTFILE \"manual.cdt\"\nPERFORMER \"The Band\"\nTITLE \"The Album\"\n"
                   "FILE \"m.bin\" BINARY\n  TRACK 01 AUDIO\n    FLAGS DCP\n    ISRC ABCDE1234567\n"
                   "    SONGWRITER \"Somebody\"\n    INDEX 01 00:00:00\n    INDEX 02 00:02:00\n"
                   "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:04:00\n    POSTGAP 00:01:00\n");
       },
       {{150, 150, false}, {600, 450, false}},
       975,
       {{449, 449}, {450, 0}, {599, 0}, {600, 600}, {899, 899}, {900, 0}, {974, 0}}},
  };
  for (const Case& c : cases) {
    c.make();
    std::string sheet;
    // Each case's sheet is removed before the next case runs, so the only .cue left is the one
    // this case wrote; the data files stay.
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().extension() == ".cue") sheet = e.path().string();
    }
    std::unique_ptr<platform::DiscSource> disc;
    // A case that will not open is reported under its own name, and the loop goes on to the other
    // cases.
    try {
      disc = host::OpenDisc(sheet).disc;
    } catch (const host::DiscError& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
    fs::remove(sheet);
    if (!disc) continue;
    const platform::DiscToc& toc = disc->Toc();
    ASSERT_EQ(toc.lastTrack, c.tracks.size()) << c.name;
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
      EXPECT_EQ(toc.tracks[i], c.tracks[i]) << c.name << ", track " << i + 1;
    }
    EXPECT_EQ(toc.leadOut, c.leadOut) << c.name;
    platform::Sector sector{};
    for (const auto& [frame, code] : c.frames) {
      disc->ReadAudio(frame, sector);
      EXPECT_EQ(platform::Get16(sector, 0), static_cast<std::uint16_t>(code)) << c.name << ", frame " << frame;
    }
  }
}

TEST_F(Images, AFileNamedOnlyByCaseAmongTwoIsAClearError) {
  WriteBin("Dup.bin", 150, 100);
  // Both names exist beside the sheet's "dup.bin", and neither matches it exactly. The expected
  // error gives the sheet's line and the count of near matches instead of picking one.
  WriteBin("DUP.BIN", 150, 100);
  WriteText("dup.cue", "FILE \"dup.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  try {
    host::OpenDisc(Path("dup.cue"));
    ADD_FAILURE() << "opened";
  } catch (const host::DiscError& e) {
    EXPECT_EQ(std::string(e.what()), Path("dup.cue") + ":1: " + Path("dup.bin") +
                                         ": No such file or directory (2 files differ from it only in case)");
  }
}

TEST_F(Images, OneBinForTheWholeDisc) {
  // One file holds 1500 frames. Track 2's INDEX 00 at 8 s and INDEX 01 at 10 s land on 750 and
  // 900, and the lead-out is 150 + 1500 = 1650.
  WriteBin("all.bin", 150, 1500);
  WriteText("all.cue",
            "FILE \"all.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
            " TRACK 02 AUDIO\n  INDEX 00 00:08:00\n  INDEX 01 00:10:00\n");
  const auto disc = host::OpenDisc(Path("all.cue")).disc;
  EXPECT_EQ(disc->Toc().tracks[1].start, 900u);
  EXPECT_EQ(disc->Toc().tracks[1].pregap, 750u);
  EXPECT_EQ(disc->Toc().leadOut, 1650u);
}

// A sheet may call a real WAV file BINARY: its header is read and its samples decoded,
// while the raw sectors beside it are never taken for some other format.
TEST_F(Images, AWavNamedBinaryIsDecoded) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(Path("w.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> samples;
  // The WAV holds frames coded 300 to 399, right after r.bin's 150 to 299.
  for (std::uint32_t fr = 300; fr < 400; ++fr) {
    for (std::size_t i = 0; i < platform::kSamplesPerFrame; ++i) {
      samples.push_back(Code(fr).first);
      samples.push_back(Code(fr).second);
    }
  }
  sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
  sf_close(f);
  WriteBin("r.bin", 150, 150);
  WriteText("w.cue",
            "FILE \"r.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
            "FILE \"w.wav\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
  const auto disc = host::OpenDisc(Path("w.cue")).disc;
  ASSERT_EQ(disc->Toc().lastTrack, 2);
  // Track 2 starting exactly at 300 and ending at 400 shows that the WAV's header was not counted
  // as sector bytes.
  EXPECT_EQ(disc->Toc().tracks[1].start, 300u);
  EXPECT_EQ(disc->Toc().leadOut, 400u);
  for (const std::uint32_t frame : {150u, 299u, 300u, 350u, 399u}) {
    platform::Sector s{};
    ASSERT_TRUE(disc->ReadAudio(frame, s)) << frame;
    EXPECT_EQ(static_cast<std::int16_t>(platform::Get16(s, 0)), Code(frame).first) << "frame " << frame;
    // Byte 2350 is the right word of the sector's last sample (587 × 4 + 2).
    EXPECT_EQ(static_cast<std::int16_t>(platform::Get16(s, 2350)), Code(frame).second) << "frame " << frame;
  }
}

// A rip's sectors with no sheet are raw CD audio, one track; with the sheet of the same
// name beside them, the sheet plays.
TEST_F(Images, ABinWithoutItsSheetIsRawCdAudio) {
  WriteBin("rip.bin", 150, 300);
  const host::OpenedDisc raw = host::OpenDisc(Path("rip.bin"));
  EXPECT_EQ(raw.disc->Toc().lastTrack, 1);
  EXPECT_EQ(raw.disc->Toc().tracks[0].start, 150u);
  // 300 frames from 150 end at 450.
  EXPECT_EQ(raw.disc->Toc().leadOut, 450u);
  platform::Sector s{};
  ASSERT_TRUE(raw.disc->ReadAudio(160, s));
  EXPECT_EQ(static_cast<std::int16_t>(platform::Get16(s, 0)), Code(160).first) << "frame for frame";
  WriteText("rip.cue",
            "FILE \"rip.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
            " TRACK 02 AUDIO\n  INDEX 01 00:02:00\n");
  // The same .bin path now opens through "rip.cue", which splits it into two tracks at 2 s.
  EXPECT_EQ(host::OpenDisc(Path("rip.bin")).disc->Toc().lastTrack, 2) << "its sheet";
}

TEST_F(Images, RecordingHoldsExactlyTheFramesPlayed) {
  const auto disc = host::OpenDisc(MakeSheet()).disc;
  const auto frames = RecordFrames(*disc,
                                   "key p\nwait 2\nkey a\nwait 1\nkey c\nwait 1\nkey n\nwait 1\n"
                                   "key f\nwait 1\nkey r\nwait 1\npoll\ntext " +
                                       Path("screen.txt") + "\nkey s\nwait 1\n");
  std::vector<std::uint32_t> expected;
  // Two seconds is 150 frames at 75 a second.
  AppendRange(expected, 150, 300);    // P: track 1 from its start, two seconds
  // The recording skips the paused second: it holds frames only while playing.
  AppendRange(expected, 300, 375);    // A, then C: on from where it paused
  AppendRange(expected, 1425, 1500);  // N: track 2 is data, so track 3
  // F moves 16 × 75 = 1200 frames on from 1500; R then goes back 1200 from 2775.
  AppendRange(expected, 2700, 2775);  // F: 16 seconds on
  AppendRange(expected, 1575, 1650);  // R: 16 seconds back
  EXPECT_EQ(frames, expected);
  // The readout showed the frame being heard: 1650 is 00:22:00 on the disc.
  std::ifstream text(Path("screen.txt"));
  std::string line;
  // The readout is on the screen's sixteenth line.
  for (int i = 0; i < 16; ++i) std::getline(text, line);
  // 1650 / 75 = 22 s on the disc, and (1650 − 1425) / 75 = 3 s into track 3.
  EXPECT_EQ(line, "                Disc -  0:22    Track - 3  0: 3    Vol -  0:54");
}

TEST_F(Images, AFileThatShrinksWhilePlayingGivesSilence) {
  const auto disc = host::OpenDisc(MakeSheet()).disc;
  // 200 sectors remain, enough for frames 150 to 349.
  fs::resize_file(Path("t1.bin"), 2352 * 200);  // frames 150 to 349 remain
  const auto frames = RecordFrames(*disc, "key p\nwait 4\nkey s\n");
  ASSERT_EQ(frames.size(), 300u) << "four seconds were played, heard or not";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The frames past 349 still take their place in time, as silence (address 0).
    EXPECT_EQ(frames[i], i < 200 ? 150 + i : 0u) << i;
  }
}

TEST_F(Images, PregapReportsIndexZeroCountingDown) {
  const auto disc = host::OpenDisc(MakeSheet()).disc;
  platform::ManualClock clock;
  platform::Memory memory;
  platform::EmulatedDrive drive(clock, disc.get());
  platform::EmulatedMscdex mscdex(memory);
  mscdex.AddDrive(3, drive);
  cdlib::CdAttach(mscdex, memory);
  std::uint16_t count = 0;
  ASSERT_EQ(cdlib::CdInit(count), 0);
  // Play starts at 1275, the start of track 3's INDEX 00 pregap.
  ASSERT_EQ(cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(1275), 1000, 1), 0);
  // Half a second is 37.5 frames; the expected position, 1312, is 1275 + 37.
  clock.Advance(std::chrono::milliseconds(500));
  cdlib::QChannelPosition q;
  ASSERT_EQ(cdlib::CdQChannel(q), 0);
  EXPECT_EQ(q.bytes[0], 0x03);                                               // track 3
  EXPECT_EQ(q.bytes[1], 0);                                                  // index 0
  // Q channel times are minutes, seconds and frames, so 4500 frames a minute and 75 a second. In
  // the pregap the time counts down to INDEX 01: 1425 − 1312 = 113 frames.
  EXPECT_EQ(q.bytes[2] * 4500 + q.bytes[3] * 75 + q.bytes[4], 1425 - 1312);  // counting down to the start
  cdlib::CdDetach();
}

TEST_F(Images, CdrdaoTocThroughLibcdio) {
  WriteBin("a.bin", 150, 1500);
  WriteText("a.toc",
            "CD_DA\n\nTRACK AUDIO\nFILE \"a.bin\" 0 00:10:00\n\nTRACK AUDIO\nFILE \"a.bin\" 00:10:00 00:10:00\n");
  const auto disc = host::OpenDisc(Path("a.toc")).disc;
  EXPECT_EQ(disc->Toc().lastTrack, 2);
  EXPECT_EQ(disc->Toc().tracks[1].start, 900u);
  EXPECT_EQ(disc->Toc().leadOut, 1650u);
  platform::Sector s{};
  // Frame 1000 is file sector 850, and it must carry its own disc address.
  ASSERT_TRUE(disc->ReadAudio(1000, s));
  EXPECT_EQ(platform::Get16(s, 0), 1000);
}

TEST_F(Images, MalformedImagesGiveOneClearError) {
  WriteBin("ok.bin", 150, 100);
  WriteBin("cut.bin", 150, 100);
  // 50 sectors plus 1000 bytes is 118 600 bytes, the size the expected message quotes.
  fs::resize_file(Path("cut.bin"), 2352 * 50 + 1000);
  WriteText("missing.cue", "FILE \"nowhere.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
  WriteText("truncated.cue", "FILE \"cut.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
  // 99 is not a valid seconds field.
  WriteText("badtime.cue", "FILE \"ok.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:99:00\n");
  WriteText("badline.cue", "FILE \"ok.bin\" BINARY\n TRACK 01 AUDIO\n  FROBNICATE\n");
  WriteText("frame75.cue", "FILE \"ok.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:75\n");
  // Track 2 at 30 s is disc frame 2400, but ok.bin ends at 249.
  WriteText("beyond.cue",
            "FILE \"ok.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 01 00:30:00\n");
  WriteText("notracks.cue", "REM nothing here\n");
  WriteText("empty.cue", "");
  WriteText("garbage.toc", "this is not a toc\n");
  // Each case pairs a path with text its error is expected to show.
  const testing_support::DiscErrorCase cases[] = {
      {Path("missing.cue"), "missing.cue:1: "},
      {Path("truncated.cue"), "not a whole number of 2352-byte sectors"},
      {Path("badtime.cue"), "badtime.cue:3: INDEX"},
      {Path("badline.cue"), "badline.cue:3: unknown command 'FROBNICATE'"},
      {Path("frame75.cue"), "frame75.cue:3: INDEX"},  // a second holds frames 0 to 74
      {Path("beyond.cue"), "beyond.cue:4: track 2 starts beyond the end"},
      {Path("notracks.cue"), "holds no TRACK"},
      {Path("empty.cue"), "is empty"},
      {Path("absent.cue"), "absent.cue: No such file or directory"},
      {dir_.string(), "holds no audio"},  // a folder of sheets and raw sectors: no audio files
      {Path("garbage.toc"), "garbage.toc: "},
      {Path("cut.bin"), "cut.bin: is 118600 bytes, not whole 2352-byte CD sectors"},  // and no sheet
  };
  testing_support::ExpectDiscErrors(cases);
}

}  // namespace
