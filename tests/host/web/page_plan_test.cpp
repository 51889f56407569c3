// How files given to the page make a disc, natively: a table of files stands in for the
// browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/web/page_plan.h"
#include "host/web/plan_text.h"

namespace {

using host::GivenFile;

// A file as the browser knows it: its bytes, and what it decodes to.
struct FakeFile {
  // Becomes the path in the GivenFile the planner sees, and is what sheets and playlists are
  // matched against.
  std::string path;
  std::optional<std::uint64_t> samples;  // none: it does not decode
  // What Text reads back, and the size of a file that does not decode; a sheet's or a playlist's
  // content goes here.
  std::string bytes;
};

// Answers the planner's questions from a table and records them: the lengths asked for, the raw
// forms requested and the lines said. A test can then check what the planner did as well as what
// it built.
class FakeBrowser final : public host::PageFiles {
 public:
  // Ids start at 10. An id of 0 to 9 passed by mistake becomes negative, turns into a huge size_t
  // index, and at() throws on it.
  explicit FakeBrowser(std::vector<FakeFile> files) : files_(std::move(files)) {
    for (std::size_t i = 0; i < files_.size(); ++i)
      given.push_back(GivenFile{files_[i].path, static_cast<int>(i) + 10});
  }
  // Gives at most `most` bytes, so a long text is cut to the length asked for.
  std::string Text(int id, std::size_t most) override { return File(id).bytes.substr(0, most); }
  // A file that decodes holds bytes, whether the table gives them or not.
  std::uint64_t Size(int id) override {
    const FakeFile& f = File(id);
    // Four bytes for each sample: kSecond samples give 176400 bytes, unless the table's own bytes
    // are longer.
    return std::max<std::uint64_t>(f.bytes.size(), f.samples.value_or(0) * 4);
  }
  std::optional<std::uint64_t> Samples(int id) override {
    // Logged before answering, so a test can see which files' lengths were wanted, and in which
    // order.
    asked.push_back(File(id).path);
    return File(id).samples;
  }
  std::uint64_t RawBytes(int id, host::FileForm form) override {
    // Records the form the planner asked to read the file in. In the tests below, BINARY sheets
    // bring Raw and MOTOROLA sheets bring RawBigEndian.
    raw[File(id).path] = form;
    return File(id).bytes.size();
  }
  // operator[] inserts and returns a default Tags for any file the test did not tag.
  host::Tags TagsOf(int id) override { return tags[File(id).path]; }
  void Say(const std::string& line) override { said.push_back(line); }

  // Filled by a test before planning. TagsOf reads it on every call, so a change made after one
  // plan is seen by the next.
  std::map<std::string, host::Tags> tags;

  // One entry per file, in table order, with id equal to index plus 10; PathsOf depends on this.
  std::vector<GivenFile> given;
  std::vector<std::string> asked;  // whose length was asked, in order
  std::map<std::string, host::FileForm> raw;
  std::vector<std::string> said;

