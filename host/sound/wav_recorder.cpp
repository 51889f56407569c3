#include "host/sound/wav_recorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <iostream>
#include "host/common/text.h"

namespace host {

std::optional<std::string> RecordingPlaceUnfit(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;  // a new file
  if (S_ISDIR(st.st_mode)) return std::string(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::string("not a regular file (a pipe or a device?)");
  return std::nullopt;
}

std::unique_ptr<WavRecorder> WavRecorder::Create(const std::string& path, const platform::DiscSource& disc,
                                                 std::string& error) {
  // Whether the file can be written is asked now, without touching it: an existing file
  // is replaced only once there is something to record in its place.
  if (const auto unfit = RecordingPlaceUnfit(path)) {
    error = path + ": " + *unfit;
    return nullptr;
  }
  const bool exists = access(path.c_str(), F_OK) == 0;
  const std::string dir = std::filesystem::path(path).parent_path().string();
  const int writable = exists ? access(path.c_str(), W_OK) : access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK);
  if (writable != 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<WavRecorder>(new WavRecorder(path, disc));
}

bool WavRecorder::OpenFile() {
  SF_INFO info{};
  info.samplerate = static_cast<int>(platform::kSampleRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // The file is opened here so that its data can be synced to the disk as it grows.
  // Never waits: what was put there since the start in place of a regular file (a pipe
  // with no reader) is refused, not waited for, and nothing is truncated before that.
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd_ < 0) return Fail(std::strerror(errno));
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd_, 0) != 0) {
    close(fd_);
    fd_ = -1;
    return Fail("not a regular file (a pipe or a device?)");
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  errno = 0;
  SNDFILE* file = sf_open_fd(fd_, SFM_WRITE, &info, SF_TRUE);
  if (file == nullptr) {
    const int why = errno;
    close(fd_);
    fd_ = -1;
    return Fail(why != 0 ? std::strerror(why) : sf_strerror(nullptr));
  }
  file_ = file;
  return true;
}

bool WavRecorder::Fail(const std::string& why) {
  if (!failed_) {
    failed_ = true;
    error_ = why;
    // Said when it happens, not only at the end of a run that may last hours.
    std::cerr << "cdaudio: " << Shown(path_) << ": " << why << " (the recording stops here)\n";
  }
  return false;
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
  while (rendered_ < end && !failed_) {
    const std::uint64_t count = std::min(kChunk, end - rendered_);
    renderer_.RenderAudible(*disc_, play, rendered_, count, buffer_);
    rendered_ += count;
    if (buffer_.size() >= 2 * kChunk) Write();
  }
  const auto wall = std::chrono::steady_clock::now();
  if (!buffer_.empty() && wall - lastWrite_ >= kWriteInterval) Write();
  // What is written reaches the disk at least this often, for a power cut.
  if (unsynced_ && wall - lastSync_ >= kSyncInterval) {
    if (fdatasync(fd_) != 0 && errno != EINVAL) Fail(std::strerror(errno));
    unsynced_ = false;
    lastSync_ = wall;
  }
}

void WavRecorder::Write() {
  lastWrite_ = std::chrono::steady_clock::now();
  if (buffer_.empty() || failed_ || (file_ == nullptr && !OpenFile())) {
    buffer_.clear();
    return;
  }
  const auto frames = static_cast<sf_count_t>(buffer_.size() / 2);
  auto* file = static_cast<SNDFILE*>(file_);
  errno = 0;
  if (sf_writef_short(file, buffer_.data(), frames) != frames || sf_error(file) != SF_ERR_NO_ERROR) {
    Fail(errno != 0 ? std::strerror(errno) : sf_strerror(file));
  }
  // The header follows every write at once, so that the file is a whole WAV file at
  // almost every moment: a run that is killed leaves one that players read. (Between the
  // two writes it is not; writing a few times a second keeps that moment rare.)
  errno = 0;
  sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  if (sf_error(file) != SF_ERR_NO_ERROR) Fail(errno != 0 ? std::strerror(errno) : sf_strerror(file));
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
  const bool made = file_ != nullptr;
  if (made && sf_close(static_cast<SNDFILE*>(file_)) != 0) Fail("the file could not be closed");
  file_ = nullptr;
  if (failed_) {
    error = "the recording could not be written completely: " + error_;
    return false;
  }
  if (!made) std::cerr << "cdaudio: " << Shown(path_) << ": nothing was played, so nothing was recorded there\n";
  return true;
}

}  // namespace host
