#pragma once
// The whole player on an emulated machine, driven by a headless script, with a
// recording MSCDEX between the library and the machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "cdlib/cdaudio.h"
#include "host/app/run.h"
#include "host/machine/machine.h"
#include "host/present/headless/headless.h"
#include "host/present/snapshot.h"
#include "host/script/script.h"
#include "player/cdaudio_main.h"
#include "tests/support/recording_mscdex.h"
#include "tests/support/screen_fixture.h"

namespace testing_support {

struct PlayerRun {
  int exitCode = -1;
  host::Ending ending = host::Ending::Program;
  std::vector<std::string> screen;  // the text screen when the run ended
};

class PlayerFixture : public ::testing::Test {
 protected:
  void UseDisc(std::vector<platform::TrackSpec> tracks) {
    disc_ = std::make_unique<platform::TocDisc>(platform::MakeToc(tracks));
  }
  void SetUp() override { UseDisc({{75 * 60}, {75 * 60}, {75 * 30, true}, {75 * 90}}); }
  void TearDown() override {
    cdlib::CdDetach();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  PlayerRun Run(const std::string& script, bool withDrive = true) {
    machine_ = std::make_unique<host::Machine>(clock_, disc_.get(), withDrive);
    runner_ = std::make_unique<host::ScriptRunner>(host::ParseScript(script), machine_->keyboard, &clock_,
                                                   host::ScreenFilesOf(machine_->video));
    machine_->Attach(shell, *runner_);
    recorder_ = std::make_unique<RecordingMscdex>(machine_->mscdex, machine_->memory);
    recorder_->patch = patch;
    cdlib::CdAttach(*recorder_, machine_->memory);
    const host::RunResult r = host::RunPlayer();
    return PlayerRun{r.exitCode, r.ending, host::ReadBackText(machine_->video)};
  }

  // A path for the script's `text` and `shot` lines, in a directory of this test's own,
  // so that tests run side by side never write each other's files.
  std::string Temp(const std::string& name) {
    if (dir_.empty()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string leaf = "cdaudio-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name();
      std::replace(leaf.begin(), leaf.end(), '/', '_');  // parameterized tests' names hold slashes
      dir_ = std::filesystem::path(::testing::TempDir()) / leaf;
      std::filesystem::create_directories(dir_);
    }
    return (dir_ / name).string();
  }
  static std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Columns `from` to `to` (1-based) of a text row, blanks included.
  static std::string Columns(const std::vector<std::string>& screen, int row, int from, int to) {
    std::string line = row - 1 < static_cast<int>(screen.size()) ? screen[static_cast<std::size_t>(row - 1)] : "";
    line.resize(80, ' ');
    return line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
  }
  std::uint32_t TrackStart(int n) const { return disc_->Toc().tracks[static_cast<std::size_t>(n - 1)].start; }

  platform::ManualClock clock_;
  std::unique_ptr<platform::TocDisc> disc_;
  std::unique_ptr<host::Machine> machine_;
  std::unique_ptr<host::ScriptRunner> runner_;
  std::unique_ptr<RecordingMscdex> recorder_;
  std::function<void(std::span<std::uint8_t>, std::span<std::uint8_t>)> patch;
  FakeShell shell;

 private:
  std::filesystem::path dir_;
};

}  // namespace testing_support
