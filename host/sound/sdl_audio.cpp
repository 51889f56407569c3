#include "host/sound/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "host/common/quiet_stderr.h"
#include "host/common/realtime.h"

namespace host {
namespace {

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(std::string& why) {
  // Without a sound card the audio libraries complain on stderr; no sound is no error.
  const QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlAudio> audio(new SdlAudio());
  if (!audio->OpenDevice()) {
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio->device_ = 0;
    return nullptr;
  }
  return audio;
}

bool SdlAudio::OpenDevice() {
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(platform::kSampleRate);
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = kBufferSamples;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) return false;
  bufferSamples_ = have.samples;
  return true;
}

SdlAudio::~SdlAudio() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::SetDisc(const platform::DiscSource* disc) {
  std::lock_guard lock(mutex_);
  disc_ = disc;
}

void SdlAudio::Start() {
  started_ = true;
  RunWhilePlaying();
}

void SdlAudio::RunWhilePlaying() {
  // The device runs only while the drive plays. Its count of samples is the drive's clock,
  // which then stands still; nothing that depends on time moves while nothing plays.
  bool playing = false;
  {
    std::lock_guard lock(mutex_);
    playing = play_.audio == platform::Audio::Playing;
  }
  if (!started_ || playing == running_) return;
  running_ = playing;
  idleSince_ = std::chrono::steady_clock::now();
  if (playing && device_ == 0 && !OpenDevice()) return;  // gone: the clock runs on the wall's pace
  // Outside the lock: SDL takes the device's own lock, under which the callback takes ours.
  SDL_PauseAudioDevice(device_, playing ? 0 : 1);
}

void SdlAudio::Advance(platform::Nanoseconds) {
  // A paused device's thread still wakes for every buffer to feed the card silence: after
  // a while with nothing to play the device is closed, and the next play opens it again.
  if (running_ || device_ == 0 || !started_ || std::chrono::steady_clock::now() - idleSince_ < kCloseAfter) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  std::lock_guard lock(mutex_);
  handedAtNs_ = SteadyNs();
}

void SdlAudio::Callback(void* self, std::uint8_t* stream, int bytes) {
  auto* a = static_cast<SdlAudio*>(self);
  const RealtimeScope realtime;  // discs never make this thread wait
  const auto samples = static_cast<std::size_t>(bytes) / 4;
  platform::PlayState play;
  const platform::DiscSource* disc = nullptr;
  std::uint64_t first = 0;
  {
    std::lock_guard lock(a->mutex_);
    play = a->play_;
    disc = a->disc_;
    first = a->handed_;
    a->handed_ += samples;
    a->handedAtNs_ = SteadyNs();
  }
  std::span<std::int16_t> out(reinterpret_cast<std::int16_t*>(stream), samples * 2);
  if (disc == nullptr) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  a->renderer_.Render(*disc, play, first, out);
  // The desktop's volume, on the way to the speakers only.
  if (const float volume = a->volume_.load(); volume < 1.0f) {
    for (std::int16_t& sample : out) sample = static_cast<std::int16_t>(static_cast<float>(sample) * volume);
  }
}

platform::Nanoseconds SdlAudio::Now() const {
  std::uint64_t handed = 0;
  std::int64_t at = 0;
  {
    std::lock_guard lock(mutex_);
    handed = handed_;
    at = handedAtNs_;
  }
  // The device plays the buffer before the one just handed over: the sample heard now is
  // a buffer behind the count, moving on with the time since the hand-over.
  const auto buffer = static_cast<std::uint64_t>(bufferSamples_);
  std::uint64_t heard = handed > buffer ? handed - buffer : 0;
  if (device_ == 0 && !running_) {
    heard = handed;  // closed while nothing plays: all that was handed over has been heard
  } else if (handed > 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    // The device has gone (unplugged): time goes on at the wall clock's pace, silently.
    heard = handed + platform::SampleAt(platform::Nanoseconds(SteadyNs() - at));
  } else if (handed > 0) {
    const std::uint64_t since = platform::SampleAt(platform::Nanoseconds(SteadyNs() - at));
    heard = std::min(heard + std::min(since, buffer), handed);
  }
  lastHeard_ = std::max(lastHeard_, heard);
  return platform::TimeOfSample(lastHeard_);
}

void SdlAudio::PlayChanged(const platform::PlayState&, const platform::PlayState& after, platform::Nanoseconds) {
  {
    std::lock_guard lock(mutex_);
    play_ = after;
  }
  RunWhilePlaying();
}

}  // namespace host
