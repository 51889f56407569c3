/*
 * Chooses the sound output and the clock from the audio option, and passes disc, volume and start
 * calls to whichever output exists. The clock starts as the built-in real clock, becomes the
 * manual clock when one is given, and becomes the SDL card when that opens; a WAV recording keeps
 * the real or manual clock.
 */
#include "host/sound/sound_setup.h"

#include <iostream>

#include "host/common/errors.h"
#include "host/common/text.h"

namespace host {

SoundSetup::SoundSetup(const std::string& audio, bool verbose, const platform::DiscSource* disc,
                       const platform::Clock* manual) {
  // Set first, so a "none" run and a recording also run on the manual clock.
  if (manual != nullptr) clock_ = manual;
  if (audio == "none") return;
  if (audio == "default") {
    if (manual != nullptr) return;  // headless: silent, at the script's pace
    std::string why;
    sdl_ = SdlAudio::Open(why);
    if (!sdl_) {
      if (verbose) std::cerr << "cdaudio: no sound device (" << why << "); playing silently\n";
      return;
    }
    sdl_->SetDisc(disc);
    clock_ = sdl_.get();
    return;
  }
  // Any other value is a WAV path. It is kept even when no disc is given, so that Finish can
  // report that nothing was recorded.
  wavPath_ = audio;
  if (disc == nullptr) return;  // no drive, or one that plays by itself: nothing to record
  std::string error;
  wav_ = WavRecorder::Create(audio, *disc, error);
  if (!wav_) throw HostFailure(error);
}

platform::AudioSink* SoundSetup::sink() {
  if (sdl_) return sdl_.get();
  return wav_.get();
}

void SoundSetup::SetDisc(const platform::DiscSource* disc) {
  if (sdl_) sdl_->SetDisc(disc);
  if (wav_ && disc != nullptr) wav_->SetDisc(*disc);
}

void SoundSetup::SetVolume(double volume) {
  if (sdl_) sdl_->SetVolume(volume);
}

void SoundSetup::Start() {
  if (sdl_) sdl_->Start();
}

bool SoundSetup::Finish() {
  std::string error;
  if (!wav_ && !wavPath_.empty()) {
    std::cerr << "cdaudio: " << Shown(wavPath_) << ": no drive whose audio can be recorded, so nothing was recorded\n";
  }
  // With no recording this returns true; otherwise the recording is closed at the clock's current
  // time.
  if (!wav_ || wav_->Finish(clock_->Now(), error)) return true;
  std::cerr << "cdaudio: " << Shown(wavPath_) << ": " << error << "\n";
  return false;
}

}  // namespace host
