// One planner, two hosts: the same files planned through this machine's file system and
// through the page's view of them (a browser that answers from the same files), the
// discs compared whole: table, segments, files, titles and every line said.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/changer.h"
#include "host/disc/decoding/audio_file.h"
#include "host/disc/plan/native_files.h"
#include "host/disc/plan/planner.h"
#include "host/web/page_files.h"
#include "host/web/plan_text.h"
#include "tests/support/test_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The native files, what they say kept.
class Native final : public host::MusicFiles {
 public:
  host::FileStat Stat(const std::string& p) override {
    ++stats[p];
    return files.Stat(p);
  }
  std::vector<std::string> List(const std::string& p) override { return files.List(p); }
  std::string Identity(const std::string& p) override { return files.Identity(p); }
  std::string Text(const std::string& p, std::size_t most) override { return files.Text(p, most); }
  std::vector<host::Tags> TagsOf(std::span<const std::string> p) override { return files.TagsOf(p); }
  std::optional<std::uint32_t> SoundLength(const std::string& p, const std::string& where) override {
    return files.SoundLength(p, where);
  }
  std::uint32_t SheetFileLength(const std::string& p, const std::string& type, const std::string& where) override {
    return files.SheetFileLength(p, type, where);
  }
  bool SheetAgrees(const host::SheetLines& lines) override { return files.SheetAgrees(lines); }
  void Say(const std::string& line) override { said.push_back(line); }
  host::NativeFiles files;
  std::vector<std::string> said;
  std::map<std::string, int> stats;  // how often each path was looked at
};

// A browser whose files are files on disk: their bytes as read, their sound as FFmpeg
// decodes it. It counts what it is asked, file by file.
class DiskBrowser final : public host::Browser {
 public:
  explicit DiskBrowser(std::vector<fs::path> files) : files_(std::move(files)) {}
  std::string Text(int id, std::size_t most) override { return Bytes(File(id)).substr(0, most); }
  std::vector<std::pair<std::string, std::string>> Ends(std::span<const int> ids, std::size_t bytes) override {
    std::vector<std::pair<std::string, std::string>> ends;
    for (const int id : ids) {
      ++endsAsked[id];
      const std::string all = Bytes(File(id));
      const std::size_t n = std::min(all.size(), bytes);
      ends.emplace_back(all.substr(0, n), all.substr(all.size() - n));
    }
    return ends;
  }
  void Decode(std::span<const int> ids) override {
    for (const int id : ids) ++decodesAsked[id];
  }
  std::optional<std::uint64_t> Samples(int id) override {
    ++samplesAsked[id];
    try {
      const auto sound = host::OpenSoundFile(File(id).string(), File(id).string());
      if (sound) return std::uint64_t{sound->frames()} * 588;
    } catch (const host::DiscError&) {
      return 0;
    }
    return std::nullopt;
  }
  std::uint64_t RawBytes(int id, bool) override { return Bytes(File(id)).size(); }
  void Say(const std::string& line) override { said.push_back(line); }

  std::vector<std::string> said;
  std::map<int, int> endsAsked, decodesAsked, samplesAsked;

 private:
  const fs::path& File(int id) const { return files_.at(static_cast<std::size_t>(id)); }
  std::vector<fs::path> files_;
};

// A disc as both hosts can show it, paths below the scratch folder.
struct Shown {
  std::string table;  // first, last, lead-out, each track's start, pregap, kind
  std::vector<host::Segment> segments;
  std::vector<std::string> files;
  std::vector<std::string> titles;
  std::vector<std::string> said;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  out << s.table << "\nfiles:";
  for (const auto& f : s.files) out << " [" << f << "]";
  out << "\ntitles:";
  for (const auto& t : s.titles) out << " [" << t << "]";
  out << "\nsaid:";
  for (const auto& l : s.said) out << "\n  " << l;
  return out << "\nsegments: " << s.segments.size();
}

std::string TableOf(const host::FilesLayout& layout) {
  const platform::DiscToc& toc = layout.toc;
  std::string table =
      std::to_string(toc.firstTrack) + "-" + std::to_string(toc.lastTrack) + " to " + std::to_string(toc.leadOut) + ":";
  for (int t = toc.firstTrack; t <= toc.lastTrack && t > 0; ++t) {
    const platform::TrackEntry& e = toc.tracks[static_cast<std::size_t>(t - 1)];
    table += " " + std::to_string(e.start) + "/" + std::to_string(e.pregap) + (e.data ? "d" : "");
  }
  return table;
}

