// The sound card (SDL2) and the WAV recorder.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/sound/sdl_audio.h"
#include "host/sound/wav_recorder.h"
#include "platform/bytes.h"
#include "platform/cdrom/disc.h"
#include "tests/support/test_dir.h"

namespace {

namespace fs = std::filesystem;

// The sound card playing the demo disc through SDL's dummy driver, which consumes in
// real time as a card does.
class Card : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio_ = host::SdlAudio::Open(why_);
    if (audio_ == nullptr) return;
    audio_->SetDisc(&disc_);
    audio_->Start();
  }
  void TearDown() override {
    audio_.reset();
    unsetenv("SDL_AUDIODRIVER");
  }

  const platform::DemoDisc disc_;
  std::string why_;
  std::unique_ptr<host::SdlAudio> audio_;
};

// The sound card's callback runs on SDL's thread: with the dummy driver (which consumes
// in real time) the play state it shares with the program's thread, and the clock it
// keeps for the drive, are exercised across threads.
TEST_F(Card, ClockAdvancesAndNeverGoesBack) {
  ASSERT_NE(audio_, nullptr) << why_;
  host::SdlAudio* audio = audio_.get();
  platform::PlayState playing{platform::Audio::Playing, 150, 20000, 150, platform::Nanoseconds{0}};
  platform::Nanoseconds last{0};
  // At least 400 ms, and on a busy machine (SDL's thread late) until the clock has moved
  // 200 ms on, or 3 s have passed.
  const auto start = std::chrono::steady_clock::now();
  const auto enough = [&] {
    const auto spent = std::chrono::steady_clock::now() - start;
    return spent >= std::chrono::seconds(3) ||
           (spent >= std::chrono::milliseconds(400) && last > std::chrono::milliseconds(200));
  };
  int changes = 0;
  while (!enough()) {
    const platform::Nanoseconds now = audio->Now();
    ASSERT_GE(now, last);
    last = now;
    playing.since = now;
    audio->PlayChanged(playing, playing, now);  // the drive's changes, while the callback reads
    ++changes;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(last, std::chrono::milliseconds(200)) << "the clock follows the samples consumed";
  EXPECT_GT(changes, 50);
}

// While nothing plays the device is paused (its thread sleeps), so its clock stands still;
// a play starts it and the clock moves with the samples heard.
TEST_F(Card, RunsOnlyWhilePlaying) {
  ASSERT_NE(audio_, nullptr) << why_;
  host::SdlAudio* audio = audio_.get();
  const auto wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  wait(150);
  EXPECT_EQ(audio->Now(), platform::Nanoseconds{0}) << "stopped from the start: the device never ran";
  const platform::PlayState stopped{};
  const platform::PlayState playing{platform::Audio::Playing, 150, 20000, 150, audio->Now()};
  audio->PlayChanged(stopped, playing, audio->Now());
  wait(300);
  const platform::Nanoseconds played = audio->Now();
  EXPECT_GT(played, std::chrono::milliseconds(150));
  audio->PlayChanged(playing, stopped, played);
  wait(60);  // the last buffer handed over is counted as heard
  const platform::Nanoseconds atStop = audio->Now();
  wait(300);
  EXPECT_LT(audio->Now() - atStop, std::chrono::milliseconds(30)) << "stopped: the clock stands";
  // Long enough with nothing to play, the device is closed; the next play opens it again
  // and the clock goes on from where it stood.
  wait(static_cast<int>(std::chrono::milliseconds(host::SdlAudio::kCloseAfter).count()) + 100);
  EXPECT_TRUE(audio->deviceOpen());
  audio->Advance(audio->Now());
  EXPECT_FALSE(audio->deviceOpen());
  const platform::Nanoseconds closed = audio->Now();
  EXPECT_GE(closed, atStop);
  audio->PlayChanged(stopped, playing, closed);
  EXPECT_TRUE(audio->deviceOpen());
  wait(300);
  EXPECT_GT(audio->Now() - closed, std::chrono::milliseconds(150)) << "reopened: the clock moves again";
}

// The real clock counts from the machine's start: a recording passes over the silence
// before its first play at once, and is a whole WAV file from its first frame.
TEST(Recording, OnAClockFarFromZeroItStartsAtOnce) {
  const testing_support::ScratchDir scratch;
  const std::string late = (scratch.path() / "late.wav").string();
  const platform::DemoDisc disc;
  std::string error;
  auto wav = host::WavRecorder::Create(late, disc, error);
  ASSERT_NE(wav, nullptr) << error;
  EXPECT_FALSE(fs::exists(late)) << "nothing played yet: no file";
  const platform::Nanoseconds day = std::chrono::hours(24);
  const auto started = std::chrono::steady_clock::now();
  wav->Advance(day);
  const platform::PlayState playing{platform::Audio::Playing, 150, 20000, 150, day};
  wav->PlayChanged(platform::PlayState{}, playing, day);
  ASSERT_TRUE(wav->Finish(day + std::chrono::seconds(2), error)) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(fs::file_size(late), 44u + 2u * 44100u * 4u) << "two seconds of play, nothing before";
}

}  // namespace

