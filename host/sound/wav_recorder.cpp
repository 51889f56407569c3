#include "host/sound/wav_recorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

std::unique_ptr<WavRecorder> WavRecorder::Create(const std::string& path, const platform::DiscSource& disc,
                                                 std::string& error) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(platform::kSampleRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // The file is opened here so that its data can be synced to the disk as it grows.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (file == nullptr) {
    error = path + ": " + sf_strerror(nullptr);
    close(fd);
    return nullptr;
  }
  // A whole WAV file from the start, though it holds no audio yet.
  sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  return std::unique_ptr<WavRecorder>(new WavRecorder(file, fd, disc));
}

WavRecorder::~WavRecorder() {
  if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
}

void WavRecorder::RenderUntil(const platform::PlayState& play, platform::Nanoseconds now) {
  const std::uint64_t end = platform::SampleAt(now);
  // Nothing is heard while the drive does not play, nor before the play began: those
  // samples are passed over, not rendered one by one (the real clock counts from boot).
  const std::uint64_t audibleFrom =
      play.audio == platform::Audio::Playing ? platform::SampleAt(play.since) : std::max(end, rendered_);
  rendered_ = std::max(rendered_, std::min(audibleFrom, end));
  constexpr std::uint64_t kChunk = 44100;
  while (rendered_ < end && file_ != nullptr) {
    const std::uint64_t count = std::min(kChunk, end - rendered_);
    renderer_.RenderAudible(disc_, play, rendered_, count, buffer_);
    rendered_ += count;
    if (buffer_.size() >= 2 * kChunk) Write();
  }
  const auto wall = std::chrono::steady_clock::now();
  if (!buffer_.empty() && wall - lastWrite_ >= kWriteInterval) Write();
  // What is written reaches the disk at least this often, for a power cut.
  if (unsynced_ && wall - lastSync_ >= kSyncInterval) {
    if (fdatasync(fd_) != 0 && errno != EINVAL) failed_ = true;
    unsynced_ = false;
    lastSync_ = wall;
  }
}

void WavRecorder::Write() {
  lastWrite_ = std::chrono::steady_clock::now();
  if (buffer_.empty() || file_ == nullptr) return;
  const auto frames = static_cast<sf_count_t>(buffer_.size() / 2);
  if (sf_writef_short(static_cast<SNDFILE*>(file_), buffer_.data(), frames) != frames) failed_ = true;
  // The header follows every write at once, so that the file is a whole WAV file at
  // almost every moment: a run that is killed leaves one that players read. (Between the
  // two writes it is not; writing a few times a second keeps that moment rare.)
  sf_command(static_cast<SNDFILE*>(file_), SFC_UPDATE_HEADER_NOW, nullptr, 0);
  buffer_.clear();
  unsynced_ = true;
}

void WavRecorder::PlayChanged(const platform::PlayState& before, const platform::PlayState& after,
                              platform::Nanoseconds now) {
  RenderUntil(before, now);
  play_ = after;
}

void WavRecorder::Advance(platform::Nanoseconds now) { RenderUntil(play_, now); }

bool WavRecorder::Finish(platform::Nanoseconds now, std::string& error) {
  Advance(now);
  Write();
  const int closed = file_ != nullptr ? sf_close(static_cast<SNDFILE*>(file_)) : 0;
  file_ = nullptr;
  if (failed_ || closed != 0) {
    error = "the recording could not be written completely";
    return false;
  }
  return true;
}

}  // namespace host
