#pragma once
// A CD-ROM drive and its device driver: decodes request bytes, runs the drive's state
// machine, and writes the status word and control blocks back.
#include <cstdint>
#include <span>

#include "platform/audio/render.h"
#include "platform/cdrom/disc.h"
#include "platform/cdrom/drive_state.h"
#include "platform/cdrom/driver.h"
#include "platform/cdrom/ioctl.h"
#include "platform/cdrom/redbook.h"
#include "platform/clock.h"

namespace platform {

// The mechanics of a real drive behind the emulated one (eject, close, door lock): each
// returns 0 or the device error code to answer with.
class DriveMechanism {
 public:
  virtual ~DriveMechanism() = default;
  virtual std::uint8_t Eject() = 0;
  virtual std::uint8_t CloseTray() = 0;
  virtual std::uint8_t Lock(bool lock) = 0;
};

class EmulatedDrive final : public CdromDriver {
 public:
  // `disc` may be null: an empty drive. The disc counts as newly inserted.
  EmulatedDrive(const Clock& clock, const DiscSource* disc);

  void Strategy(std::span<std::uint8_t> request, Memory& memory) override;

  // The drive as a person handles it: take the disc out of the open tray, put one in.
  bool InsertDisc(const DiscSource& disc);
  bool RemoveDisc();

  // A real drive's mechanics, moved along with the emulated ones; null for none.
  void SetMechanism(DriveMechanism* mechanism) { mechanism_ = mechanism; }
  // The sound output that hears every change of the play; null for none.
  void SetAudioSink(AudioSink* sink) { sink_ = sink; }
  const DiscSource* disc() const { return disc_; }

  // A read-only view for presenters and tests: changes nothing.
  DriveState state() const { return state_; }
  std::uint32_t headPosition() const { return HeadPosition(state_.play, clock_.Now()); }

 private:
  std::uint16_t Play(std::span<const std::uint8_t> request);
  std::uint16_t IoctlInput(std::span<std::uint8_t> request, Memory& memory);
  std::uint16_t IoctlOutput(std::span<std::uint8_t> request, Memory& memory);
  std::uint16_t Apply(const Transition& t);
  Nanoseconds now_{0};  // the clock when the request being carried out came in
  QPosition QChannel() const;

  const Clock& clock_;
  const DiscSource* disc_;
  DriveState state_;
  AudioSink* sink_ = nullptr;
  DriveMechanism* mechanism_ = nullptr;
};

}  // namespace platform
