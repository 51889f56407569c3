#pragma once
// A real drive's disc as the emulated drive's disc: the table of contents read once,
// the audio read digitally ahead of the sound output on a thread of its own, so that a
// slow drive never holds up the sound or the screen; and the drive's eject, close and
// door lock moved along with the emulated drive's.
#include <memory>

#include "host/disc/drive/cd_device.h"
#include "host/disc/read_ahead.h"
#include "platform/cdrom/emulated_drive.h"

namespace host {

// The stand-in for a sector that cannot be read: the last good sector played backwards
// from its last sample and faded to silence, so that the sound neither clicks nor stops
// dead. The first good sector after it fades in from silence.
void FadeOut(const platform::Sector& lastGood, platform::Sector& out);
void FadeIn(platform::Sector& s);

class DeviceDisc final : public platform::DiscSource, public platform::DriveMechanism {
 public:
  // The device must hold a disc with a table of contents.
  DeviceDisc(CdDevice& device, const platform::DiscToc& toc);

  const platform::DiscToc& Toc() const override { return audio_.Toc(); }
  // From what the reader keeps ahead of the play: the sound card gets silence (false) for
  // a frame not read yet, which is then read next.
  bool ReadAudio(std::uint32_t frame, platform::Sector& out) const override { return audio_.ReadAudio(frame, out); }

  std::uint8_t Eject() override;
  std::uint8_t CloseTray() override;
  std::uint8_t Lock(bool lock) override;

 private:
  CdDevice& device_;
  ReadAheadDisc audio_;
};

}  // namespace host
