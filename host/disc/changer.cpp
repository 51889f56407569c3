#include "host/disc/changer.h"

#include <iostream>

#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/open_disc.h"

namespace host {

DiscChanger::DiscChanger(std::vector<std::string> paths, bool verbose)
    : paths_(std::move(paths)), verbose_(verbose), disc_(OpenDisc(paths_.at(0), verbose)) {}

bool DiscChanger::LoadNext() {
  for (std::size_t step = 1; step < paths_.size(); ++step) {
    const std::size_t next = (current_ + step) % paths_.size();
    try {
      OpenedDisc opened = OpenDisc(paths_[next], verbose_);
      previous_ = std::move(disc_);
      disc_ = std::move(opened);
      current_ = next;
      if (verbose_) std::cerr << "cdaudio: disc " << next + 1 << " of " << paths_.size() << " in the drive\n";
      return true;
    } catch (const DiscError& e) {
      std::cerr << "cdaudio: " << Shown(e.what()) << " (passed over)\n";
    }
  }
  return false;
}

}  // namespace host