namespace {

// What a recording of `seconds` of the demo disc's first track leaves, through `wav`.
void PlaySeconds(host::WavRecorder& wav, int seconds) {
  const platform::PlayState playing{platform::Audio::Playing, 150, 20000, 150, platform::Nanoseconds{0}};
  wav.PlayChanged(platform::PlayState{}, playing, platform::Nanoseconds{0});
  wav.Advance(std::chrono::seconds(seconds));
}

// An existing file is replaced only once there is something to record in its place: a
// run that ends before its first play, or fails, leaves it as it was.
TEST(Recording, AnExistingFileIsReplacedOnlyAtTheFirstFrame) {
  const testing_support::ScratchDir scratch;
  const std::string path = (scratch.path() / "keep.wav").string();
  std::ofstream(path) << "precious";
  const platform::DemoDisc disc;
  std::string error;
  {
    auto wav = host::WavRecorder::Create(path, disc, error);
    ASSERT_NE(wav, nullptr) << error;
    wav->Advance(std::chrono::seconds(5));  // time passes, nothing plays
    testing::internal::CaptureStderr();
    EXPECT_TRUE(wav->Finish(std::chrono::seconds(6), error)) << error;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nothing was played"), std::string::npos);
  }
  EXPECT_EQ(fs::file_size(path), 8u) << "untouched";
  auto wav = host::WavRecorder::Create(path, disc, error);
  ASSERT_NE(wav, nullptr) << error;
  PlaySeconds(*wav, 1);
  ASSERT_TRUE(wav->Finish(std::chrono::seconds(1), error)) << error;
  EXPECT_EQ(fs::file_size(path), 44u + 44100u * 4u);
}

// A recording that cannot be written is refused before the run; one whose writes fail
// says so at once, with the reason, and again when the run ends.
TEST(Recording, FailuresAreSaidWithTheirReason) {
  const platform::DemoDisc disc;
  std::string error;
  EXPECT_EQ(host::WavRecorder::Create("/nonexistent-folder/x.wav", disc, error), nullptr);
  EXPECT_EQ(error, "/nonexistent-folder/x.wav: No such file or directory");
  EXPECT_EQ(host::WavRecorder::Create("/tmp", disc, error), nullptr);
  EXPECT_EQ(error, "/tmp: Is a directory");
  // A device is no recording: it would be written over, or (a pipe) hold the run up.
  EXPECT_EQ(host::WavRecorder::Create("/dev/full", disc, error), nullptr);
  EXPECT_EQ(error, "/dev/full: not a regular file (a pipe or a device?)");
  // A disk that fills mid-way: a limit on the file's size fails the write as a full disk
  // would (SIGXFSZ ignored, as a shell passes it on).
  const testing_support::ScratchDir dir;
  const std::string path = (dir.path() / "full.wav").string();
  auto full = host::WavRecorder::Create(path, disc, error);
  ASSERT_NE(full, nullptr) << error;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 100'000;
  const auto savedSignal = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  PlaySeconds(*full, 2);
  const std::string said = testing::internal::GetCapturedStderr();
  const bool finished = full->Finish(std::chrono::seconds(3), error);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedSignal);
  EXPECT_NE(said.find(path + ": File too large (the recording stops here)"), std::string::npos) << said;
  EXPECT_FALSE(finished);
  EXPECT_EQ(error, "the recording could not be written completely: File too large");
}

}  // namespace
