#pragma once
// A WAV recording of the frames played.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/render.h"
#include "platform/clock.h"

namespace host {

// Why nothing can be recorded at `path` by what stands there now, if so: a folder, or
// something other than a regular file (a pipe with no reader would hold the run up, a
// device would be written over). A new file, or a regular one to replace, is fit.
std::optional<std::string> RecordingPlaceUnfit(const std::string& path);

// Records exactly the frames played, in order, as a 44.1 kHz 16-bit stereo WAV file. The
// file is made (an existing one replaced) at the first frame played, not before: a run
// that plays nothing leaves it as it was. The audio is written four times a second, each
// write followed at once by the header, and synced to the disk at least every half
// second, so that a run killed or cut off at any moment leaves a valid file of what it
// played until shortly before. A write that fails is said on stderr at once, with its
// reason, and the recording stops there.
class WavRecorder final : public platform::AudioSink {
 public:
  static constexpr std::chrono::milliseconds kWriteInterval{250};
  static constexpr std::chrono::milliseconds kSyncInterval{500};

  // Nothing, and the reason in `error`, when the file could not be written (its folder is
  // missing or not writable, or it is a folder or not writable itself).
  static std::unique_ptr<WavRecorder> Create(const std::string& path, const platform::DiscSource& disc,
                                             std::string& error);
  ~WavRecorder() override;
  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;

  void PlayChanged(const platform::PlayState& before, const platform::PlayState& after,
                   platform::Nanoseconds now) override;
  void Advance(platform::Nanoseconds now) override;
  // Another disc is in the drive: what plays from now on is read from it.
  void SetDisc(const platform::DiscSource& disc) { disc_ = &disc; }
  // Writes what is left and closes the file; false with the reason when a write failed.
  bool Finish(platform::Nanoseconds now, std::string& error);

 private:
  WavRecorder(std::string path, const platform::DiscSource& disc) : path_(std::move(path)), disc_(&disc) {}
  bool OpenFile();
  bool Fail(const std::string& why);  // notes the first failure and says it; false
  void RenderUntil(const platform::PlayState& play, platform::Nanoseconds now);
  // Writes the audio gathered so far, and the header after it.
  void Write();

  std::string path_;
  void* file_ = nullptr;  // SNDFILE*, which owns the descriptor; made at the first frame
  int fd_ = -1;
  const platform::DiscSource* disc_;
  platform::PlayState play_;
  std::uint64_t rendered_ = 0;
  platform::Renderer renderer_;
  std::vector<std::int16_t> buffer_;
  bool failed_ = false;
  std::string error_;  // the first failure's reason
  bool unsynced_ = false;
  std::chrono::steady_clock::time_point lastSync_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastWrite_ = std::chrono::steady_clock::now();
};

}  // namespace host
