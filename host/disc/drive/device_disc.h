#pragma once
// A real drive's disc as the emulated drive's disc: the table of contents read once,
// the audio read digitally ahead of the sound output on a thread of its own, so that a
// slow drive never holds up the sound or the screen; and the drive's eject, close and
// door lock moved along with the emulated drive's.
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "host/disc/drive/cd_device.h"
#include "platform/cdrom/emulated_drive.h"

namespace host {

class DeviceDisc final : public platform::DiscSource, public platform::DriveMechanism {
 public:
  static constexpr std::uint32_t kReadAhead = 150;  // two seconds of audio
  static constexpr std::uint32_t kChunk = 13;       // frames a read

  // The device must hold a disc with a table of contents.
  DeviceDisc(CdDevice& device, const platform::DiscToc& toc);
  ~DeviceDisc() override;
  DeviceDisc(const DeviceDisc&) = delete;
  DeviceDisc& operator=(const DeviceDisc&) = delete;

  const platform::DiscToc& Toc() const override { return toc_; }
  // From the cache the reader keeps ahead of the play; silence (false) for a frame it
  // has not read yet, which it then reads next.
  bool ReadAudio(std::uint32_t frame, platform::Sector& out) const override;

  std::uint8_t Eject() override;
  std::uint8_t CloseTray() override;
  std::uint8_t Lock(bool lock) override;

 private:
  void Reader();

  CdDevice& device_;
  platform::DiscToc toc_;
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;
  mutable std::uint32_t wanted_ = 0;
  mutable std::map<std::uint32_t, platform::Sector> cache_;
  bool stop_ = false;
  std::thread reader_;
};

}  // namespace host