 private:
  const FakeFile& File(int id) const { return files_.at(static_cast<std::size_t>(id - 10)); }
  std::vector<FakeFile> files_;
};

// The paths of the disc's files, in the order of its tracks' files.
std::vector<std::string> PathsOf(const host::PlannedDisc& disc, const FakeBrowser& browser) {
  std::vector<std::string> paths;
  // Reverses the id scheme: an id of 12 maps to given[2].
  for (const int id : disc.ids) paths.push_back(browser.given.at(static_cast<std::size_t>(id - 10)).path);
  return paths;
}

std::vector<std::string> TitlesOf(const host::PlannedDisc& disc) {
  std::vector<std::string> titles;
  // The slash join shows an empty performer as a trailing slash, as in "2 Two/".
  for (const host::TrackTitle& t : disc.titles.tracks) titles.push_back(t.title + "/" + t.performer);
  return titles;
}

// Samples in one second. A CD frame is a seventy-fifth of that, 588 samples, which the lengths
// below are rounded to.
constexpr std::uint64_t kSecond = 44100;

TEST(PagePlan, AFoldersAudioInNaturalOrderAndWhatDoesNotPlaySaid) {
  // Of the files left off, only broken.mp3 and empty.mp3 are said: the first holds bytes that do
  // not decode, the second holds none. The picture, the hidden file and the playlist pass
  // silently.
  FakeBrowser browser({{"10 Ten.wav", 2 * kSecond, ""},
                       {"2 Two.flac", kSecond + 1, ""},
                       {".hidden.mp3", kSecond, ""},
                       {"cover.jpg", std::nullopt, ""},
                       {"list.m3u", std::nullopt, "10 Ten.wav\n"},
                       {"broken.mp3", std::nullopt, "ID3"},
                       {"empty.mp3", std::nullopt, ""}});
  // false plans a folder, so the playlist in it does not pick the tracks. Both audio files play,
  // in natural order, with "2" before "10".
  const auto disc = host::PlanPageDisc("Album", browser.given, false, 0, browser);
  ASSERT_TRUE(disc);
  EXPECT_EQ(PathsOf(*disc, browser), (std::vector<std::string>{"2 Two.flac", "10 Ten.wav"}));
  // Titles are the file names without their extensions, and no performer is set.
  EXPECT_EQ(TitlesOf(*disc), (std::vector<std::string>{"2 Two/", "10 Ten/"}));
  EXPECT_EQ(browser.said,
            (std::vector<std::string>{"cdaudio: broken.mp3: not an audio file the player can decode (skipped)",
                                      "cdaudio: empty.mp3: is empty (skipped)"}));
  // Each track as long as its file, rounded up to whole frames, from 00:02:00.
  const platform::DiscToc& toc = disc->layout.toc;
  // Worked: 2 Two.flac has 44101 samples, 75 frames and one sample over, so it takes 76 frames. 10
  // Ten.wav has 88200 samples, exactly 150 frames. Both tracks follow the first 150 frames.
  EXPECT_EQ(toc.lastTrack, 2);
  EXPECT_EQ(toc.tracks[0].start, 150u);
  EXPECT_EQ(toc.tracks[1].start, 150u + 76u);
  EXPECT_EQ(toc.leadOut, 150u + 76u + 150u);
}

TEST(PagePlan, ASheetsFilesFoundAsNatively) {
  const std::string sheet =
      "TITLE \"Live\"\nFILE \"Album.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"One\"\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nINDEX 00 00:01:00\nINDEX 01 00:01:10\n";
  struct Case {
    const char* what;
    std::vector<FakeFile> files;
    const char* played;
  };
  // Each case finds the sheet's Album.wav a different way: by its exact name, by a name that
  // differs only in case, or by the same stem with an audio extension. In the last case Album.log,
  // which does not decode, is passed over.
  const Case cases[] = {
      {"as written", {{"Album.cue", std::nullopt, sheet}, {"Album.wav", 3 * kSecond, ""}}, "Album.wav"},
      {"by case", {{"Album.cue", std::nullopt, sheet}, {"ALBUM.WAV", 3 * kSecond, ""}}, "ALBUM.WAV"},
      {"re-encoded",
       {{"Album.cue", std::nullopt, sheet}, {"Album.flac", 3 * kSecond, ""}, {"Album.log", std::nullopt, ""}},
       "Album.flac"},
  };
  for (const Case& c : cases) {
    FakeBrowser browser(c.files);
    // true: these files were chosen rather than given as a folder, and the sheet decides the
    // tracks.
    const auto disc = host::PlanPageDisc("", browser.given, true, 0, browser);
    ASSERT_TRUE(disc) << c.what;
    EXPECT_EQ(PathsOf(*disc, browser), std::vector<std::string>{c.played}) << c.what;
    EXPECT_EQ(disc->titles.album, "Live") << c.what;
    // Track 2 has no TITLE line, so it gets neither a title nor a performer, and no file name
    // fills in.
    EXPECT_EQ(TitlesOf(*disc), (std::vector<std::string>{"One/", "/"})) << c.what;
    // Worked: INDEX 00 at 00:01:00 is 75 frames into the file and INDEX 01 at 00:01:10 is 85, each
    // placed after the first 150 frames.
    EXPECT_EQ(disc->layout.toc.tracks[1].pregap, 150u + 75u) << c.what;
    EXPECT_EQ(disc->layout.toc.tracks[1].start, 150u + 85u) << c.what;
    EXPECT_TRUE(browser.said.empty()) << c.what;
  }
}

TEST(PagePlan, ASheetThatCannotPlayGivesWayToTheFoldersAudio) {
  // The sheet names Image.wav, which was not given.
  const std::string stale = "FILE \"Image.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  FakeBrowser browser({{"Image.cue", std::nullopt, stale}, {"01 A.flac", kSecond, ""}, {"02 B.flac", kSecond, ""}});
  const auto disc = host::PlanPageDisc("Rip", browser.given, false, 0, browser);
  ASSERT_TRUE(disc);
  EXPECT_EQ(PathsOf(*disc, browser), (std::vector<std::string>{"01 A.flac", "02 B.flac"}));
  EXPECT_EQ(browser.said, (std::vector<std::string>{"cdaudio: Image.cue:1: Image.wav: No such file or directory; the "
                                                    "folder's audio files play instead"}));

  // Raw sectors that are not whole sectors, and nothing else: nothing plays, one line.
  const std::string raw = "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  // 2352 * 3 + 7 = 7063 bytes: three whole sectors and seven bytes over, so the image is refused.
  // With no other audio given, nothing plays.
  FakeBrowser cut({{"disc.cue", std::nullopt, raw}, {"disc.bin", std::nullopt, std::string(2352 * 3 + 7, 'x')}});
  EXPECT_FALSE(host::PlanPageDisc("", cut.given, true, 0, cut));
  ASSERT_GE(cut.said.size(), 1u);
  EXPECT_EQ(cut.said.front(),
            "cdaudio: disc.cue:1: disc.bin: 7063 bytes is not a whole number of 2352-byte sectors (truncated?); the "
            "folder's audio files play instead");
  // RawBytes was still called, with FileForm::Raw for a BINARY file.
  EXPECT_EQ(cut.raw.at("disc.bin"), host::FileForm::Raw);

  // Big-endian sectors, read as such.
  const std::string motorola = "FILE \"disc.bin\" MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  // 2352 * 75 bytes is exactly 75 sectors, one second, so the lead-out falls at 150 + 75.
  FakeBrowser whole({{"disc.cue", std::nullopt, motorola}, {"disc.bin", std::nullopt, std::string(2352 * 75, 'x')}});
  const auto image = host::PlanPageDisc("", whole.given, true, 0, whole);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->layout.toc.leadOut, 150u + 75u);
  EXPECT_EQ(whole.raw.at("disc.bin"), host::FileForm::RawBigEndian);
}