std::vector<std::string> TitlesOf(const host::DiscTitles& titles) {
  std::vector<std::string> shown{titles.album + "/" + titles.performer};
  for (const host::TrackTitle& t : titles.tracks) shown.push_back(t.title + "/" + t.performer);
  return shown;
}

// What is given: a folder dropped on the page (given as a folder natively), or files
// chosen together (natively: the playlist among them, else the one sheet).
struct Given {
  std::string folder;              // below the scratch folder; "" for files chosen
  std::vector<std::string> files;  // chosen: below the scratch folder
  std::string native;              // chosen: what is given natively
  unsigned disc = 0;
};

Given Folder(std::string name, unsigned disc = 0) { return Given{std::move(name), {}, {}, disc}; }

class PlanHosts : public ::testing::Test {
 protected:
  fs::path At(const std::string& name) const { return dir_.path() / name; }
  void Write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(At(name).parent_path());
    std::ofstream(At(name), std::ios::binary) << bytes;
  }
  // A second of sound (and `samples` more) at 44 100 Hz, with these tags.
  void Sound(const std::string& name, int samples = 0, const std::string& tags = "") const {
    fs::create_directories(At(name).parent_path());
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:d=" +
                             std::to_string(1.0 + samples / 44100.0) + " -ac 2 " + tags + " '" + At(name).string() +
                             "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
  }
  std::string Relative(std::string text) const {
    const std::string prefix = dir_.path().string() + "/";
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
  }

  Shown PlanNatively(const Given& g) const {
    Native files;
    Shown shown;
    try {
      host::DiscPlan plan;
      if (!g.folder.empty()) {
        unsigned disc = g.disc;
        if (disc == 0) {
          const std::vector<unsigned> numbers = host::DiscNumbersOf(files, At(g.folder).string());
          if (!numbers.empty()) disc = numbers.front();
        }
        plan = host::PlanFolder(files, At(g.folder).string(), false, disc);
      } else if (host::ExtensionOf(g.native) == "cue") {
        plan = host::PlanSheet(files, At(g.native).string(), false);
      } else {
        plan = host::PlanPlaylist(files, At(g.native).string());
      }
      shown.table = TableOf(plan.layout);
      shown.segments = plan.layout.segments;
      for (const std::string& f : plan.files) shown.files.push_back(Relative(fs::path(f).lexically_normal().string()));
      shown.titles = TitlesOf(plan.titles);
    } catch (const host::DiscError& e) {
      files.said.push_back("cdaudio: " + std::string(e.what()));
    }
    for (const std::string& line : files.said) shown.said.push_back(Relative(line));
    return shown;
  }

  // Planned in the page; `browser` kept for what it was asked.
  Shown PlanInPage(const Given& g, std::unique_ptr<DiskBrowser>& browser) const {
    std::vector<fs::path> paths;
    std::vector<host::GivenFile> given;
    if (!g.folder.empty()) {
      for (const auto& entry : fs::recursive_directory_iterator(At(g.folder))) {
        if (!entry.is_regular_file()) continue;
        given.push_back({entry.path().lexically_relative(At(g.folder)).string(), static_cast<int>(paths.size()),
                         entry.file_size()});
        paths.push_back(entry.path());
      }
    } else {
      for (const std::string& f : g.files) {
        given.push_back({fs::path(f).filename().string(), static_cast<int>(paths.size()), fs::file_size(At(f))});
        paths.push_back(At(f));
      }
    }
    browser = std::make_unique<DiskBrowser>(paths);
    // Through the page's changer: an album of several discs is a disc for each, in turn.
    host::GivenDiscs discs;
    if (!g.folder.empty()) {
      for (host::GivenFile& f : given) f.path = (fs::path(g.folder) / f.path).string();
    }
    discs.Give(g.folder, given, g.folder.empty());
    std::optional<host::PlannedDisc> planned;
    for (unsigned turn = 0; turn < std::max(g.disc, 1u); ++turn) {
      browser->said.clear();
      planned = discs.Next(*browser);
    }
    Shown shown;
    if (planned) {
      shown.table = TableOf(planned->layout);
      shown.segments = planned->layout.segments;
      for (const int id : planned->ids) {
        const fs::path& p = paths.at(static_cast<std::size_t>(id));
        shown.files.push_back(Relative(p.string()));
      }
      shown.titles = TitlesOf(planned->titles);
    }
    for (const std::string& line : browser->said) shown.said.push_back(line);
    return shown;
  }

  void ExpectSame(const Given& g, const std::string& what) const {
    std::unique_ptr<DiskBrowser> browser;
    const Shown native = PlanNatively(g);
    const Shown page = PlanInPage(g, browser);
    EXPECT_EQ(page, native) << what;
    // Each file's ends read once, and each decoded at most once, before the table shows.
    for (const auto* asked : {&browser->endsAsked, &browser->samplesAsked, &browser->decodesAsked}) {
      for (const auto& [id, times] : *asked) EXPECT_EQ(times, 1) << what << ": file " << id;
    }
  }

  testing_support::ScratchDir dir_;
};

