#pragma once
// The sound card through SDL.
#include <atomic>
#include <chrono>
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
  // 46 ms at 44 100 Hz: the card's thread wakes 21 times a second, and a key is heard
  // within two buffers (the one playing and the one handed over).
  static constexpr int kBufferSamples = 2048;
  // Opens the default device; nothing when there is none (no sound is not an error).
  static std::unique_ptr<SdlAudio> Open(std::string& why);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // The disc the output reads; set before the drive plays.
  void SetDisc(const platform::DiscSource* disc);
  // The volume the card plays at, 0 to 1; from any thread.
  void SetVolume(double volume) { volume_.store(static_cast<float>(volume)); }
  void Start();

  // After this long with nothing to play the device is closed; a play opens it again.
  static constexpr std::chrono::seconds kCloseAfter{2};

  platform::Nanoseconds Now() const override;
  void Advance(platform::Nanoseconds now) override;
  bool deviceOpen() const { return device_ != 0; }
  void PlayChanged(const platform::PlayState& before, const platform::PlayState& after,
                   platform::Nanoseconds now) override;

 private:
  SdlAudio() = default;
  static void Callback(void* self, std::uint8_t* stream, int bytes);
  void RunWhilePlaying();
  bool OpenDevice();

  std::uint32_t device_ = 0;  // SDL_AudioDeviceID
  int bufferSamples_ = kBufferSamples;
  // Shared with the audio callback, under the lock: the play and where the output is.
  mutable std::mutex mutex_;
  std::atomic<float> volume_{1.0f};
  platform::PlayState play_;
  const platform::DiscSource* disc_ = nullptr;
  std::uint64_t handed_ = 0;     // samples handed to the device
  std::int64_t handedAtNs_ = 0;  // steady time of the last hand-over
  // The callback's own.
  platform::Renderer renderer_;
  // The program thread's own: time never goes backwards.
  mutable std::uint64_t lastHeard_ = 0;
  bool started_ = false;
  bool running_ = false;
  std::chrono::steady_clock::time_point idleSince_{};
};

}  // namespace host
