#include "host/web/page_plan.h"

#include <algorithm>
#include <string_view>

#include "host/common/decimal.h"
#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/charset/charset.h"
#include "host/disc/layout/album.h"
#include "host/disc/lists/playlist.h"
#include "host/disc/sheets/cue_layout.h"
#include "host/disc/tags/tags.h"
#include "platform/cdrom/disc.h"

namespace host {
namespace {

constexpr std::size_t kMostText = 8 << 20;  // a sheet or a playlist, as natively

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A name as written on another system, as the page holds names: "\" a separator, no "./".
std::string Normal(std::string_view name) {
  std::string n(name);
  std::replace(n.begin(), n.end(), '\\', '/');
  while (n.substr(0, 2) == "./") n.erase(0, 2);
  return n;
}

// The one given file `fits`; null when none fits, or two or more do.
template <class Fits>
const GivenFile* OneThat(const std::vector<GivenFile>& given, Fits fits) {
  const GivenFile* found = nullptr;
  for (const GivenFile& f : given) {
    if (!fits(f)) continue;
    if (found != nullptr) return nullptr;
    found = &f;
  }
  return found;
}

// The file a sheet's FILE line names, found as natively: as written, else by case (a sheet
// made where case does not count), else the one file of its name with another audio
// extension (a re-encode leaves the sheet naming Album.wav beside Album.flac).
const GivenFile* SheetFile(const std::vector<GivenFile>& given, std::string_view name) {
  const std::string wanted = Normal(name);
  if (const GivenFile* f = OneThat(given, [&](const GivenFile& g) { return g.path == wanted; })) return f;
  if (const GivenFile* f = OneThat(given, [&](const GivenFile& g) { return SameIgnoringCase(g.path, wanted); })) {
    return f;
  }
  const std::string_view stem = StemOf(wanted);
  return OneThat(given, [&](const GivenFile& g) {
    const std::string ext = ExtensionOf(g.path);
    return g.path != wanted && StemOf(g.path) == stem &&
           std::find(kReencodedExtensions.begin(), kReencodedExtensions.end(), ext) != kReencodedExtensions.end();
  });
}

// The file a playlist's entry names: as written, relative to the playlist; else the one
// file given of its name (an entry written as a path on the machine that made the list).
const GivenFile* ListedFile(const std::vector<GivenFile>& given, std::string_view location) {
  const std::string wanted = Normal(location);
  if (const GivenFile* f = OneThat(given, [&](const GivenFile& g) { return g.path == wanted; })) return f;
  return OneThat(given, [&](const GivenFile& g) { return BaseName(g.path) == BaseName(wanted); });
}

std::uint32_t FramesOfSamples(std::uint64_t samples) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(FramesOf(samples), kDiscEnd));
}

// A sheet's file's length: decoded unless the sheet calls it raw sectors (BINARY,
// MOTOROLA), and raw sectors when it does not decode.
std::uint32_t SheetFileFrames(const GivenFile& f, const std::string& type, const std::string& where, PageFiles& page) {
  const bool raw = type == "BINARY" || type == "MOTOROLA";
  if (const std::optional<std::uint64_t> samples = raw ? std::nullopt : page.Samples(f.id)) {
    if (*samples == 0) DiscFail(where, f.path + " holds no audio");
    return FramesOfSamples(*samples);
  }
  const std::uint64_t size = page.RawBytes(f.id, type == "MOTOROLA" ? FileForm::RawBigEndian : FileForm::Raw);
  if (size == 0 || size % platform::kSectorBytes != 0) {
    DiscFail(where, f.path + ": " + Decimal(static_cast<std::int64_t>(size)) +
                        " bytes is not a whole number of 2352-byte sectors" + (size == 0 ? "" : " (truncated?)"));
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(size / platform::kSectorBytes, kDiscEnd));
}

PlannedDisc PlanSheet(const GivenFile& sheet, const std::vector<GivenFile>& given, PageFiles& page) {
  const std::string text = page.Text(sheet.id, kMostText);
  if (text.empty()) DiscFail(sheet.path, "is empty");
  const SheetLines lines = ReadSheetLines(sheet.path, text);
  // Each FILE found as the sheet names it, its length taken once however often it is named.
  PlannedDisc disc;
  std::vector<std::uint32_t> lengths;
  std::vector<int> fileOf;
  std::vector<std::uint32_t> fileFrames;
  for (const SheetLines::File& f : lines.files) {
    const std::string where = sheet.path + ":" + Decimal(f.line);
    const GivenFile* file = SheetFile(given, f.name);
    if (file == nullptr) DiscFail(where, f.name + ": No such file or directory");
    auto at = std::find(disc.ids.begin(), disc.ids.end(), file->id);
    if (at == disc.ids.end()) {
      lengths.push_back(SheetFileFrames(*file, f.type, where, page));
      disc.ids.push_back(file->id);
      at = disc.ids.end() - 1;
    }
    fileOf.push_back(static_cast<int>(at - disc.ids.begin()));
    fileFrames.push_back(lengths[static_cast<std::size_t>(at - disc.ids.begin())]);
  }
  disc.layout = LayOutSheet(sheet.path, lines, fileFrames);
  for (Segment& s : disc.layout.segments) {
    if (s.file >= 0) s.file = fileOf[static_cast<std::size_t>(s.file)];
  }
  disc.titles.album = lines.album.title;
  disc.titles.performer = lines.album.performer;
  for (const SheetLines::Track& t : lines.tracks) disc.titles.tracks.push_back(t.title);
  disc.source = sheet.path;
  return disc;
}