TEST_F(PlanHosts, AFoldersAudioInOrderWhatDoesNotPlaySaid) {
  Sound("Album/10 Ten.wav", 44100);
  Sound("Album/2 Two.flac", 1);
  Sound("Album/.hidden.flac");
  Write("Album/cover.jpg", "a picture");
  Write("Album/list.m3u", "10 Ten.wav\n");
  Write("Album/broken.mp3", "ID3");
  Write("Album/empty.mp3", "");
  ExpectSame(Folder("Album"), "folder");
  Write("Pictures/cover.jpg", "a picture");
  ExpectSame(Folder("Pictures"), "a folder of pictures");
  // Each file of the folder looked at once, however often the plan asks what it is.
  Native files;
  host::PlanFolder(files, At("Album").string());
  for (const auto& [path, times] : files.stats) {
    if (path != At("Album").string()) {
      EXPECT_EQ(times, 1) << path;
    }
  }
  EXPECT_GE(files.stats.size(), 5u);
}

TEST_F(PlanHosts, ASheetsFilesFoundAsNatively) {
  const std::string sheet =
      "TITLE \"Live\"\nFILE \"Album.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"One\"\nINDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\nINDEX 00 00:01:00\nINDEX 01 00:01:10\n";
  Write("Exact/Album.cue", sheet);
  Sound("Exact/Album.wav", 88200);
  Write("Case/Album.cue", sheet);
  Sound("Case/ALBUM.WAV", 88200);
  Write("Reencoded/Album.cue", sheet);
  Sound("Reencoded/Album.flac", 88200);
  Write("Reencoded/Album.log", "ripped");
  for (const char* folder : {"Exact", "Case", "Reencoded"}) {
    ExpectSame(Folder(folder), folder);
    const std::string sound = folder[0] == 'C' ? "ALBUM.WAV" : folder[0] == 'R' ? "Album.flac" : "Album.wav";
    const std::string f(folder);
    ExpectSame(Given{"", {f + "/Album.cue", f + "/" + sound}, f + "/Album.cue", 0}, f + " chosen");
  }
  // A sheet whose file is gone gives way to the folder's tracks; with none, it says why.
  Write("Rip/Image.cue", "FILE \"Image.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  Sound("Rip/01 A.flac");
  Sound("Rip/02 B.flac");
  ExpectSame(Folder("Rip"), "stale sheet");
  Write("Gone/sheet.cue", "FILE \"gone.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  ExpectSame(Folder("Gone"), "sheet alone");
  // Raw sectors, big-endian; and sectors cut short.
  Write("Raw/disc.cue", "FILE \"disc.bin\" MOTOROLA\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  Write("Raw/disc.bin", std::string(2352 * 75, 'x'));
  ExpectSame(Folder("Raw"), "raw");
  Write("Cut/disc.cue", "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  Write("Cut/disc.bin", std::string(2352 * 3 + 7, 'x'));
  ExpectSame(Folder("Cut"), "cut");
}

TEST_F(PlanHosts, FilesChosenWithAPlaylistAreWhatItNames) {
  Write("list.m3u8",
        "#EXTM3U\n#EXTINF:3,Trio - Third\n./c.wav\nhttp://radio.example/live\nnowhere.flac\nmore.pls\n"
        "list.m3u8\n\xEF\xBB\xBF"
        "a.flac\ne.mp3\ne.mp3\n");
  Write("more.pls", "[playlist]\nFile1=a.flac\nTitle1=Again\nFile2=b.flac\n");
  Sound("a.flac", 0, "-metadata title=Tagged");
  Sound("b.flac");
  Sound("c.wav", 300);
  Sound("d.wav");
  Sound("e.mp3");  // its length known only by decoding it: once, though it is named twice
  ExpectSame(Given{"", {"list.m3u8", "more.pls", "a.flac", "b.flac", "c.wav", "d.wav", "e.mp3"}, "list.m3u8", 0},
             "playlist");
  Write("none.m3u", "gone.flac\n");
  ExpectSame(Given{"", {"none.m3u", "d.wav"}, "none.m3u", 0}, "a playlist naming nothing given");
}

TEST_F(PlanHosts, TagsOrderAndNameTheTracksAndSplitAnAlbumOfDiscs) {
  Sound("Tagged/a.flac", 0, "-metadata title=Second -metadata artist=Trio -metadata album=Live -metadata track=2");
  Sound("Tagged/b.flac", 0, "-metadata title=First -metadata artist=Trio -metadata album=Live -metadata track=1");
  Sound("Tagged/c.flac", 0, "-metadata artist=Trio -metadata track=1 -metadata disc=2");
  Sound("Tagged/d.flac");
  ExpectSame(Folder("Tagged"), "tagged");
  Sound("Set/1-1.flac", 0, "-metadata title=A -metadata track=1 -metadata disc=1");
  Sound("Set/1-2.flac", 0, "-metadata title=B -metadata track=2 -metadata disc=1");
  Sound("Set/2-1.flac", 100, "-metadata title=C -metadata track=1 -metadata disc=2");
  ExpectSame(Folder("Set"), "album of discs");
  ExpectSame(Folder("Set", 2), "its second disc");
}

// Files chosen together from `dir`: each given by its name, its id its place.
std::vector<host::GivenFile> Chosen(const fs::path& dir, const std::vector<std::string>& names) {
  std::vector<host::GivenFile> given;
  for (const std::string& n : names) given.push_back({n, static_cast<int>(given.size()), fs::file_size(dir / n)});
  return given;
}

TEST_F(PlanHosts, AShelfIsTheSameDiscsInTheSameOrder) {
  Sound("Shelf/Album 2/CD1/01.flac");
  Sound("Shelf/Album 2/CD2/01.flac", 44100);
  Write("Shelf/Album 2/cover.jpg", "a picture");
  Sound("Shelf/album 10/a.flac", 2 * 44100, "-metadata disc=1 -metadata track=1");
  Sound("Shelf/album 10/b.flac", 3 * 44100, "-metadata disc=2 -metadata track=1");
  Sound("Shelf/album 10/c.flac", 4 * 44100, "-metadata disc=1 -metadata track=2");
  Write("Shelf/Broken/x.mp3", "ID3");
  Sound("Shelf/Last/only.wav", 5 * 44100);

  std::vector<std::string> native;
  {
    host::DiscChanger changer({At("Shelf").string()}, false);
    for (int turn = 0; turn < 7; ++turn, changer.LoadNext()) {
      native.push_back(changer.name(changer.current()).substr(dir_.path().string().size() + 1) + " " +
                       TableOf({changer.disc().disc->Toc(), {}}));
    }
  }
  std::vector<fs::path> paths;
  std::vector<host::GivenFile> given;
  for (const auto& entry : fs::recursive_directory_iterator(At("Shelf"))) {
    if (!entry.is_regular_file()) continue;
    given.push_back(
        {entry.path().lexically_relative(dir_.path()).string(), static_cast<int>(paths.size()), entry.file_size()});
    paths.push_back(entry.path());
  }
  DiskBrowser browser(paths);
  host::GivenDiscs discs;
  discs.Give("Shelf", given, false);
  std::vector<std::string> page;
  for (int turn = 0; turn < 7; ++turn) {
    const auto planned = discs.Next(browser);
    ASSERT_TRUE(planned) << turn;
    page.push_back(planned->source + " " + TableOf(planned->layout));
  }
  EXPECT_EQ(page, native);
  EXPECT_EQ(page.front().substr(0, 20), "Shelf/Album 2/CD1 1-");  // the albums in natural order
  // The folder that does not play, said as passed over each time round.
  const std::string passed = "cdaudio: Shelf/Broken/x.mp3: not an audio file the player can decode (passed over)";
  EXPECT_EQ(std::count(browser.said.begin(), browser.said.end(), passed), 1) << ::testing::PrintToString(browser.said);
}

// Seconds of sound at 44 100 Hz, as a WAV file.
void MakeWav(const fs::path& path, int seconds) {
  const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=d=" + std::to_string(seconds) +
                           " -ar 44100 -ac 2 '" + path.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
}

// Files chosen together have no folders: a playlist written elsewhere names them by paths
// of another machine, and the one file of the name stands for each.
TEST(PagePlan, FilesChosenAreKnownByTheirNames) {
  const testing_support::ScratchDir dir;
  std::ofstream(dir.path() / "list.m3u") << "/home/someone/Music/a.wav\nC:\\Music\\b.wav\nnone/c.wav\n";
  for (const char* name : {"a.wav", "b.wav"}) MakeWav(dir.path() / name, 1);
  DiskBrowser browser({dir.path() / "list.m3u", dir.path() / "a.wav", dir.path() / "b.wav"});
  const auto disc = host::PlanGiven("", Chosen(dir.path(), {"list.m3u", "a.wav", "b.wav"}), true, browser);
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->ids, (std::vector<int>{1, 2}));
  EXPECT_EQ(browser.said,
            std::vector<std::string>{"cdaudio: list.m3u:3: none/c.wav: No such file or directory (skipped)"});
  // Nothing decoded: a WAV's header states its length.
  EXPECT_TRUE(browser.samplesAsked.empty());
}

TEST(PlanText, ADiscCrossesBetweenTheModulesWhole) {
  const testing_support::ScratchDir dir;
  std::ofstream(dir.path() / "Album.cue")
      << "PERFORMER \"Caf\xC3\xA9\"\nTITLE \"Songs\"\nCATALOG 0724384260958\nFILE \"a.wav\" WAVE\nTRACK 01 AUDIO\n"
         "ISRC USEMI9100057\nFLAGS PRE\nINDEX 01 "
         "00:00:00\nFILE \"b.wav\" WAVE\nTRACK 02 AUDIO\nPERFORMER \"Guest\"\nPREGAP 00:02:00\nINDEX 01 "
         "00:00:00\nTRACK 03 MODE1/2352\nINDEX 01 00:01:00\n";
  for (const char* name : {"a.wav", "b.wav"}) MakeWav(dir.path() / name, 3);
  DiskBrowser browser({dir.path() / "Album.cue", dir.path() / "a.wav", dir.path() / "b.wav"});
  const auto disc = host::PlanGiven("", Chosen(dir.path(), {"Album.cue", "a.wav", "b.wav"}), true, browser);
  ASSERT_TRUE(disc);
  const auto back = host::ParsePlan(host::PlanText(*disc));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->layout.toc.lastTrack, disc->layout.toc.lastTrack);
  EXPECT_EQ(back->layout.toc.tracks, disc->layout.toc.tracks);
  EXPECT_EQ(back->layout.toc.leadOut, disc->layout.toc.leadOut);
  EXPECT_EQ(back->layout.segments, disc->layout.segments);
  EXPECT_EQ(back->ids, disc->ids);
  EXPECT_EQ(back->titles.album, "Songs");
  EXPECT_EQ(back->titles.performer, "Caf\xC3\xA9");
  EXPECT_EQ(TitlesOf(back->titles), TitlesOf(disc->titles));
  EXPECT_TRUE(back->layout.toc.tracks[2].data);
  EXPECT_EQ(back->titles.catalog, "0724384260958");
  ASSERT_EQ(back->titles.codes.size(), 3u);
  EXPECT_EQ(back->titles.codes[0].isrc, "USEMI9100057");
  EXPECT_TRUE(back->titles.codes[0].preEmphasis);
  EXPECT_FALSE(back->titles.codes[1].preEmphasis);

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
  for (const std::string& text : bad) EXPECT_FALSE(host::ParsePlan(text)) << text;
}

// Names written on other systems: with "\\" for "/", or in another case.
TEST(PlanHostsLocate, FilesAreFoundAsOtherSystemsNameThem) {
  const testing_support::ScratchDir scratch;
  const fs::path& dir = scratch.path();
  fs::create_directories(dir / "Disc One");
  fs::create_directories(dir / "twice");
  for (const fs::path& p : {dir / "Disc One" / "Track.wav", dir / "twice" / "a.wav", dir / "twice" / "A.WAV"}) {
    std::ofstream(p) << "x";
  }
  struct Case {
    std::string name;
    host::CaseFallback fallback;
    bool found;
    fs::path path;  // found: where; else the name as written
    std::size_t caseMatches;
  };
  const Case cases[] = {
      {"Disc One/Track.wav", host::CaseFallback::No, true, dir / "Disc One/Track.wav", 0},
      {"Disc One\\Track.wav", host::CaseFallback::No, true, dir / "Disc One/Track.wav", 0},
      {"disc one\\TRACK.WAV", host::CaseFallback::No, false, dir / "disc one\\TRACK.WAV", 0},
      {"disc one\\TRACK.WAV", host::CaseFallback::Yes, true, dir / "Disc One/Track.wav", 0},
      {"./Disc One/../Disc One/track.WAV", host::CaseFallback::Yes, true, dir / "Disc One/../Disc One/Track.wav", 0},
      {(dir / "DISC ONE/track.wav").string(), host::CaseFallback::Yes, true, dir / "Disc One/Track.wav", 0},
      {"twice/a.Wav", host::CaseFallback::Yes, false, dir / "twice/a.Wav", 2},  // two fit: neither
      {"missing.wav", host::CaseFallback::Yes, false, dir / "missing.wav", 0},
      {"", host::CaseFallback::Yes, false, dir / "", 0},
  };
  for (const Case& c : cases) {
    host::NativeFiles files;
    const host::LocatedFile located = host::LocateFile(files, dir.string(), c.name, c.fallback);
    EXPECT_EQ(located.found, c.found) << c.name;
    EXPECT_EQ(located.path.lexically_normal(), c.path.lexically_normal()) << c.name;
    EXPECT_EQ(located.caseMatches, c.caseMatches) << c.name;
  }
}

// What a drop holds, as the planner asks it: a file by its path (or, chosen together,
// by its name), a folder and the names in it in the order given; and a drop of tens
// of thousands of files answered in time that grows with the drop, not its square.
TEST(PageFilesOfADrop, AnsweredAsGivenAndInTimeThatGrowsWithIt) {
  host::PageFiles dropped("Shelf", {{"b/2.wav", 1, 10}, {"a/1.wav", 2, 20}, {"b/1.wav", 3, 30}, {"a/x/3.wav", 4, 40}},
                          false);
  EXPECT_EQ(dropped.List("Shelf"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(dropped.List("Shelf/a"), (std::vector<std::string>{"1.wav", "x"}));
  EXPECT_EQ(dropped.List("./Shelf/b/"), (std::vector<std::string>{"2.wav", "1.wav"}));
  EXPECT_EQ(dropped.Stat("Shelf/a/x").kind, host::FileStat::Kind::Folder);
  EXPECT_EQ(dropped.Stat("Shelf/b/1.wav").size, 30u);
  EXPECT_EQ(dropped.Stat("Shelf/c").kind, host::FileStat{}.kind);
  EXPECT_EQ(dropped.Stat("").kind, host::FileStat{}.kind) << "a folder dropped has nothing above it";
  EXPECT_EQ(dropped.Find("1.wav"), nullptr) << "a dropped folder's files are found by their paths";
  host::PageFiles chosen("", {{"1.wav", 1, 10}, {"2.wav", 2, 20}, {"2.wav", 3, 30}}, true);
  EXPECT_EQ(chosen.List(""), (std::vector<std::string>{"1.wav", "2.wav"}));
  ASSERT_NE(chosen.Find("C:/Music/1.wav"), nullptr) << "chosen together, a file is found by its name";
  EXPECT_EQ(chosen.Find("C:/Music/1.wav")->id, 1);
  EXPECT_EQ(chosen.Find("../2.wav"), nullptr) << "a name given twice stands for neither";

  // Every file found and every folder listed, for a drop of n files, ten to a folder.
  const auto seconds = [](std::size_t n) {
    std::vector<host::GivenFile> given;
    for (std::size_t i = 0; i < n; ++i)
      given.push_back(
          {"album " + std::to_string(i / 10) + "/" + std::to_string(i % 10) + ".flac", static_cast<int>(i), 1});
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
      const auto started = std::chrono::steady_clock::now();
      host::PageFiles files("Drop", given, false);
      std::size_t found = files.List("Drop").size();
      for (std::size_t i = 0; i < n; i += 10) found += files.List("Drop/album " + std::to_string(i / 10)).size();
      for (const host::GivenFile& f : given) found += files.Find("Drop/" + f.path) != nullptr ? 1 : 0;
      EXPECT_EQ(found, n / 10 + 2 * n);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    return best;
  };
  const double small = seconds(2000);
  const double large = seconds(32000);
  // Sixteen times the files: sixteen times the time (its square would be 256 times), with
  // room for a machine busy with other tests (each size's best of five).
  EXPECT_LT(large, 80 * small) << small << " s for 2,000 files, " << large << " s for 32,000";
}

}  // namespace
