#include "host/disc/changer.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "host/common/errors.h"
#include "host/common/quiet_stderr.h"
#include "host/common/text.h"
#include "host/disc/layout/disc_layout.h"
#include "host/disc/layout/toc_check.h"
#include "host/disc/open_disc.h"
#include "host/disc/plan/music_discs.h"

namespace host {

DiscChanger::DiscChanger(std::vector<std::string> paths, bool verbose) : verbose_(verbose) {
  for (std::string& p : paths) slots_.push_back(Slot{std::move(p)});
  std::optional<DiscError> first;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    try {
      disc_ = Load(i);
      current_ = i;
      return;
    } catch (const DiscError& e) {
      if (!first) first = e;
      if (slots_.size() > 1) std::cerr << "cdaudio: " << Shown(e.what()) << " (passed over)\n";
    }
  }
  throw first.value_or(DiscError("no disc was given"));
}

std::string DiscChanger::name(std::size_t i) const {
  const Slot& s = slots_.at(i);
  return s.disc == 0 ? s.path : s.path + " (disc " + std::to_string(s.disc) + ")";
}

void DiscChanger::LookInto(std::size_t i) {
  namespace fs = std::filesystem;
  for (int depth = 0; depth < 16 && !slots_[i].looked; ++depth) {
    Slot& slot = slots_[i];
    slot.looked = true;
    std::error_code ec;
    if (slot.disc != 0 || !fs::is_directory(slot.path, ec)) return;
    if (!lookedInto_.insert(fs::weakly_canonical(slot.path, ec).string()).second) return;
    std::vector<Slot> inside;
    for (std::string& folder : FoldersOf(slot.path)) inside.push_back(Slot{std::move(folder)});
    if (inside.empty()) {
      for (const unsigned disc : DiscNumbersOf(slot.path)) inside.push_back(Slot{slot.path, disc, true});
    }
    if (inside.empty()) return;
    if (verbose_) {
      std::cerr << "cdaudio: " << Shown(slot.path) << ": " << inside.size() << " discs in the changer\n";
    }
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(i), inside.begin(), inside.end());
  }
}

OpenedDisc DiscChanger::Load(std::size_t i) {
  LookInto(i);
  const Slot& slot = slots_[i];
  if (slot.disc == 0) return OpenDisc(slot.path, verbose_);
  OpenedDisc opened = OpenFolder(slot.path, verbose_, slot.disc);
  CheckToc(slot.path, opened.disc->Toc());
  return opened;
}

std::optional<std::string> DiscChanger::Reading(const std::string& path) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file = fs::canonical(path, ec);
  if (ec) return std::nullopt;  // no such file: none reads it
  const auto same = [&](const std::string& other) {
    std::error_code otherError;
    return fs::equivalent(file, other, otherError);
  };
  for (const OpenedDisc* opened : {&disc_, &previous_}) {
    for (const std::string& f : opened->files) {
      if (same(f)) return f;
    }
  }
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& slot = slots_[i];
    if (same(slot.path)) return slot.path;
    if (fs::is_directory(slot.path, ec)) {
      // Whatever lies in a folder the changer plays, at any depth, is its music.
      for (fs::path up = file.parent_path(); !up.empty(); up = up.parent_path()) {
        std::error_code upError;
        if (fs::equivalent(up, slot.path, upError)) return slot.path;
        if (up == up.root_path()) break;
      }
      continue;
    }
    // A sheet or a playlist names its files: it is opened (quietly) to know them. A
    // sound file is only itself, and the disc in the drive is known already.
    if (i == current_ || IsAudioExtension(Extension(slot.path))) continue;
    try {
      const QuietStderr quiet;
      const OpenedDisc opened = OpenDisc(slot.path, false);
      for (const std::string& f : opened.files) {
        if (same(f)) return f;
      }
    } catch (const DiscError&) {
      // A disc that does not open reads nothing.
    }
  }
  return std::nullopt;
}

bool DiscChanger::LoadNext() {
  // The number of discs can grow as shelves are looked into; each is tried once a turn.
  std::size_t next = current_;
  for (std::size_t tried = 1; tried < slots_.size(); ++tried) {
    next = (next + 1) % slots_.size();
    try {
      OpenedDisc opened = Load(next);
      previous_ = std::move(disc_);
      disc_ = std::move(opened);
      current_ = next;
      if (verbose_) std::cerr << "cdaudio: disc " << next + 1 << " of " << slots_.size() << " in the drive\n";
      return true;
    } catch (const DiscError& e) {
      std::cerr << "cdaudio: " << Shown(e.what()) << " (passed over)\n";
    }
  }
  return false;
}

}  // namespace host
