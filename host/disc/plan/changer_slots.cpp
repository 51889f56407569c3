/*
 * Keeps the changer's slots in one vector that grows in place. Add appends slots. LookInto
 * replaces a folder slot, as it is reached, with the album folders or disc numbers inside it.
 * LoadFrom goes round the slots from a starting one until a load succeeds. lookedInto_ records
 * each folder by the drop that gave it and its identity, so a folder reached twice from one drop
 * is expanded only once.
 */
#include "host/disc/plan/changer_slots.h"

#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/plan/planner.h"

namespace host {

std::size_t ChangerSlots::Add(std::vector<ChangerSlot> slots) {
  const std::size_t first = slots_.size();
  slots_.insert(slots_.end(), std::make_move_iterator(slots.begin()), std::make_move_iterator(slots.end()));
  return first;
}

std::string ChangerSlots::Name(std::size_t i) const {
  const ChangerSlot& s = slots_.at(i);
  // Path "/music/Album" with disc 2 gives "/music/Album (disc 2)".
  return s.disc == 0 ? s.path : s.path + " (disc " + std::to_string(s.disc) + ")";
}

void ChangerSlots::LookInto(std::size_t i, MusicFiles& files, bool verbose) {
  // After an expansion the first inner slot now sits at i, so the loop looks into it too. A shelf,
  // then an artist, then an album takes three rounds, with at most 16.
  for (int depth = 0; depth < 16 && !slots_[i].looked; ++depth) {
    ChangerSlot& slot = slots_[i];
    // Marked before any return, so a file, a single disc of an album or an empty folder is not
    // looked into again.
    slot.looked = true;
    if (slot.disc != 0 || files.Stat(slot.path).kind != FileStat::Kind::Folder) return;
    if (!lookedInto_.emplace(slot.given, files.Identity(slot.path)).second) return;
    std::vector<ChangerSlot> inside;
    for (std::string& folder : FoldersOf(files, slot.path)) {
      inside.push_back(ChangerSlot{std::move(folder), 0, false, slot.given});
    }
    // Disc numbers are tried only where no subfolders were found. Their slots start out looked,
    // since a numbered disc is never expanded.
    if (inside.empty()) {
      for (const unsigned disc : DiscNumbersOf(files, slot.path)) {
        inside.push_back(ChangerSlot{slot.path, disc, true, slot.given});
      }
    }
    if (inside.empty()) return;
    if (verbose)
      files.Say("cdaudio: " + Shown(slot.path) + ": " + std::to_string(inside.size()) + " discs in the changer");
    // Slot i is replaced in place, so every index after it moves by inside.size() - 1.
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(i), inside.begin(), inside.end());
  }
}

std::optional<std::size_t> ChangerSlots::LoadFrom(std::size_t from, std::size_t spared,
                                                  const std::function<void(std::size_t)>& load,
                                                  const std::function<void(const std::string&)>& say,
                                                  std::optional<std::string>* first) {
  std::size_t at = from;
  // The size is re-read each round because `load` may grow the vector. With 5 slots, from 3 and
  // spared 1, this tries 3, 4, 0 and 1 but not 2. With no slots nothing is tried.
  for (std::size_t tried = 0; tried + spared < slots_.size(); ++tried, at = (at + 1) % slots_.size()) {
    try {
      load(at);
      return at;
    } catch (const DiscError& e) {
      if (first != nullptr && !*first) *first = e.what();
      // With a single slot nothing is said here; the caller reports `first`.
      if (slots_.size() > 1) say("cdaudio: " + Shown(e.what()) + " (passed over)");
    }
  }
  return std::nullopt;
}

}  // namespace host
