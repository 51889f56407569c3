#pragma once
// The sound output and the clock the drive runs on, as the command line asks:
// the sound card (its sample count is the clock), none, or a WAV recording.
#include <memory>
#include <string>

#include "host/audio_out.h"
#include "host/options.h"
#include "platform/clock.h"

namespace host {

class SoundSetup {
 public:
  // `manual` is the manual clock of a headless run, null for the real clock. Throws
  // HostFailure when a recording cannot be created.
  SoundSetup(const Options& options, const platform::DiscSource* disc, const platform::Clock* manual);
  const platform::Clock& clock() const { return *clock_; }
  platform::AudioSink* sink();
  // Starts the sound card, once the machine is built.
  void Start();
  // Closes a recording at the end of a run that ended with `exitCode`; says on stderr
  // when it could not be written, and then turns an orderly exit code into a failure.
  int Finish(int exitCode);

 private:
  platform::RealClock real_;
  const platform::Clock* clock_ = &real_;
  std::unique_ptr<SdlAudio> sdl_;
  std::unique_ptr<WavRecorder> wav_;
  std::string wavPath_;
};

}  // namespace host
