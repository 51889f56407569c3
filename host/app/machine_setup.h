#pragma once
// The machine as the command line asks for it: what stands in drive D (the demo disc, a
// disc image, a real drive's disc read digitally, a real drive playing by itself, or no
// drive at all), and the machine built around it on the sound's clock.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/app/options.h"
#include "host/common/titles.h"
#include "host/disc/changer.h"
#include "host/disc/deemphasis.h"
#include "host/disc/drive/cd_device.h"
#include "host/disc/drive/device_disc.h"
#include "host/disc/drive/pass_through.h"
#include "host/disc/lookup/lookup.h"
#include "host/machine/machine.h"
#include "host/sound/sound_setup.h"

namespace host {

class MachineSetup {
 public:
  // Opens the disc or drive; throws DiscError for one that cannot be used.
  explicit MachineSetup(const Options& options);
  MachineSetup(const MachineSetup&) = delete;
  MachineSetup& operator=(const MachineSetup&) = delete;

  // The disc the sound output reads; null when the drive plays by itself or is absent.
  const platform::DiscSource* disc() const;
  // The changer, when the disc came from files (one disc or several).
  const DiscChanger* changer() const { return changer_ ? &*changer_ : nullptr; }
  // Brings the changer's next disc: false when there is no other. The disc and titles
  // are the new disc's from then on (the titles in place, for those who hold them).
  bool ChangeDisc();
  // The disc's table of contents; null when the drive plays by itself and cannot tell.
  const platform::DiscToc* toc() const;
  // What the drive's error-correcting reads came to; nothing when no drive is read.
  std::optional<ReadCounts> readCounts() const;
  // Why a recording may not be made at `path`, if it may not: it is something other than
  // a regular file or a new one (a pipe would hold the player up, a device would be
  // written over), or a file that a disc of the changer reads (by device and inode,
  // whatever the name).
  std::optional<std::string> RecordingRefused(const std::string& path) const;
  // What is known of the disc's music.
  const DiscTitles& titles() const { return titles_; }
  // Titles looked up for a disc without any, when they have arrived: they become the
  // disc's (in place) and true is returned, once.
  bool TakeLookedUpTitles();
  // Waits up to `most` for the lookup, then takes what it found.
  bool WaitForLookedUpTitles(std::chrono::milliseconds most);
  // The machine, running on the sound's clock and telling the sound of every change of play.
  std::unique_ptr<Machine> Build(SoundSetup& sound);

 private:
  // Members go in reverse order: the reader and the worker stop before the device closes.
  bool withDrive_ = true;
  std::unique_ptr<CdDevice> device_;
  std::unique_ptr<CdDevice> async_;  // the program's way to the drive: never blocks long
  std::unique_ptr<platform::DiscSource> disc_;
  DeviceDisc* deviceDisc_ = nullptr;
  std::unique_ptr<PassThroughDrive> passThrough_;
  DiscTitles titles_;
  std::optional<DiscChanger> changer_;
  // The disc heard through the de-emphasis its flagged tracks need, when some do; the one
  // before kept until the next change, as the changer keeps its disc.
  void Deemphasise();
  EmphasisChoice emphasis_ = EmphasisChoice::Auto;
  std::unique_ptr<DeemphasisDisc> deemphasised_;
  std::unique_ptr<DeemphasisDisc> wasDeemphasised_;
  platform::DiscToc analogToc_;
  bool analogTocRead_ = false;
  // The disc's titles looked up, when it has none of its own (never the demo disc).
  void LookUp();
  std::optional<LookupSettings> lookupSettings_;
  std::unique_ptr<TitleLookup> lookup_;
};

}  // namespace host
