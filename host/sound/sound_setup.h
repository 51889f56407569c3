#pragma once
// The sound output and the clock the drive runs on, as the command line asks: the sound
// card (its sample count is the clock), none, or a WAV recording.
#include <memory>
#include <string>

#include "host/sound/sdl_audio.h"
#include "host/sound/wav_recorder.h"
#include "platform/clock.h"

namespace host {

class SoundSetup {
 public:
  // `audio` is "default", "none" or a WAV file's path; `manual` is the manual clock of a
  // headless run, null for the real clock. Throws HostFailure when a recording cannot be
  // created.
  SoundSetup(const std::string& audio, bool verbose, const platform::DiscSource* disc, const platform::Clock* manual);
  const platform::Clock& clock() const { return *clock_; }
  platform::AudioSink* sink();
  // Another disc is in the drive (the tray is open: nothing plays).
  void SetDisc(const platform::DiscSource* disc);
  // The sound card's volume, 0 to 1 (a recording keeps full scale); from any thread.
  void SetVolume(double volume);
  // Starts the sound card, once the machine is built.
  void Start();
  // Closes a recording at the end of a run; false, having said why on stderr, when it
  // could not be written.
  bool Finish();

 private:
  platform::RealClock real_;
  const platform::Clock* clock_ = &real_;
  std::unique_ptr<SdlAudio> sdl_;
  std::unique_ptr<WavRecorder> wav_;
  std::string wavPath_;
};

}  // namespace host
