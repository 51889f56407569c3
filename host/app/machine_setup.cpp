#include "host/app/machine_setup.h"

#include <chrono>

#include "host/common/errors.h"
#include "host/disc/drive/async_device.h"
#include "host/disc/drive/libcdio_device.h"
#include "host/disc/image/disc_image.h"

namespace host {

MachineSetup::MachineSetup(const Options& options) {
  if (options.noDrive) {
    withDrive_ = false;
    return;
  }
  if (options.disc) {
    disc_ = OpenDiscImage(*options.disc, options.verbose);
    return;
  }
  if (!options.drive) {
    disc_ = std::make_unique<platform::DemoDisc>();
    return;
  }
  std::string error;
  device_ = OpenLibcdioDevice(*options.drive, error);
  if (!device_) DiscFail(*options.drive, error);
  // A drive can take seconds (spinning up, a scratched disc) or hang: the program's
  // commands wait for it at most this long, then answer "not ready".
  async_ = std::make_unique<AsyncDevice>(*device_, std::chrono::milliseconds(300));
  if (options.analog) {
    passThrough_ = std::make_unique<PassThroughDrive>(*async_);
    return;
  }
  platform::DiscToc toc;
  if (!device_->ReadToc(toc)) DiscFail(*options.drive, "holds no disc, or one without a table of contents");
  auto disc = std::make_unique<DeviceDisc>(*async_, toc);
  deviceDisc_ = disc.get();
  disc_ = std::move(disc);
}

std::unique_ptr<Machine> MachineSetup::Build(SoundSetup& sound) {
  std::unique_ptr<Machine> machine = passThrough_ ? std::make_unique<Machine>(sound.clock(), *passThrough_)
                                                  : std::make_unique<Machine>(sound.clock(), disc_.get(), withDrive_);
  if (deviceDisc_ != nullptr && machine->drive) machine->drive->SetMechanism(deviceDisc_);
  machine->SetAudio(sound.sink());
  return machine;
}

}  // namespace host
