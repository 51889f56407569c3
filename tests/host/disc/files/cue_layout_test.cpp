// A sheet laid out as a drive reports its disc, from its lines and its files' lengths
// alone: no files are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/errors.h"
#include "host/disc/files/cue_sheet.h"

namespace host {

// How gtest shows a segment that differs.
void PrintTo(const Segment& s, std::ostream* out) {
  *out << "{" << s.start << ", " << s.frames << ", " << s.file << ", " << s.offset << "}";
}

}  // namespace host

namespace {

// Expected positions in frames from the disc's start, where the first track begins at 150.
struct TrackAt {
  std::uint32_t pregap;  // index 0
  std::uint32_t start;   // index 1
  bool data = false;
};

// One sheet, with the frame length of each FILE line's file in order, and the TOC and segments it
// must lay out to. Each segment is {start, frames, file, offset}, and file −1 marks silence that
// no file holds.
struct Case {
  const char* what;
  std::string sheet;
  std::vector<std::uint32_t> fileFrames;
  std::vector<TrackAt> tracks;
  std::uint32_t leadOut;
  std::vector<host::Segment> segments;
};

// For example, in the first case INDEX 01 00:05:00 is 5 × 75 = 375 frames into a.bin, so track 2
// starts at 150 + 375 = 525. Its segment runs 1000 − 375 = 625 frames from offset 375, and the
// lead-out is 150 + 1000 = 1150. In the third case, POSTGAP adds 75 silent frames at 300 and
// PREGAP adds 150 at 375. Track 2's INDEX 01 at 00:02:00 then reads a.wav from offset 150.
TEST(CueLayout, TracksGapsAndFilesLandWhereDrivesReportThem) {
  const Case cases[] = {
      {"one file, two tracks",
       "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n",
       {1000},
       {{150, 150}, {525, 525}},
       1150,
       {{150, 375, 0, 0}, {525, 625, 0, 375}}},
      {"INDEX 00 in the file before",
       "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:03:00\n"
       "FILE b.wav WAVE\nINDEX 01 00:00:00\n",
       {300, 200},
       {{150, 150}, {375, 450}},
       650,
       {{150, 225, 0, 0}, {375, 75, 0, 225}, {450, 200, 1, 0}}},
      {"PREGAP and POSTGAP are silence the files do not hold",
       "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nPOSTGAP 00:01:00\nTRACK 02 AUDIO\nPREGAP 00:02:00\n"
       "INDEX 01 00:02:00\n",
       {300},
       {{150, 150}, {375, 525}},
       675,
       {{150, 150, 0, 0}, {300, 75, -1, 0}, {375, 150, -1, 0}, {525, 150, 0, 150}}},
      {"a data track, then audio from a second file",
       "FILE d.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nFILE a.bin BINARY\nTRACK 02 AUDIO\n"
       "INDEX 00 00:00:00\nINDEX 01 00:02:00\n",
       {750, 300},
       {{150, 150, true}, {900, 1050}},
       1200,
       {{150, 750, 0, 0}, {900, 150, 1, 0}, {1050, 150, 1, 150}}},
      {"the same file named twice is two stretches of the stream",
       "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE a.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
       {100, 100},
       {{150, 150}, {250, 250}},
       350,
       {{150, 100, 0, 0}, {250, 100, 1, 0}}},
  };
  for (const Case& c : cases) {
    // Only the sheet text and the given lengths are used. The file names are never opened.
    const host::SheetLines lines = host::ReadSheetLines("s.cue", c.sheet);
    const host::FilesLayout layout = host::LayOutSheet("s.cue", lines, c.fileFrames);
    // Tracks in the TOC are indexed from 0, so track i + 1 is tracks[i].
    ASSERT_EQ(layout.toc.lastTrack, c.tracks.size()) << c.what;
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
      EXPECT_EQ(layout.toc.tracks[i].pregap, c.tracks[i].pregap) << c.what << ", track " << i + 1;
      EXPECT_EQ(layout.toc.tracks[i].start, c.tracks[i].start) << c.what << ", track " << i + 1;
      EXPECT_EQ(layout.toc.tracks[i].data, c.tracks[i].data) << c.what << ", track " << i + 1;
    }
    EXPECT_EQ(layout.toc.leadOut, c.leadOut) << c.what;
    EXPECT_EQ(layout.segments, c.segments) << c.what;
  }
}

// The error names the sheet and the line of the offending TRACK. In the first case, 00:02:00 is
// frame 150 of a 150-frame file, which is already past its end. In the third case, 00:00:10 is 10
// frames, before track 1's 75.
TEST(CueLayout, ATrackOutsideItsFileIsNamed) {
  struct Bad {
    std::string sheet;
    std::vector<std::uint32_t> fileFrames;
    std::string says;
  };
  const Bad cases[] = {
      {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:02:00\n",
       {150},
       "s.cue:2: track 1 starts beyond the end of a.bin"},
      {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:01:00\nINDEX 01 00:01:00\n"
       "FILE b.bin BINARY\nTRACK 03 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:00\n",
       {150, 0},
       "s.cue:8: track 3 starts beyond the end of b.bin"},
      {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:01:00\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n",
       {300},
       "s.cue:4: track 2 starts before the track before it"},
  };
  for (const Bad& c : cases) {
    const host::SheetLines lines = host::ReadSheetLines("s.cue", c.sheet);
    try {
      host::LayOutSheet("s.cue", lines, c.fileFrames);
      // Reached only if the sheet was accepted. Any exception other than DiscError propagates and
      // fails the test.
      ADD_FAILURE() << c.says << ": laid out";
    } catch (const host::DiscError& e) {
      EXPECT_EQ(std::string(e.what()), c.says);
    }
  }
}

}  // namespace