TEST(PagePlan, FilesChosenWithAPlaylistAreWhatItNames) {
  const std::string list =
      "#EXTM3U\n#EXTINF:3,Trio - Third\n./c.wav\nhttp://radio.example/live\nnowhere.flac\n"
      "/home/someone/Music/a.flac\nC:\\Music\\b.mp3\nmore.pls\nlist.m3u8\n";
  FakeBrowser browser({{"list.m3u8", std::nullopt, list},
                       {"more.pls", std::nullopt, "[playlist]\nFile1=a.flac\nTitle1=Again\n"},
                       {"a.flac", kSecond, ""},
                       {"b.mp3", kSecond, ""},
                       {"c.wav", kSecond, ""},
                       {"d.wav", kSecond, ""}});
  const auto disc = host::PlanPageDisc("", browser.given, true, 0, browser);
  ASSERT_TRUE(disc);
  // Absolute paths, with either separator, are matched to a given file by their last component.
  // more.pls adds a.flac a second time, and d.wav, named nowhere, stays off the disc.
  EXPECT_EQ(PathsOf(*disc, browser), (std::vector<std::string>{"c.wav", "a.flac", "b.mp3", "a.flac"}));
  // The EXTINF "Trio - Third" splits into performer and title, and the .pls Title1 names the
  // second a.flac. Entries with no title take their file names.
  EXPECT_EQ(TitlesOf(*disc), (std::vector<std::string>{"Third/Trio", "a/", "b/", "Again/"}));
  EXPECT_EQ(browser.said,
            (std::vector<std::string>{
                "cdaudio: list.m3u8:4: http://radio.example/live: an address on a network, not a local file (skipped)",
                "cdaudio: list.m3u8:5: nowhere.flac: No such file or directory (skipped)",
                "cdaudio: list.m3u8:9: list.m3u8: a playlist read already (skipped)"}));

  // A playlist that names nothing given: one line, no disc.
  FakeBrowser none({{"list.m3u", std::nullopt, "gone.flac\n"}, {"other.flac", kSecond, ""}});
  // When nothing it names was given, no disc comes back, and other.flac is not taken in its place.
  EXPECT_FALSE(host::PlanPageDisc("", none.given, true, 0, none));
  EXPECT_EQ(none.said, std::vector<std::string>{"cdaudio: list.m3u:1: gone.flac: No such file or directory"});
}