// One track to be: its file, where it was named (for messages), the title it shows when
// its tags give none (a playlist's, else the file's name), its tags once read.
struct Track {
  const GivenFile* file;
  std::string where;
  TrackTitle fallback;
  std::optional<Tags> tags;
};

Track TrackOf(const GivenFile& f, std::string where) {
  return Track{&f, std::move(where), {TitleText(StemOf(BaseName(f.path))), {}}, std::nullopt};
}

// The entries passed over, and why: said one line each when the rest plays; when nothing
// plays, the one line says it.
struct Skipped {
  std::vector<std::string> lines;
  void Add(const std::string& where, const std::string& why) { lines.push_back(Shown(where) + ": " + why); }
  std::string Failure(const std::string& source, const std::string& why) const {
    if (lines.size() == 1) return lines.front();
    return Shown(source) + ": " + why +
           (lines.empty() ? ""
                          : " (" + Decimal(static_cast<std::int64_t>(lines.size())) +
                                " entries; the first: " + lines.front() + ")");
  }
};

// The tracks laid out one after another, as many as a disc holds; a file the browser
// does not decode is passed over with one line. Titled by their tags, as natively.
std::optional<PlannedDisc> LayOutTracks(const std::string& source, std::vector<Track>& tracks, Skipped& skipped,
                                        PageFiles& page) {
  PlannedDisc disc;
  TrackLayout layout;
  std::vector<Track*> kept;
  std::size_t left = 0;
  for (Track& t : tracks) {
    if (layout.full()) {
      ++left;
      continue;
    }
    if (page.Size(t.file->id) == 0) {
      skipped.Add(t.where, "is empty");
      continue;
    }
    const std::optional<std::uint64_t> samples = page.Samples(t.file->id);
    if (!samples || *samples == 0) {
      skipped.Add(t.where, "not an audio file the player can decode");
      continue;
    }
    const TrackLayout::Placed placed = layout.Place(FramesOfSamples(*samples));
    if (placed == TrackLayout::Placed::Full) {
      ++left;
      continue;
    }
    if (placed == TrackLayout::Placed::Cut) {
      page.Say("cdaudio: " + Shown(t.file->path) + ": only its first 79:58 fit on a disc");
    }
    if (!t.tags) t.tags = page.TagsOf(t.file->id);
    disc.ids.push_back(t.file->id);
    kept.push_back(&t);
  }
  if (disc.ids.empty()) {
    page.Say("cdaudio: " + skipped.Failure(source, "holds no audio the player can play"));
    return std::nullopt;
  }
  for (const std::string& line : skipped.lines) page.Say("cdaudio: " + line + " (skipped)");
  if (left > 0) {
    page.Say("cdaudio: " + Shown(source) + ": " + Decimal(static_cast<std::int64_t>(left)) +
             (left == 1 ? " track" : " tracks") + " left out: a disc holds at most 99 tracks and 79:59:74");
  }
  std::vector<Tags> tags;
  std::vector<TrackTitle> fallbacks;
  for (const Track* t : kept) {
    tags.push_back(*t->tags);
    fallbacks.push_back(t->fallback);
  }
  disc.titles = TitlesFromTags(tags, fallbacks);
  disc.layout = std::move(layout).Finish();
  disc.source = source;
  return disc;
}

// A playlist's entries as tracks, found among the files given with it; other playlists
// as their entries, each read once however often it is named.
void AddPlaylist(const GivenFile& list, const std::vector<GivenFile>& given, PageFiles& page, std::vector<int>& read,
                 std::vector<Track>& tracks, Skipped& skipped) {
  read.push_back(list.id);
  const std::string bytes = page.Text(list.id, kMostText);
  const std::string_view text = WithoutByteOrderMark(bytes);
  for (const PlaylistEntry& e : ReadPlaylist(ToUtf8(text, CharsetOf(text)))) {
    const std::string where = list.path + ":" + Decimal(e.line);
    if (e.url) {
      skipped.Add(where, Shown(e.location) + ": an address on a network, not a local file");
      continue;
    }
    const GivenFile* file = e.location.find('\0') == std::string::npos ? ListedFile(given, e.location) : nullptr;
    if (file == nullptr) {
      skipped.Add(where, Shown(e.location) + ": No such file or directory");
      continue;
    }
    if (IsPlaylistExtension(ExtensionOf(file->path))) {
      if (std::find(read.begin(), read.end(), file->id) != read.end() || read.size() > 8) {
        skipped.Add(where, Shown(file->path) + ": a playlist read already");
      } else {
        AddPlaylist(*file, given, page, read, tracks, skipped);
      }
      continue;
    }
    Track t = TrackOf(*file, where);
    if (!e.title.title.empty()) t.fallback = e.title;
    tracks.push_back(std::move(t));
    if (tracks.size() >= kMostPlaylistEntries) return;
  }
}

}  // namespace

