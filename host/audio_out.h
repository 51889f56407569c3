#pragma once
// The sound outputs: the sound card through SDL, and a WAV recording of the frames
// played.
#include <SDL.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/render.h"
#include "platform/clock.h"

namespace host {

// The sound card. It is also the drive's clock: time is the count of samples heard, so
// the Q-channel reports the frame being heard.
class SdlAudio final : public platform::AudioSink, public platform::Clock {
 public:
  static constexpr int kBufferSamples = 1024;  // 23 ms at 44 100 Hz
  // Opens the default device; nothing when there is none (no sound is not an error).
  static std::unique_ptr<SdlAudio> Open(std::string& why);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // The disc the output reads; set before the drive plays.
  void SetDisc(const platform::DiscSource* disc);
  void Start();

  platform::Nanoseconds Now() const override;
  void PlayChanged(const platform::PlayState& before, const platform::PlayState& after,
                   platform::Nanoseconds now) override;

 private:
  SdlAudio() = default;
  static void Callback(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID device_ = 0;
  int bufferSamples_ = kBufferSamples;
  // Shared with the audio callback, under the lock: the play and where the output is.
  mutable std::mutex mutex_;
  platform::PlayState play_;
  const platform::DiscSource* disc_ = nullptr;
  std::uint64_t handed_ = 0;     // samples handed to the device
  std::int64_t handedAtNs_ = 0;  // steady time of the last hand-over
  // The callback's own.
  platform::Renderer renderer_;
  // The program thread's own: time never goes backwards.
  mutable std::uint64_t lastHeard_ = 0;
};

// Records exactly the frames played, in order, as a 44.1 kHz 16-bit stereo WAV file.
class WavRecorder final : public platform::AudioSink {
 public:
  // Nothing, and the reason in `error`, when the file cannot be created.
  static std::unique_ptr<WavRecorder> Create(const std::string& path, const platform::DiscSource& disc,
                                             std::string& error);
  ~WavRecorder() override;
  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;

  void PlayChanged(const platform::PlayState& before, const platform::PlayState& after,
                   platform::Nanoseconds now) override;
  void Advance(platform::Nanoseconds now) override;
  // Writes what is left and closes the file; false with the reason when it fails.
  bool Finish(platform::Nanoseconds now, std::string& error);

 private:
  WavRecorder(void* file, const platform::DiscSource& disc) : file_(file), disc_(disc) {}
  void RenderUntil(const platform::PlayState& play, platform::Nanoseconds now);

  void* file_;  // SNDFILE*
  const platform::DiscSource& disc_;
  platform::PlayState play_;
  std::uint64_t rendered_ = 0;
  platform::Renderer renderer_;
  std::vector<std::int16_t> buffer_;
  bool failed_ = false;
};

}  // namespace host
