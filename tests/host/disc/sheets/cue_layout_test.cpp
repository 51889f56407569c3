// A sheet laid out as a drive reports its disc, from its lines and its files' lengths
// alone: no files are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/errors.h"
#include "host/disc/sheets/cue_layout.h"

namespace host {

// How gtest shows a segment that differs.
void PrintTo(const Segment& s, std::ostream* out) {
  *out << "{" << s.start << ", " << s.frames << ", " << s.file << ", " << s.offset << "}";
}

}  // namespace host

namespace {

// A track's place on the disc in absolute frames, lead-in's 150 included: where a track has no
// INDEX 00 its pregap equals its start, as in the first case (150, 150).
struct TrackAt {
  std::uint32_t pregap;  // index 0
  std::uint32_t start;   // index 1
  bool data = false;
};

// One sheet with the frame length of each of its FILE lines, in order, and the track table and
// segments it must lay out to.
struct Case {
  const char* what;
  std::string sheet;
  std::vector<std::uint32_t> fileFrames;
  std::vector<TrackAt> tracks;
  std::uint32_t leadOut;
  // Each segment is {disc start, frames, file index, offset in that file}; a file index of -1 is
  // silence no file holds.
  std::vector<host::Segment> segments;
};

TEST(CueLayout, TracksGapsAndFilesLandWhereDrivesReportThem) {
  // First case traced: 00:05:00 is 5 × 75 = 375 frames into a.bin, so track 2 starts at 150 + 375
  // = 525, the first segment runs 375 frames to it, and the lead-out is 150 + 1000 = 1150.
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
  // Lengths are handed in as numbers, so the same sheet can be laid out against any sizes without
  // a file on disk.
  for (const Case& c : cases) {
    const host::SheetLines lines = host::ReadSheetLines("s.cue", c.sheet);
    const host::FilesLayout layout = host::LayOutSheet("s.cue", lines, c.fileFrames);
    // The track count is checked first and asserted, since the loop below indexes the expected
    // tracks by it.
    ASSERT_EQ(layout.toc.lastTrack, c.tracks.size()) << c.what;
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
      EXPECT_EQ(layout.toc.tracks[i].pregap, c.tracks[i].pregap) << c.what << ", track " << i + 1;
      EXPECT_EQ(layout.toc.tracks[i].start, c.tracks[i].start) << c.what << ", track " << i + 1;
      EXPECT_EQ(layout.toc.tracks[i].data, c.tracks[i].data) << c.what << ", track " << i + 1;
    }
    EXPECT_EQ(layout.toc.leadOut, c.leadOut) << c.what;
    // Segments compare as a whole, so one split in the wrong place or one extra silent stretch
    // fails the case.
    EXPECT_EQ(layout.segments, c.segments) << c.what;
  }
}

// A track that cannot land in its file is refused with the sheet's name and the line of its TRACK
// command, not laid out short.
TEST(CueLayout, ATrackOutsideItsFileIsNamed) {
  struct Bad {
    std::string sheet;
    std::vector<std::uint32_t> fileFrames;
    std::string says;
  };
  // The first two start exactly at their file's end (150 of 150 frames, 0 of 0), and that is
  // already beyond; the third's 00:00:10 is 10 frames, under track 1's 75.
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
    // Only a DiscError counts as refusal; any other exception escapes the test and fails it.
    try {
      host::LayOutSheet("s.cue", lines, c.fileFrames);
      ADD_FAILURE() << c.says << ": laid out";
    } catch (const host::DiscError& e) {
      EXPECT_EQ(std::string(e.what()), c.says);
    }
  }
}