bool HoldsMusic(const std::vector<GivenFile>& files) {
  return std::any_of(files.begin(), files.end(), [](const GivenFile& f) {
    const std::string ext = ExtensionOf(BaseName(f.path));
    return !f.path.empty() && BaseName(f.path).front() != '.' && (ext == "cue" || !SkippedExtension(ext));
  });
}

std::optional<PlannedDisc> PlanPageDisc(const std::string& name, const std::vector<GivenFile>& given, bool loose,
                                        unsigned disc, PageFiles& page) {
  // What was given, as a folder holds it: its audio, its sheets, its playlists; hidden
  // files and what lies beside music (pictures, logs) aside.
  std::vector<GivenFile> audio;
  std::vector<const GivenFile*> sheets;
  std::vector<const GivenFile*> playlists;
  for (const GivenFile& f : given) {
    const std::string ext = ExtensionOf(BaseName(f.path));
    if (f.path.empty() || BaseName(f.path).front() == '.') continue;
    if (ext == "cue") sheets.push_back(&f);
    if (IsPlaylistExtension(ext)) playlists.push_back(&f);
    if (!SkippedExtension(ext)) audio.push_back(f);
  }
  const std::string source = name.empty() ? std::string("the files given") : name;
  Skipped skipped;
  std::vector<Track> tracks;
  // Files chosen with a playlist are what it names, as a playlist given natively: the
  // first in natural order, when several are chosen (the others it may name).
  if (loose && !playlists.empty() && sheets.empty()) {
    const GivenFile& list =
        **std::min_element(playlists.begin(), playlists.end(),
                           [](const GivenFile* a, const GivenFile* b) { return NaturalLess(a->path, b->path); });
    std::vector<int> read;
    AddPlaylist(list, given, page, read, tracks, skipped);
    if (tracks.empty()) {
      page.Say("cdaudio: " + skipped.Failure(list.path, "names no files the player can play"));
      return std::nullopt;
    }
    return LayOutTracks(list.path, tracks, skipped, page);
  }
  // An album of several discs in one folder, told by its files' disc numbers (every file
  // tagged, two numbers or more): a disc for each number, the first now.
  std::vector<unsigned> numbers;
  if (!loose && disc == 0 && sheets.empty()) {
    for (const GivenFile& f : audio) {
      const unsigned n = page.TagsOf(f.id).disc;
      const auto at = std::lower_bound(numbers.begin(), numbers.end(), n);
      if (n == 0) {
        numbers.clear();
        break;
      }
      if (at == numbers.end() || *at != n) numbers.insert(at, n);
    }
    if (numbers.size() >= 2) disc = numbers.front();
  }
  if (disc != 0) {
    std::erase_if(audio, [&](const GivenFile& f) { return page.TagsOf(f.id).disc != disc; });
    sheets.clear();
  }
  if (sheets.size() == 1) {
    // A rip's sheet; but a sheet left over from an image whose files are gone, beside
    // good track files, gives way to them.
    try {
      return PlanSheet(*sheets.front(), given, page);
    } catch (const DiscError& e) {
      page.Say("cdaudio: " + Shown(e.what()) + (audio.empty() ? "" : "; the folder's audio files play instead"));
      if (audio.empty()) return std::nullopt;
    }
  }
  // In the order their tags and names give them, each put in its place as it comes: a
  // disc's few files do not call for a general sort's code.
  for (const GivenFile& f : audio) {
    Track t = TrackOf(f, f.path);
    t.tags = page.TagsOf(f.id);
    const auto at = std::upper_bound(tracks.begin(), tracks.end(), t, [](const Track& x, const Track& y) {
      return PlaysBefore(*x.tags, BaseName(x.file->path), *y.tags, BaseName(y.file->path));
    });
    tracks.insert(at, std::move(t));
  }
  std::optional<PlannedDisc> planned =
      LayOutTracks(disc == 0 ? source : source + " (disc " + Decimal(disc) + ")", tracks, skipped, page);
  if (planned && numbers.size() >= 2) planned->discs = numbers;
  return planned;
}

}  // namespace host
