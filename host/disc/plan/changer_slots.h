#pragma once
// The discs a changer holds, as a person gave them, for the native player and the page
// alike. A shelf of albums (a folder whose subfolders hold the music) is a disc per album
// folder, in natural order, at any depth; an album of several discs (CD1, Disc 2, ... or
// files whose disc-number tags differ) is a disc per disc. A slot is looked into only as
// it comes to be loaded, so a library of thousands of albums opens as fast as one.
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/disc/plan/music_files.h"

namespace host {

struct ChangerSlot {
  std::string path;
  unsigned disc = 0;  // of an album of several; 0: all of it
  bool looked = false;
  int given = 0;  // which of the things given it came from (the page's drops)
};

class ChangerSlots {
 public:
  // The slots added stand after those there; the first of them is returned.
  std::size_t Add(std::vector<ChangerSlot> slots);
  std::size_t size() const { return slots_.size(); }
  const ChangerSlot& operator[](std::size_t i) const { return slots_.at(i); }
  // A slot's name: its file or folder, and its number within an album of several.
  std::string Name(std::size_t i) const;

  // Looks into slot `i` (a shelf becomes its albums, an album its discs, each folder read
  // once however it is reached); with `verbose`, says how many discs a folder became.
  void LookInto(std::size_t i, MusicFiles& files, bool verbose);

  // The first slot from `from` on (wrapping round after the last) that `load` loads, each
  // tried once but the last `spared` (the disc in the drive); the number of slots may grow
  // as they are looked into. Where there are others, each that throws DiscError is said
  // "(passed over)"; the first such error is kept in `first` (the one slot's, for the
  // caller to say). Nothing when none loads.
  std::optional<std::size_t> LoadFrom(std::size_t from, std::size_t spared,
                                      const std::function<void(std::size_t)>& load,
                                      const std::function<void(const std::string&)>& say,
                                      std::optional<std::string>* first = nullptr);

 private:
  std::vector<ChangerSlot> slots_;
  std::set<std::pair<int, std::string>> lookedInto_;  // folders by what gave them and identity
};

}  // namespace host
