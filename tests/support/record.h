#pragma once
// Runs the player headless on a disc with a WAV recording, the keyboard a script on the
// manual clock, and hands back the recording's samples (left, right, left, ...).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "host/app/run.h"
#include "host/machine/machine.h"
#include "host/present/headless/headless.h"
#include "host/script/script.h"
#include "host/sound/sound_setup.h"
#include "tests/support/screen_fixture.h"

namespace testing_support {

inline std::vector<short> RecordSamples(const platform::DiscSource& disc, const std::string& script,
                                        const std::string& wav) {
  platform::ManualClock manual;
  host::SoundSetup sound(wav, false, &disc, &manual);
  {
    host::Machine machine(sound.clock(), &disc, true);
    machine.SetAudio(sound.sink());
    host::ScriptRunner runner(host::ParseScript(script), machine.keyboard, &manual, host::ScreenFilesOf(machine.video));
    runner.OnTimeMoved([&machine] { machine.TickAudio(); });
    FakeShell shell;
    machine.Attach(shell, runner);
    host::RunPlayer();
    EXPECT_TRUE(sound.Finish());
  }
  SF_INFO info{};
  SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return {};
  std::vector<short> samples(static_cast<std::size_t>(info.frames) * 2);
  sf_readf_short(f, samples.data(), info.frames);
  sf_close(f);
  return samples;
}

}  // namespace testing_support
