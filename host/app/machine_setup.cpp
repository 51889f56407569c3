/*
 * Chooses what stands in drive D from the options: no drive, a changer of disc files, the demo
 * disc, a real drive playing by itself through a pass-through, or a real drive read digitally
 * through a time-limited asynchronous wrapper. The changer and digital-drive paths rebuild the
 * de-emphasised view and start a title lookup; the analog path only starts a lookup. ChangeDisc
 * repeats both steps for the changer's next disc. disc() prefers the de-emphasised view, toc()
 * falls back to the table read for analog play, and Build hands the chosen source, or the
 * pass-through, to a new Machine.
 */
#include "host/app/machine_setup.h"

#include <sys/stat.h>

#include <chrono>

#include "host/common/errors.h"
#include "host/disc/cdio/cdio_log.h"
#include "host/disc/decoding/audio_input.h"
#include "host/disc/drive/async_device.h"
#include "host/disc/drive/libcdio_device.h"
#include "host/disc/identity/disc_ids.h"
#include "host/disc/layout/toc_check.h"
#include "host/disc/lookup/title_cache.h"
#include "host/sound/wav_recorder.h"

namespace host {

MachineSetup::MachineSetup(const Options& options) : emphasis_(options.deemphasis) {
  SayCdioLog(options.verbose);
  SayDecoderMessages(options.verbose);
  if (options.lookup) {
    lookupSettings_.emplace();
    if (!options.musicBrainz.empty()) lookupSettings_->musicBrainz = options.musicBrainz;
    if (!options.cddb.empty()) lookupSettings_->cddb = options.cddb;
    lookupSettings_->cache = TitleCacheFolder();
    lookupSettings_->verbose = options.verbose;
  }
  if (options.noDrive) {
    withDrive_ = false;
    return;
  }
  // The changer path returns before any device is opened, so device_ and deviceDisc_ stay null and
  // readCounts() reports nothing.
  if (!options.discs.empty()) {
    changer_.emplace(options.discs, options.verbose, options.replayGain);
    titles_ = changer_->disc().titles;
    Deemphasise();
    LookUp();
    return;
  }
  if (!options.drive) {
    disc_ = std::make_unique<platform::DemoDisc>();
    return;
  }
  std::string error;
  device_ = OpenLibcdioDevice(*options.drive, error);
  if (!device_) DiscFail(*options.drive, error);
  titles_ = device_->Titles();
  // A drive can take seconds (spinning up, a scratched disc) or hang: the program's
  // commands wait for it at most this long, then answer "not ready".
  async_ = std::make_unique<AsyncDevice>(*device_, std::chrono::milliseconds(300));
  if (options.analog) {
    passThrough_ = std::make_unique<PassThroughDrive>(*async_);
    // A failed read is not fatal here: analogTocRead_ stays false, so toc() returns null and
    // LookUp starts nothing.
    analogTocRead_ = device_->ReadToc(analogToc_);
    LookUp();
    return;
  }
  platform::DiscToc toc;
  if (!device_->ReadToc(toc)) DiscFail(*options.drive, "holds no disc, or one without a table of contents");
  // An image standing in for a drive is checked as --disc checks it.
  struct stat st {};
  // Only a regular file, that is an image given as the drive, gets the table check; a device node
  // skips it.
  if (stat(options.drive->c_str(), &st) == 0 && S_ISREG(st.st_mode)) CheckToc(*options.drive, toc);
  auto disc = std::make_unique<DeviceDisc>(*async_, toc);
  // The raw pointer is taken before ownership moves into disc_; Build uses it to set the
  // mechanism, and readCounts uses it to tell that a drive is read.
  deviceDisc_ = disc.get();
  disc_ = std::move(disc);
  Deemphasise();
  LookUp();
}

void MachineSetup::LookUp() {
  lookup_.reset();
  const platform::DiscToc* table = toc();
  // A lookup starts only with settings, a readable table and a disc that has no titles; otherwise
  // lookup_ stays empty after the reset above.
  if (!lookupSettings_ || table == nullptr || !HasNoTitles(titles_)) return;
  if (const std::optional<DiscIds> ids = DiscIdsOf(*table))
    lookup_ = std::make_unique<TitleLookup>(*ids, *lookupSettings_);
}

bool MachineSetup::TakeLookedUpTitles() {
  if (!lookup_) return false;
  std::optional<DiscTitles> found = lookup_->Take();
  if (!found) return false;
  // What the disc says of itself beside titles (its catalogue number, its codes) stays.
  titles_.album = std::move(found->album);
  titles_.performer = std::move(found->performer);
  titles_.tracks = std::move(found->tracks);
  titles_.namesOnly = false;
  return true;
}

bool MachineSetup::WaitForLookedUpTitles(std::chrono::milliseconds most) {
  if (!lookup_) return false;
  lookup_->WaitFor(most);
  return TakeLookedUpTitles();
}

void MachineSetup::Deemphasise() {
  const platform::DiscSource* heard = changer_ ? changer_->disc().disc.get() : disc_.get();
  // The old wrapper is kept rather than destroyed, so anything still reading it survives until the
  // next change; on the first call this moves a null pointer.
  wasDeemphasised_ = std::move(deemphasised_);
  if (heard == nullptr) return;
  std::vector<bool> flagged = TracksToDeemphasise(heard->Toc(), titles_, emphasis_);
  // An empty flag list means no track needs de-emphasis, so deemphasised_ stays null and disc()
  // returns the raw source.
  if (!flagged.empty()) deemphasised_ = std::make_unique<DeemphasisDisc>(*heard, std::move(flagged));
}

bool MachineSetup::ChangeDisc() {
  if (!changer_ || !changer_->LoadNext()) return false;
  titles_ = changer_->disc().titles;
  Deemphasise();
  LookUp();
  return true;
}

const platform::DiscSource* MachineSetup::disc() const {
  if (deemphasised_) return deemphasised_.get();
  return changer_ ? changer_->disc().disc.get() : disc_.get();
}

std::optional<std::string> MachineSetup::RecordingRefused(const std::string& path) const {
  if (auto unfit = RecordingPlaceUnfit(path)) return unfit;
  if (!changer_) return std::nullopt;
  if (const auto file = changer_->Reading(path)) {
    return "a disc of the changer reads this file (" + *file + "): choose another file for the recording";
  }
  return std::nullopt;
}

std::optional<ReadCounts> MachineSetup::readCounts() const {
  if (deviceDisc_ == nullptr) return std::nullopt;
  return device_->Counts();
}

const platform::DiscToc* MachineSetup::toc() const {
  if (disc() != nullptr) return &disc()->Toc();
  return analogTocRead_ ? &analogToc_ : nullptr;
}

std::unique_ptr<Machine> MachineSetup::Build(SoundSetup& sound) {
  // The pass-through drive takes precedence; otherwise the machine gets disc(), which is null when
  // there is no drive.
  std::unique_ptr<Machine> machine = passThrough_ ? std::make_unique<Machine>(sound.clock(), *passThrough_)
                                                  : std::make_unique<Machine>(sound.clock(), disc(), withDrive_);
  if (deviceDisc_ != nullptr && machine->drive) machine->drive->SetMechanism(deviceDisc_);
  machine->SetAudio(sound.sink());
  return machine;
}

}  // namespace host
