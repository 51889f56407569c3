/*
 * Sends the player's sound to the sound card through SDL, and can record it to a WAV file. On the
 * audio thread, SdlAudio's callback reads the play state and disc set by the program thread under
 * a mutex, reserves the next run of samples and renders them outside the lock. Now derives the
 * clock from the count of samples handed over and the steady time of that hand-over. WavRecorder
 * renders the same audio into the file in one-second chunks, up to the current time, whenever play
 * changes or time advances. Finish flushes what remains, closes the file and reports any failed
 * write.
 */
#include "host/audio_out.h"

#include <sndfile.h>

#include "host/quiet_stderr.h"

#include <algorithm>
#include <chrono>

namespace host {
namespace {

// Steady time in nanoseconds, comparable between the callback and Now.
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
  // Built with new because the constructor is private to the class.
  std::unique_ptr<SdlAudio> audio(new SdlAudio());
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(platform::kSampleRate);
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = kBufferSamples;
  want.callback = &SdlAudio::Callback;
  want.userdata = audio.get();
  SDL_AudioSpec have{};
  audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio->device_ == 0) {
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // The device may grant a buffer size other than the one asked for; Now uses the granted one.
  audio->bufferSamples_ = have.samples;
  return audio;
}

SdlAudio::~SdlAudio() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::SetDisc(const platform::DiscSource* disc) {
  std::lock_guard lock(mutex_);
  disc_ = disc;
}

void SdlAudio::Start() { SDL_PauseAudioDevice(device_, 0); }

void SdlAudio::Callback(void* self, Uint8* stream, int bytes) {
  auto* a = static_cast<SdlAudio*>(self);
  // A stereo 16-bit frame is 4 bytes, so 4096 bytes are 1024 samples.
  const auto samples = static_cast<std::size_t>(bytes) / 4;
  platform::PlayState play;
  const platform::DiscSource* disc = nullptr;
  std::uint64_t first = 0;
  {
    // Under the lock, the state is copied and the range first..first+samples reserved; rendering
    // happens after the lock is released.
    std::lock_guard lock(a->mutex_);
    play = a->play_;
    disc = a->disc_;
    first = a->handed_;
    a->handed_ += samples;
    a->handedAtNs_ = SteadyNs();
  }
  std::span<std::int16_t> out(reinterpret_cast<std::int16_t*>(stream), samples * 2);
  // With no disc the output is silence, but the sample count has still advanced, so time goes on.
  if (disc == nullptr) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  a->renderer_.Render(*disc, play, first, out);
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
  // Example: 4096 handed with a 1024 buffer gives 3072 heard. 10 ms later, about 441 samples have
  // passed, giving 3513, never more than 4096.
  std::uint64_t heard = handed > buffer ? handed - buffer : 0;
  if (handed > 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    // The device has gone (unplugged): time goes on at the wall clock's pace, silently.
    heard = handed + platform::SampleAt(platform::Nanoseconds(SteadyNs() - at));
  } else if (handed > 0) {
    const std::uint64_t since = platform::SampleAt(platform::Nanoseconds(SteadyNs() - at));
    heard = std::min(heard + std::min(since, buffer), handed);
  }
  // The last value is kept so the clock never moves backwards between calls.
  lastHeard_ = std::max(lastHeard_, heard);
  return platform::TimeOfSample(lastHeard_);
}

void SdlAudio::PlayChanged(const platform::PlayState&, const platform::PlayState& after, platform::Nanoseconds) {
  std::lock_guard lock(mutex_);
  play_ = after;
}

std::unique_ptr<WavRecorder> WavRecorder::Create(const std::string& path, const platform::DiscSource& disc,
                                                 std::string& error) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(platform::kSampleRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    error = path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  return std::unique_ptr<WavRecorder>(new WavRecorder(file, disc));
}

WavRecorder::~WavRecorder() {
  if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
}

void WavRecorder::RenderUntil(const platform::PlayState& play, platform::Nanoseconds now) {
  // The recording is rendered up to the sample that `now` falls on.
  const std::uint64_t end = platform::SampleAt(now);
  constexpr std::uint64_t kChunk = 44100;
  while (rendered_ < end && file_ != nullptr) {
    const std::uint64_t count = std::min(kChunk, end - rendered_);
    buffer_.clear();
    renderer_.RenderAudible(disc_, play, rendered_, count, buffer_);
    rendered_ += count;
    // A chunk that yields no audible samples writes nothing.
    if (buffer_.empty()) continue;
    const auto frames = static_cast<sf_count_t>(buffer_.size() / 2);
    // A short write is remembered and reported by Finish.
    if (sf_writef_short(static_cast<SNDFILE*>(file_), buffer_.data(), frames) != frames) failed_ = true;
  }
}

void WavRecorder::PlayChanged(const platform::PlayState& before, const platform::PlayState& after,
                              platform::Nanoseconds now) {
  // Samples up to the change are rendered with the old state, so the file switches at the same
  // sample the change took effect.
  RenderUntil(before, now);
  play_ = after;
}

void WavRecorder::Advance(platform::Nanoseconds now) { RenderUntil(play_, now); }

bool WavRecorder::Finish(platform::Nanoseconds now, std::string& error) {
  Advance(now);
  const int closed = file_ != nullptr ? sf_close(static_cast<SNDFILE*>(file_)) : 0;
  // Cleared so that the destructor does not close the file again, and later RenderUntil calls
  // stop.
  file_ = nullptr;
  if (failed_ || closed != 0) {
    error = "the recording could not be written completely";
    return false;
  }
  return true;
}

}  // namespace host
