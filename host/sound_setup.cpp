/*
 * Chooses the run's sound output and clock from the audio option: nothing, the sound card, or a
 * WAV recording at the path the option names. The constructor decides which one of sdl_ and wav_
 * exists, if any. sink() hands out that one, Start() starts only the card, and Finish() closes
 * only a recording.
 */
#include "host/sound_setup.h"

#include <iostream>

#include "host/exit_codes.h"
#include "host/script.h"

namespace host {

SoundSetup::SoundSetup(const Options& options, const platform::DiscSource* disc, const platform::Clock* manual) {
  // A manual clock is kept whatever the audio option says, so a headless run never follows the
  // card.
  if (manual != nullptr) clock_ = manual;
  if (options.audio == "none") return;
  if (options.audio == "default") {
    if (manual != nullptr) return;  // headless: silent, at the script's pace
    std::string why;
    sdl_ = SdlAudio::Open(why);
    if (!sdl_) {
      if (options.verbose) std::cerr << "cdaudio: no sound device (" << why << "); playing silently\n";
      return;
    }
    sdl_->SetDisc(disc);
    clock_ = sdl_.get();
    return;
  }
  if (disc == nullptr) return;
  std::string error;
  wavPath_ = options.audio;
  wav_ = WavRecorder::Create(options.audio, *disc, error);
  if (!wav_) throw HostFailure(error);
}

platform::AudioSink* SoundSetup::sink() {
  if (sdl_) return sdl_.get();
  return wav_.get();
}

void SoundSetup::Start() {
  if (sdl_) sdl_->Start();
}

int SoundSetup::Finish(int exitCode) {
  std::string error;
  if (!wav_ || wav_->Finish(clock_->Now(), error)) return exitCode;
  std::cerr << "cdaudio: " << wavPath_ << ": " << error << "\n";
  // An exit that already failed keeps its own code; only kExitOk turns into kExitHostFailure.
  return exitCode == kExitOk ? kExitHostFailure : exitCode;
}

}  // namespace host