// As natively: disc and track numbers before names, tags' titles before a playlist's or
// a name, the album's from the first track, its performer when every track has the same.
TEST(PagePlan, TagsOrderTheTracksAndNameThem) {
  FakeBrowser browser(
      {{"a.flac", kSecond, ""}, {"b.flac", kSecond, ""}, {"c.flac", kSecond, ""}, {"d.flac", kSecond, ""}});
  // The Tags fields here are title and performer, album, a string left empty throughout, then
  // track and disc numbers. d.flac has no tags.
  browser.tags["a.flac"] = host::Tags{{"Second", "Trio"}, "Live", "", 2, 1};
  browser.tags["b.flac"] = host::Tags{{"First", "Trio"}, "Live", "", 1, 1};
  browser.tags["c.flac"] = host::Tags{{"", "Trio"}, "Live", "", 1, 2};
  const auto disc = host::PlanPageDisc("Album", browser.given, false, 0, browser);
  ASSERT_TRUE(disc);
  // Sorted by disc, then track: b (disc 1, track 1), a (disc 1, track 2), c (disc 2, track 1),
  // with d.flac's zeros last. c's disc 2 does not split the album because d.flac has no disc
  // number.
  EXPECT_EQ(PathsOf(*disc, browser), (std::vector<std::string>{"b.flac", "a.flac", "c.flac", "d.flac"}));
  // c.flac's empty tag title falls back to its file name, but its tagged performer is kept.
  EXPECT_EQ(TitlesOf(*disc), (std::vector<std::string>{"First/Trio", "Second/Trio", "c/Trio", "d/"}));
  // The album comes from b.flac, the first track.
  EXPECT_EQ(disc->titles.album, "Live");
  EXPECT_EQ(disc->titles.performer, "");  // d.flac has none

  browser.tags["d.flac"] = host::Tags{{"Fourth", "Trio"}, "", "", 0, 0};
  const auto same = host::PlanPageDisc("Album", browser.given, false, 0, browser);
  ASSERT_TRUE(same);
  // Once every track names Trio, the disc takes that performer.
  EXPECT_EQ(same->titles.performer, "Trio");

  // A playlist's titles give way to the tags'.
  FakeBrowser listed({{"list.m3u", std::nullopt, "#EXTINF:1,Band - Listed\na.flac\n#EXTINF:1,Band - Also\nb.flac\n"},
                      {"a.flac", kSecond, ""},
                      {"b.flac", kSecond, ""}});
  listed.tags["a.flac"] = host::Tags{{"Tagged", ""}, "", "", 0, 0};
  const auto list = host::PlanPageDisc("", listed.given, true, 0, listed);
  ASSERT_TRUE(list);
  // a.flac takes both the tag's title and the tag's empty performer, not Band. b.flac, untagged,
  // keeps the playlist's title and performer.
  EXPECT_EQ(TitlesOf(*list), (std::vector<std::string>{"Tagged/", "Also/Band"}));
}

// A folder whose files' disc numbers differ is an album of several discs: one disc for
// each number; a file without one keeps the folder one disc.
TEST(PagePlan, AnAlbumOfSeveralDiscsByItsTags) {
  FakeBrowser browser({{"1-1.flac", kSecond, ""}, {"1-2.flac", kSecond, ""}, {"2-1.flac", 2 * kSecond, ""}});
  browser.tags["1-1.flac"] = host::Tags{{"A", ""}, "", "", 1, 1};
  browser.tags["1-2.flac"] = host::Tags{{"B", ""}, "", "", 2, 1};
  browser.tags["2-1.flac"] = host::Tags{{"C", ""}, "", "", 1, 2};
  // The fourth argument picks a disc by number, and 0 gives disc 1. discs lists the numbers 1 and
  // 2 found in the tags.
  const auto first = host::PlanPageDisc("Album", browser.given, false, 0, browser);
  ASSERT_TRUE(first);
  EXPECT_EQ(PathsOf(*first, browser), (std::vector<std::string>{"1-1.flac", "1-2.flac"}));
  EXPECT_EQ(first->discs, (std::vector<unsigned>{1, 2}));
  const auto second = host::PlanPageDisc("Album", browser.given, false, 2, browser);
  ASSERT_TRUE(second);
  EXPECT_EQ(PathsOf(*second, browser), std::vector<std::string>{"2-1.flac"});
  EXPECT_TRUE(second->discs.empty());
  // Files chosen together are one disc, as is a folder with a file of no disc number.
  EXPECT_TRUE(host::PlanPageDisc("", browser.given, true, 0, browser)->discs.empty());
  // A disc number of 0 on one file folds the folder back into one disc of three tracks.
  browser.tags["1-2.flac"].disc = 0;
  const auto one = host::PlanPageDisc("Album", browser.given, false, 0, browser);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->layout.toc.lastTrack, 3);
  EXPECT_TRUE(one->discs.empty());

  const auto names = [](std::vector<std::string> paths) {
    std::vector<GivenFile> files;
    for (std::string& p : paths) files.push_back(GivenFile{std::move(p), 0});
    return files;
  };
  // HoldsMusic is given names only, so ids of 0 are never looked up. A hidden audio file and a
  // playlist alone do not count; a sheet or an .opus file does.
  EXPECT_FALSE(host::HoldsMusic(names({"cover.jpg", ".hidden.flac", "notes.txt", "list.m3u"})));
  EXPECT_TRUE(host::HoldsMusic(names({"cover.jpg", "Album.cue"})));
  EXPECT_TRUE(host::HoldsMusic(names({"cover.jpg", "01.opus"})));
}

