#pragma once
// The files given to the page as the planner reads them: a folder dropped (its paths below
// its name) or files chosen together (no folders: a file is known by its name wherever a
// list says it lies). What only the browser can tell (a file's bytes, its decoded length)
// is asked of `Browser`, in batches; the page's discs module asks JavaScript, the tests a
// table.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/disc/plan/changer_slots.h"
#include "host/disc/plan/music_files.h"
#include "host/web/plan_text.h"

namespace host {

// A file given to the page: its path within what was given ("CD1/01.flac"), the page's
// id for it, its size in bytes.
struct GivenFile {
  std::string path;
  int id = 0;
  std::uint64_t size = 0;
};

class Browser {
 public:
  virtual ~Browser() = default;
  // The file's first `most` bytes at most.
  virtual std::string Text(int id, std::size_t most) = 0;
  // The first and last `bytes` bytes of each file, asked together.
  virtual std::vector<std::pair<std::string, std::string>> Ends(std::span<const int> ids, std::size_t bytes) = 0;
  // The files whose lengths are asked next: the browser may decode them together.
  virtual void Decode(std::span<const int> ids) = 0;
  // The samples at 44 100 Hz the browser decodes of the file; nothing when it decodes none.
  virtual std::optional<std::uint64_t> Samples(int id) = 0;
  // The file's size in bytes, read as raw CD sectors from now on (big-endian for MOTOROLA).
  virtual std::uint64_t RawBytes(int id, bool bigEndian) = 0;
  // One line for the listener.
  virtual void Say(const std::string& line) = 0;
};

class PageFiles;

// The page's disc changer: what was given, drop by drop, and the discs it makes, as the
// native player's changer makes them (changer_slots.h): a folder dropped is a disc, a
// shelf of albums a disc per album, an album of several discs a disc per disc; files
// chosen together are one disc: a playlist among them is what plays (the first in natural
// order), else they play as a folder's files do.
class GivenDiscs {
 public:
  // Things given together: a folder dropped, `name`, its files' paths beginning with it;
  // or files chosen together (`loose`, `name` ""). Its discs join the changer, the first
  // of them the next to go in.
  void Give(const std::string& name, std::vector<GivenFile> files, bool loose);
  // The next disc that plays, the others passed over (each said), its table checked whole
  // as natively; nothing, with the reason said, when none plays.
  std::optional<PlannedDisc> Next(Browser& browser);
  std::size_t size() const { return slots_.size(); }

 private:
  struct Given {
    std::unique_ptr<PageFiles> files;  // what is known of them kept from disc to disc
    bool loose;
  };
  std::vector<Given> given_;
  ChangerSlots slots_;
  std::size_t next_ = 0;
};

// The disc the files given together make, as the changer's first: a folder `name`'s
// (paths below it), or files chosen together (`loose`).
std::optional<PlannedDisc> PlanGiven(const std::string& name, std::vector<GivenFile> given, bool loose,
                                     Browser& browser);

// The files given as the planner reads them.
class PageFiles final : public MusicFiles {
 public:
  // Below `root` (a folder's name; "" for files chosen together, `flat`); the browser to
  // ask is told before the first question (Use).
  PageFiles(const std::string& root, std::vector<GivenFile> given, bool flat);

  FileStat Stat(const std::string& path) override;
  std::vector<std::string> List(const std::string& folder) override;
  std::string Identity(const std::string& path) override;
  std::string Text(const std::string& path, std::size_t most) override;
  std::vector<Tags> TagsOf(std::span<const std::string> paths) override;
  void Coming(std::span<const std::string> paths) override;
  std::optional<std::uint32_t> SoundLength(const std::string& path, const std::string& where) override;
  std::uint32_t SheetFileLength(const std::string& path, const std::string& type, const std::string& where) override;
  void Say(const std::string& line) override { browser_->Say(line); }
  // Asks `browser` from now on.
  void Use(Browser& browser) { browser_ = &browser; }

  // The file `path` names; null for none.
  const GivenFile* Find(const std::string& path) const;
  const std::vector<GivenFile>& given() const { return given_; }

 private:
  struct Known {
    std::optional<Tags> tags;
    std::optional<std::uint64_t> samples;  // as the header states, or decoded
    bool decoding = false;                 // asked of the browser
  };
  Known& KnownOf(const GivenFile& f);
  void ReadEnds(std::vector<const GivenFile*> files);
  std::optional<std::uint64_t> Samples(const GivenFile& f);

  std::vector<GivenFile> given_;
  bool flat_;
  // The files by path and by name (a name given twice: kTwice), and each folder's
  // names in the order given: a library of tens of thousands of files is looked into
  // without walking it for every question.
  static constexpr std::size_t kTwice = static_cast<std::size_t>(-1);
  std::unordered_map<std::string, std::size_t> byPath_;
  std::unordered_map<std::string, std::size_t> byName_;
  std::unordered_map<std::string, std::vector<std::string>> folders_;
  Browser* browser_ = nullptr;
  std::vector<Known> known_;  // by the file's place in given_
  std::vector<const GivenFile*> coming_;
};

}  // namespace host
