#pragma once
// The PC the program believes it runs on: memory, MSCDEX with its CD-ROM drive, the
// video adapter, the keyboard buffer and the command interpreter launcher.
#include <memory>

#include "platform/cdrom/disc.h"
#include "platform/cdrom/emulated_drive.h"
#include "platform/clock.h"
#include "platform/dos/shell.h"
#include "platform/host_port.h"
#include "platform/keyboard/keyboard.h"
#include "platform/memory/memory.h"
#include "platform/mscdex/emulated_mscdex.h"
#include "platform/video/adapter.h"

namespace host {

inline constexpr std::uint8_t kDriveD = 3;

class Machine {
 public:
  // With `disc` null and `withDrive` true the drive is empty; without a drive MSCDEX
  // answers with no CD-ROM drive letters.
  Machine(const platform::Clock& clock, const platform::DiscSource* disc, bool withDrive);
  // A machine whose drive D is served by another driver (a real drive's own).
  Machine(const platform::Clock& clock, platform::CdromDriver& driver);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Loads the program's libraries onto this machine.
  void Attach(platform::ShellLauncher& shell, platform::HostPort& host);
  // The sound output the drive plays into; null for none.
  void SetAudio(platform::AudioSink* sink);
  // Lets an output that the program's thread feeds catch up with the clock.
  void TickAudio();

  platform::Memory memory;
  platform::VideoAdapter video;
  platform::KeyboardBuffer keyboard;
  platform::EmulatedMscdex mscdex{memory};
  std::unique_ptr<platform::EmulatedDrive> drive;

 private:
  const platform::Clock& clock_;
  platform::AudioSink* audio_ = nullptr;
};

}  // namespace host
