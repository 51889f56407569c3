#pragma once
// What stands in drive D, as the command line asks: the demo disc, a disc image, a real
// drive's disc read digitally, a real drive playing by itself, or no drive at all.
#include <memory>
#include <string>

#include "host/async_device.h"
#include "host/cd_device.h"
#include "host/device_disc.h"
#include "host/machine.h"
#include "host/options.h"
#include "host/pass_through.h"
#include "host/sound_setup.h"

namespace host {

class DriveChoice {
 public:
  // Throws ImageError for an image or drive that cannot be used.
  explicit DriveChoice(const Options& options);
  // The disc the sound output reads; null when the drive plays by itself or is absent.
  const platform::DiscSource* disc() const { return disc_.get(); }
  // The machine, running on the sound's clock and telling the sound of every change of play.
  std::unique_ptr<Machine> Build(SoundSetup& sound);

 private:
  bool withDrive_ = true;
  std::unique_ptr<CdDevice> device_;
  std::unique_ptr<CdDevice> async_;  // the program's way to the drive: never blocks long
  std::unique_ptr<platform::DiscSource> disc_;
  DeviceDisc* deviceDisc_ = nullptr;
  std::unique_ptr<PassThroughDrive> passThrough_;
};

}  // namespace host
