#include "host/sound_setup.h"

#include <iostream>

#include "host/script.h"

namespace host {

SoundSetup::SoundSetup(const Options& options, const platform::DiscSource* disc, const platform::Clock* manual) {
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

bool SoundSetup::Finish(std::string& error) {
  if (!wav_) return true;
  return wav_->Finish(clock_->Now(), error);
}

}  // namespace host