// How a sheet's lines are read, as tools write them: blanks and tabs between words, CR LF,
// keywords in any case, names quoted or bare, and the first line that is no part of a
// sheet named with what is wrong.
TEST(CueLines, WordsTimesAndLineEndsAsToolsWriteThem) {
  // One FILE and one TRACK, read line by line only; times stay relative to the file, so 00:00:00
  // is 0, not 150.
  struct Good {
    std::string sheet;
    std::string file;
    std::string type;
    std::uint32_t indexOne;  // track 1's INDEX 01
  };
  // 01:02:03 is 60 × 75 + 2 × 75 + 3 = 4653 frames; 99:59:74, the largest time, is 449999; 0:2:0
  // is 150; a last line without a line end still counts.
  const Good good[] = {
      {"FILE \"My Album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "My Album.wav", "WAVE", 0},
      {"file a.flac flac\r\n  track 1 audio\r\n    index 1 01:02:03\r\n", "a.flac", "FLAC", 4653},
      {"FILE\ta.bin\tBINARY\nTRACK\t01\tAUDIO\nINDEX\t01\t99:59:74", "a.bin", "BINARY", 449999},
      {"\xEF\xBB\xBFREM made by a tool\n\nFILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 0:2:0\n", "a.bin", "BINARY", 150},
  };
  for (const Good& c : good) {
    const host::SheetLines lines = host::ReadSheetLines("s.cue", c.sheet);
    ASSERT_EQ(lines.files.size(), 1u) << c.sheet;
    EXPECT_EQ(lines.files[0].name, c.file) << c.sheet;
    EXPECT_EQ(lines.files[0].type, c.type) << c.sheet;
    ASSERT_EQ(lines.tracks.size(), 1u) << c.sheet;
    // Find(1) is dereferenced unchecked, so every good sheet must hold an INDEX 01.
    EXPECT_EQ(lines.tracks[0].Find(1)->frame, c.indexOne) << c.sheet;
  }
  const std::string head = "FILE a.bin BINARY\nTRACK 01 AUDIO\n";
  // Each bad sheet is wrong on one line only, and the message must name that line: seconds to 59,
  // frames to 74, minutes and index numbers to 99.
  const std::pair<std::string, std::string> bad[] = {
      {head + "INDEX 01 00:60:00\n", "s.cue:3: INDEX needs"},
      {head + "INDEX 01 00:00:75\n", "s.cue:3: INDEX needs"},
      {head + "INDEX 01 00:00\n", "s.cue:3: INDEX needs"},
      {head + "INDEX 01 00:00:00:00\n", "s.cue:3: INDEX needs"},
      {head + "INDEX 01 100:00:00\n", "s.cue:3: INDEX needs"},
      {head + "INDEX 01 -1:00:00\n", "s.cue:3: INDEX needs"},
      {head + "INDEX 100 00:00:00\n", "s.cue:3: INDEX needs"},
      {head + "INDEX 01\n", "s.cue:3: INDEX needs"},
      {head + "INDEX x1 00:00:00\n", "s.cue:3: INDEX needs"},
      {head + "INDEX 01 00:00:00\nINDEX 1 00:01:00\n", "s.cue:4: INDEX 1 twice in one track"},
      {"FILE a.bin BINARY\nTRACK 100 AUDIO\n", "s.cue:2: TRACK needs"},
      {"FILE a.bin BINARY\nTRACK 01 AUDIO extra\n", "s.cue:2: TRACK needs"},
      {"FILE a.bin BINARY\nTRACK 01 MODE3/2352\n", "s.cue:2: TRACK needs"},
      {"FILE a.bin\n", "s.cue:1: FILE needs a file name and a type"},
      {"FILE \"a.bin\" TEXT\n", "s.cue:1: unknown FILE type 'TEXT'"},
      {head + "PREGAP 2 seconds\n", "s.cue:3: PREGAP needs a time mm:ss:ff"},
      {head + "INDEX 01 00:00:00\nTRACK 02 AUDIO\r\nfrobnicate now\n", "s.cue:5: unknown command 'FROBNICATE'"},
  };
  // The sheet is read alone, with no layout, so each of these fails while the lines are read.
  for (const auto& [sheet, says] : bad) {
    try {
      host::ReadSheetLines("s.cue", sheet);
      ADD_FAILURE() << sheet << ": read";
    } catch (const host::DiscError& e) {
      // Only the message's start is fixed, leaving the wording after it (what INDEX or TRACK
      // needs) free to change.
      EXPECT_EQ(std::string(e.what()).substr(0, says.size()), says) << sheet;
    }
  }
}

// What a sheet says of the disc beside its layout: its catalogue number, each track's
// ISRC and pre-emphasis; a code not of the standard's form is not shown.
TEST(CueLines, CodesAndPreEmphasisAsTheSheetStatesThem) {
  struct Case {
    std::string lines;  // after the sheet's FILE line, before its track's INDEX
    std::string catalog;
    std::string isrc;
    bool pre;
  };
  // Keywords and flags read in any case and codes are kept in capitals; a malformed code, or an
  // ISRC before its TRACK, is dropped silently, not refused.
  const Case cases[] = {
      {"CATALOG 0724384260958\nTRACK 01 AUDIO\nISRC USEMI9100057\nFLAGS PRE\n", "0724384260958", "USEMI9100057", true},
      {"catalog 0724384260958\ntrack 01 audio\nisrc usemi9100057\nflags dcp pre scms\n", "0724384260958",
       "USEMI9100057", true},
      {"TRACK 01 AUDIO\nFLAGS DCP 4CH\n", "", "", false},
      {"CATALOG 07243842609\nTRACK 01 AUDIO\nISRC US-EMI-91-00057\n", "", "", false},  // not of the form
      {"ISRC USEMI9100057\nTRACK 01 AUDIO\n", "", "", false},                          // before any track
      {"CATALOG 0000000000000\nTRACK 01 AUDIO\n", "", "", false},                      // none, as drives report it
  };
  for (const Case& c : cases) {
    // The sheet is completed with one FILE line before and one INDEX 01 after, so each case reads
    // as a whole sheet.
    const std::string sheet = "FILE a.bin BINARY\n" + c.lines + "INDEX 01 00:00:00\n";
    const host::SheetLines lines = host::ReadSheetLines("s.cue", sheet);
    ASSERT_EQ(lines.tracks.size(), 1u) << sheet;
    EXPECT_EQ(lines.catalog, c.catalog) << sheet;
    EXPECT_EQ(lines.tracks[0].isrc, c.isrc) << sheet;
    EXPECT_EQ(lines.tracks[0].preEmphasis, c.pre) << sheet;
  }
}

}  // namespace
