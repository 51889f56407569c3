/*
 * Builds the emulated PC around drive D and hooks the program's CD and display libraries to it:
 * Attach hooks them and the destructor unhooks them. The sink given to SetAudio goes to the
 * emulated drive, if any, and TickAudio advances it to the clock.
 */
#include "host/machine/machine.h"

#include "cdlib/cdaudio.h"
#include "screen/display.h"

namespace host {

Machine::Machine(const platform::Clock& clock, const platform::DiscSource* disc, bool withDrive) : clock_(clock) {
  if (withDrive) {
    drive = std::make_unique<platform::EmulatedDrive>(clock, disc);
    mscdex.AddDrive(kDriveD, *drive);
  }
}

// No emulated drive here: `drive` stays null, and SetAudio only keeps the sink for TickAudio.
Machine::Machine(const platform::Clock& clock, platform::CdromDriver& driver) : clock_(clock) {
  mscdex.AddDrive(kDriveD, driver);
}

Machine::~Machine() {
  cdlib::CdDetach();
  screen::DisplayDetach();
}

void Machine::SetAudio(platform::AudioSink* sink) {
  audio_ = sink;
  if (drive) drive->SetAudioSink(sink);
}

void Machine::TickAudio() {
  if (audio_ != nullptr) audio_->Advance(clock_.Now());
}

void Machine::Attach(platform::ShellLauncher& shell, platform::HostPort& host) {
  cdlib::CdAttach(mscdex, memory);
  screen::DisplayAttach(video, keyboard, shell, host);
}

}  // namespace host