TEST(PlanText, ADiscCrossesBetweenTheModulesWhole) {
  // The sheet's third track is MODE1/2352, a data track, and track 2 has its own performer and a
  // PREGAP. The round trip therefore carries data tracks, pregaps and per-track performers.
  FakeBrowser browser({{"Album.cue", std::nullopt,
                        "PERFORMER \"Caf\xC3\xA9\"\nTITLE \"Songs\"\nFILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 "
                        "00:00:00\nFILE \"b.wav\" WAVE\nTRACK 02 AUDIO\nPERFORMER \"Guest\"\nPREGAP 00:02:00\nINDEX 01 "
                        "00:00:00\nTRACK 03 MODE1/2352\nINDEX 01 00:01:00\n"},
                       {"a.wav", 3 * kSecond, ""},
                       {"b.wav", 4 * kSecond, ""}});
  const auto disc = host::PlanPageDisc("", browser.given, true, 0, browser);
  ASSERT_TRUE(disc);
  // PlanText writes the plan as text and ParsePlan reads it back. The comparisons below need the
  // two to agree field by field.
  const auto back = host::ParsePlan(host::PlanText(*disc));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->layout.toc.lastTrack, disc->layout.toc.lastTrack);
  EXPECT_EQ(back->layout.toc.tracks, disc->layout.toc.tracks);
  EXPECT_EQ(back->layout.toc.leadOut, disc->layout.toc.leadOut);
  EXPECT_EQ(back->layout.segments, disc->layout.segments);
  EXPECT_EQ(back->ids, disc->ids);
  EXPECT_EQ(back->titles.album, "Songs");
  // The performer's non-ASCII bytes must come back byte for byte.
  EXPECT_EQ(back->titles.performer, "Caf\xC3\xA9");
  EXPECT_EQ(TitlesOf(*back), TitlesOf(*disc));
  EXPECT_TRUE(back->layout.toc.tracks[2].data);

  // A text that holds no whole, sound disc is none.
  const std::string good = "plan\ntoc 1 1 300\ntrack 150 150 0\nsegment 150 150 0 0\nfile 7\n";
  ASSERT_TRUE(host::ParsePlan(good));
  const std::string bad[] = {
      "",
      "toc 1 1 300\ntrack 150 150 0\n",
      "plan\ntrack 150 150 0\nsegment 150 150 0 0\nfile 7\n",                                   // no table
      "plan\ntoc 1 2 300\ntrack 150 150 0\nsegment 150 150 0 0\nfile 7\n",                      // a track short
      "plan\ntoc 1 1 300\ntrack 150 150 0\nsegment 150 150 1 0\nfile 7\n",                      // no such file
      "plan\ntoc 1 1 300\ntrack 150 150 0\nsegment 150 150 0 0\nsegment 200 10 0 0\nfile 7\n",  // overlapping
      "plan\ntoc 1 100 300\ntrack 150 150 0\nsegment 150 150 0 0\nfile 7\n",                    // 100 tracks
      "plan\ntoc 1 1 300\ntrack 150 x 0\nsegment 150 150 0 0\nfile 7\n",
      "plan\ntoc 1 1 300\ntrack 150 150 0\nsegment 150 150 0 0\nfile 99999999999\n",
  };
  // ParsePlan returns nothing for each of them rather than a partial plan.
  for (const std::string& text : bad) EXPECT_FALSE(host::ParsePlan(text)) << text;
}

}  // namespace
