#pragma once
// A disc changer: several discs, one in the drive at a time, as several `--disc` options
// or bare arguments give them. A shelf of albums (a folder whose subfolders hold the
// music) is a disc per album folder, in natural order, at any depth (an artist's folder
// of albums, a library of artists); an album of several discs (CD1, Disc 2, ... or files
// whose disc-number tags differ) is a disc per disc. Only the disc being loaded is read,
// so a library of thousands of albums opens as fast as one.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/disc/loudness/replay_gain.h"
#include "host/disc/opened_disc.h"
#include "host/disc/plan/changer_slots.h"

namespace host {

class DiscChanger {
 public:
  // Loads the first disc that opens; throws DiscError when none does (the first one's).
  // Each disc's tracks are heard at the gain their tags and `gain` give.
  DiscChanger(std::vector<std::string> paths, bool verbose, GainSettings gain = {});

  // The discs known so far (a shelf's are known once it has been looked into).
  std::size_t size() const { return slots_.size(); }
  std::size_t current() const { return current_; }
  // A disc's name: its file or folder, and its number within an album of several.
  std::string name(std::size_t i) const { return slots_.Name(i); }
  const OpenedDisc& disc() const { return disc_; }

  // Loads the next disc that opens, wrapping round after the last; one that does not is
  // said on stderr and passed over. False, the disc in the drive staying, when there is
  // no other disc that opens.
  bool LoadNext();

  // The file (an existing one, by device and inode, whatever its name) that one of the
  // changer's discs reads, or the folder it plays that holds it; nothing when none does.
  // Discs not yet in the drive are opened to learn their files; a folder's are all
  // taken as read, the albums of a shelf too.
  std::optional<std::string> Reading(const std::string& path) const;

 private:
  // Looks into slot `i` (a shelf becomes its albums, an album its discs) and opens what
  // then stands at `i`.
  OpenedDisc Load(std::size_t i);

  ChangerSlots slots_;
  bool verbose_;
  GainSettings gain_;
  std::size_t current_ = 0;
  OpenedDisc disc_;
  // The disc taken out last, kept until the next change: the sound card's thread may
  // still be finishing a buffer from it.
  OpenedDisc previous_;
};

}  // namespace host
