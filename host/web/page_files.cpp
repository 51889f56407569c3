#include "host/web/page_files.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/layout/toc_check.h"
#include "host/disc/lists/playlist.h"
#include "host/disc/plan/planner.h"
#include "host/web/page_tags.h"
#include "platform/cdrom/disc.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMostText = 8 << 20;  // of a sheet or a playlist: the page holds it whole
constexpr std::size_t kEndsAtOnce = 16;     // files whose ends are read together

// A path as the page keeps it: "." and ".." taken out, no "./" before it, no "/" after.
std::string Normal(const std::string& path) {
  std::string n = fs::path(path).lexically_normal().generic_string();
  while (n.size() >= 2 && n.compare(0, 2, "./") == 0) n.erase(0, 2);
  if (n == ".") n.clear();
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  return n;
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::uint32_t FramesOfSamples(std::uint64_t samples) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(FramesOf(samples), kDiscEnd));
}

}  // namespace

PageFiles::PageFiles(const std::string& root, std::vector<GivenFile> given, bool flat) : flat_(flat) {
  for (GivenFile& f : given) {
    f.path = Normal((fs::path(root) / f.path).string());
    given_.push_back(std::move(f));
  }
  known_.resize(given_.size());
  std::unordered_set<std::string> listed;  // a folder's path, a line end, a name in it
  for (std::size_t i = 0; i < given_.size(); ++i) {
    const std::string& path = given_[i].path;
    byPath_.emplace(path, i);
    if (const auto [it, fresh] = byName_.emplace(std::string(BaseName(path)), i); !fresh) it->second = kTwice;
    // Each folder above the file, from the top, and the name the file's way takes in it.
    for (std::size_t from = 0;;) {
      const std::size_t slash = path.find('/', from);
      const std::string folder = from == 0 ? std::string() : path.substr(0, from - 1);
      std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      if (listed.insert(folder + '\n' + name).second) folders_[folder].push_back(std::move(name));
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
  }
}

const GivenFile* PageFiles::Find(const std::string& path) const {
  const std::string n = Normal(path);
  if (const auto it = byPath_.find(n); it != byPath_.end()) return &given_[it->second];
  if (!flat_) return nullptr;
  // Chosen together, the files have no folders: the one of the name stands for it.
  const auto it = byName_.find(std::string(BaseName(n)));
  return it == byName_.end() || it->second == kTwice ? nullptr : &given_[it->second];
}

FileStat PageFiles::Stat(const std::string& path) {
  if (const GivenFile* f = Find(path)) return {FileStat::Kind::File, f->size};
  const std::string n = Normal(path);
  if (n.empty() ? flat_ : folders_.count(n) != 0) return {FileStat::Kind::Folder, 0};
  return {};
}

std::vector<std::string> PageFiles::List(const std::string& folder) {
  if (Stat(folder).kind != FileStat::Kind::Folder) DiscFail(folder, "No such file or directory");
  const auto it = folders_.find(Normal(folder));
  return it == folders_.end() ? std::vector<std::string>() : it->second;
}

std::string PageFiles::Identity(const std::string& path) {
  const GivenFile* f = Find(path);
  return f != nullptr ? f->path : Normal(path);
}

std::string PageFiles::Text(const std::string& path, std::size_t most) {
  const GivenFile* f = Find(path);
  if (f == nullptr) DiscFail(path, "No such file or directory");
  return browser_->Text(f->id, std::min(most, kMostText));
}

PageFiles::Known& PageFiles::KnownOf(const GivenFile& f) {
  return known_[static_cast<std::size_t>(&f - given_.data())];
}

void PageFiles::ReadEnds(std::vector<const GivenFile*> files) {
  for (std::size_t at = 0; at < files.size(); at += kEndsAtOnce) {
    std::vector<int> ids;
    for (std::size_t i = at; i < files.size() && i < at + kEndsAtOnce; ++i) ids.push_back(files[i]->id);
    const std::vector<std::pair<std::string, std::string>> ends = browser_->Ends(ids, kTagBytes);
    for (std::size_t i = 0; i < ids.size() && i < ends.size(); ++i) {
      const GivenFile& f = *files[at + i];
      const FileEnds bytes{ends[i].first, ends[i].second, f.size};
      Known& k = KnownOf(f);
      k.tags = TagsOfBytes(bytes);
      // Where the header states the file's length, it need not be decoded.
      if (!k.samples) k.samples = CdRateSamples(bytes);
    }
  }
}

std::vector<Tags> PageFiles::TagsOf(std::span<const std::string> paths) {
  std::vector<const GivenFile*> files;
  std::vector<const GivenFile*> unread;
  for (const std::string& p : paths) {
    const GivenFile* f = Find(p);
    files.push_back(f);
    if (f != nullptr && !KnownOf(*f).tags && std::find(unread.begin(), unread.end(), f) == unread.end()) {
      unread.push_back(f);
    }
  }
  ReadEnds(std::move(unread));
  std::vector<Tags> tags;
  for (const GivenFile* f : files) tags.push_back(f != nullptr ? KnownOf(*f).tags.value_or(Tags{}) : Tags{});
  return tags;
}

void PageFiles::Coming(std::span<const std::string> paths) {
  coming_.clear();
  for (const std::string& p : paths) {
    if (const GivenFile* f = Find(p)) coming_.push_back(f);
  }
}

std::optional<std::uint64_t> PageFiles::Samples(const GivenFile& f) {
  Known& k = KnownOf(f);
  if (k.samples) return k.samples;
  if (!k.tags) {
    // This file's ends and those of the files coming after it, together.
    std::vector<const GivenFile*> unread{&f};
    for (const GivenFile* c : coming_) {
      if (unread.size() < kEndsAtOnce && !KnownOf(*c).tags &&
          std::find(unread.begin(), unread.end(), c) == unread.end()) {
        unread.push_back(c);
      }
    }
    ReadEnds(std::move(unread));
    if (k.samples) return k.samples;
  }
  if (!k.decoding) {
    // This file and those coming after it whose headers state no length, decoded together.
    std::vector<int> ids{f.id};
    k.decoding = true;
    for (const GivenFile* c : coming_) {
      Known& other = KnownOf(*c);
      if (c == &f || other.samples || other.decoding || !other.tags) continue;
      other.decoding = true;
      ids.push_back(c->id);
    }
    browser_->Decode(ids);
  }
  k.samples = browser_->Samples(f.id).value_or(0);
  return k.samples;
}

std::optional<std::uint32_t> PageFiles::SoundLength(const std::string& path, const std::string& where) {
  (void)where;
  const GivenFile* f = Find(path);
  if (f == nullptr) return std::nullopt;
  const std::optional<std::uint64_t> samples = Samples(*f);
  if (!samples || *samples == 0) return std::nullopt;
  return FramesOfSamples(*samples);
}

std::uint32_t PageFiles::SheetFileLength(const std::string& path, const std::string& type, const std::string& where) {
  const GivenFile* f = Find(path);
  if (f == nullptr) DiscFail(where, path + ": No such file or directory");
  // Decoded unless the sheet calls it raw sectors (BINARY, MOTOROLA), and raw sectors when
  // it does not decode.
  const bool raw = type == "BINARY" || type == "MOTOROLA";
  if (const std::optional<std::uint64_t> samples = raw ? std::nullopt : Samples(*f); samples && *samples > 0) {
    return FramesOfSamples(*samples);
  }
  const std::uint64_t size = browser_->RawBytes(f->id, type == "MOTOROLA");
  if (size == 0 || size % platform::kSectorBytes != 0) {
    DiscFail(where, path + ": " + std::to_string(size) + " bytes is not a whole number of 2352-byte sectors" +
                        (size == 0 ? "" : " (truncated?)"));
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(size / platform::kSectorBytes, kDiscEnd));
}

void GivenDiscs::Give(const std::string& name, std::vector<GivenFile> files, bool loose) {
  // Files chosen together are one disc, whatever their tags say.
  next_ = slots_.Add({ChangerSlot{loose ? std::string() : name, 0, loose, static_cast<int>(given_.size())}});
  given_.push_back(Given{nullptr, loose});
  given_.back().files = std::make_unique<PageFiles>("", std::move(files), loose);
}

namespace {

// The disc a slot makes of the files given with it.
DiscPlan PlanSlot(PageFiles& files, const ChangerSlot& slot, bool loose) {
  if (!loose) {
    DiscPlan plan = PlanFolder(files, slot.path, false, slot.disc);
    CheckToc(slot.path, plan.layout.toc);
    return plan;
  }
  // Files chosen with a playlist are what it names, as a playlist given natively: the
  // first in natural order, when several are chosen (the others it may name).
  std::vector<std::string> playlists;
  bool sheet = false;
  for (const GivenFile& f : files.given()) {
    if (BaseName(f.path).empty() || BaseName(f.path).front() == '.') continue;
    const std::string ext = ExtensionOf(BaseName(f.path));
    sheet = sheet || ext == "cue";
    if (IsPlaylistExtension(ext)) playlists.push_back(f.path);
  }
  DiscPlan plan = !playlists.empty() && !sheet
                      ? PlanPlaylist(files, *std::min_element(playlists.begin(), playlists.end(), NaturalLess))
                      : PlanFolder(files, "", false, 0, "the files given");
  // The table of contents checked whole, as natively before a disc reaches the drive,
  // and named by the sheet or playlist the files were read as.
  CheckToc(plan.source, plan.layout.toc);
  return plan;
}

}  // namespace

std::optional<PlannedDisc> GivenDiscs::Next(Browser& browser) {
  std::optional<PlannedDisc> planned;
  std::optional<std::string> first;
  const auto load = [&](std::size_t i) {
    const Given& given = given_[static_cast<std::size_t>(slots_[i].given)];
    PageFiles& files = *given.files;
    files.Use(browser);
    slots_.LookInto(i, files, false);
    const DiscPlan plan = PlanSlot(files, slots_[i], given.loose);
    planned.emplace();
    for (const std::string& path : plan.files) planned->ids.push_back(files.Find(path)->id);
    planned->layout = plan.layout;
    planned->titles = plan.titles;
    planned->source = plan.source;
  };
  const std::optional<std::size_t> loaded = slots_.LoadFrom(
      next_, 0, load, [&](const std::string& line) { browser.Say(line); }, &first);
  if (!loaded) {
    if (slots_.size() <= 1 && first) browser.Say("cdaudio: " + Shown(*first));
    return std::nullopt;
  }
  next_ = (*loaded + 1) % slots_.size();
  return planned;
}

std::optional<PlannedDisc> PlanGiven(const std::string& name, std::vector<GivenFile> given, bool loose,
                                     Browser& browser) {
  if (!loose) {
    for (GivenFile& f : given) f.path = (fs::path(name) / f.path).string();
  }
  GivenDiscs discs;
  discs.Give(name, std::move(given), loose);
  return discs.Next(browser);
}

}  // namespace host
