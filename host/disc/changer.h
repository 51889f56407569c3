#pragma once
// A disc changer: several discs, one in the drive at a time, as several `--disc` options
// or bare arguments give them. Only the disc being loaded is opened.
#include <cstddef>
#include <string>
#include <vector>

#include "host/disc/opened_disc.h"

namespace host {

class DiscChanger {
 public:
  // Opens the first disc; throws DiscError when it cannot be used.
  DiscChanger(std::vector<std::string> paths, bool verbose);

  std::size_t size() const { return paths_.size(); }
  std::size_t current() const { return current_; }
  const std::string& path(std::size_t i) const { return paths_[i]; }
  const OpenedDisc& disc() const { return disc_; }

  // Loads the next disc that opens, wrapping round after the last; one that does not is
  // said on stderr and passed over. False, the disc in the drive staying, when there is
  // no other disc that opens.
  bool LoadNext();

 private:
  std::vector<std::string> paths_;
  bool verbose_;
  std::size_t current_ = 0;
  OpenedDisc disc_;
  // The disc taken out last, kept until the next change: the sound card's thread may
  // still be finishing a buffer from it.
  OpenedDisc previous_;
};

}  // namespace host
