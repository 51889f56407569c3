#include "host/disc/changer.h"

#include <algorithm>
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
#include "host/disc/plan/native_files.h"

namespace host {

DiscChanger::DiscChanger(std::vector<std::string> paths, bool verbose, GainSettings gain)
    : verbose_(verbose), gain_(gain) {
  std::vector<ChangerSlot> slots;
  for (std::string& p : paths) slots.push_back(ChangerSlot{std::move(p)});
  slots_.Add(std::move(slots));
  std::optional<std::string> first;
  const std::optional<std::size_t> loaded = slots_.LoadFrom(
      0, 0, [this](std::size_t i) { disc_ = Load(i); }, [](const std::string& line) { std::cerr << line << '\n'; },
      &first);
  if (!loaded) throw DiscError(first.value_or("no disc was given"));
  current_ = *loaded;
}

OpenedDisc DiscChanger::Load(std::size_t i) {
  NativeFiles files;
  slots_.LookInto(i, files, verbose_);
  const ChangerSlot& slot = slots_[i];
  OpenedDisc opened;
  if (slot.disc == 0) {
    opened = OpenDisc(slot.path, verbose_);
  } else {
    opened = OpenFolder(slot.path, verbose_, slot.disc);
    CheckToc(slot.path, opened.disc->Toc());
  }
  // A disc heard as it is stays untouched: what it read ahead is kept.
  std::vector<float> gains = TrackGains(opened.disc->Toc(), opened.titles, gain_);
  if (opened.setTrackGains && std::any_of(gains.begin(), gains.end(), [](float g) { return g != 1.0f; })) {
    opened.setTrackGains(std::move(gains));
  }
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
    const ChangerSlot& slot = slots_[i];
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
  OpenedDisc opened;
  const std::optional<std::size_t> next =
      slots_.LoadFrom((current_ + 1) % slots_.size(), 1, [&](std::size_t i) { opened = Load(i); },
                      [](const std::string& line) { std::cerr << line << '\n'; });
  if (!next) return false;
  previous_ = std::move(disc_);
  disc_ = std::move(opened);
  current_ = *next;
  if (verbose_) std::cerr << "cdaudio: disc " << current_ + 1 << " of " << slots_.size() << " in the drive\n";
  return true;
}

}  // namespace host
