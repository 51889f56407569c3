#pragma once
// A real CD drive as the player needs it, behind a small interface so that the
// translation of device requests can be tested without a drive (libcdio_device.h opens
// the real one).
#include <cstdint>
#include <memory>
#include <string>

#include "host/common/titles.h"
#include "platform/cdrom/disc.h"

namespace host {

// What a drive call came to. Unsupported (the drive or its driver cannot do it) is kept
// apart from Failed (it can, but this time it did not).
enum class DeviceStatus { Ok, Unsupported, NotReady, BadAddress, Failed };

// The device error code of the MSCDEX driver for each outcome.
std::uint8_t DeviceErrorCode(DeviceStatus s);

struct SubChannel {
  enum class Audio { None, Playing, Paused, Completed, Error };
  Audio audio = Audio::None;
  std::uint8_t track = 0;  // binary
  std::uint8_t index = 0;
  std::uint32_t absolute = 0;  // frames from 00:00:00
  std::uint32_t relative = 0;  // frames into the track
};

// What the error-correcting reads came to: sectors read through them, sectors read again
// until they agreed, and sectors that could not be read at all.
struct ReadCounts {
  std::uint64_t verified = 0;
  std::uint64_t corrected = 0;
  std::uint64_t skipped = 0;
};

struct DeviceCaps {
  bool eject = false;
  bool close = false;
  bool lock = false;
};

class CdDevice {
 public:
  virtual ~CdDevice() = default;
  virtual DeviceCaps Capabilities() = 0;
  // The table of contents; false when there is no disc to read it from.
  virtual bool ReadToc(platform::DiscToc& toc) = 0;
  virtual DeviceStatus ReadAudio(std::uint32_t frame, platform::Sector& out) = 0;
  // The drive's own analog play of frames [start, end).
  virtual DeviceStatus PlayAudio(std::uint32_t start, std::uint32_t end) = 0;
  virtual DeviceStatus Pause() = 0;
  virtual DeviceStatus Resume() = 0;
  virtual DeviceStatus Stop() = 0;
  virtual DeviceStatus ReadSubChannel(SubChannel& out) = 0;
  virtual DeviceStatus Eject() = 0;
  virtual DeviceStatus CloseTray() = 0;
  virtual DeviceStatus Lock(bool lock) = 0;
  // 1 changed since the last call, 0 not, -1 cannot tell.
  virtual int MediaChanged() = 0;
  // The disc's CD-Text, where it has any.
  virtual DiscTitles Titles() { return {}; }
  virtual ReadCounts Counts() { return {}; }
};

}  // namespace host
