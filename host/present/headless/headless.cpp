/*
 * Serves the headless presenter: a script stands in for the keyboard and the host port, and the
 * screen is written out as text or PNG. Show builds the script runner from the machine's keyboard
 * and video, moving the constructor's script into it, so Show comes before port() and Finish.
 */
#include "host/present/headless/headless.h"

#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "host/common/errors.h"
#include "host/present/png.h"
#include "host/present/snapshot.h"
#include "host/shell/spawner.h"

namespace host {

void WriteScreenText(const platform::VideoAdapter& video, const std::string& path) {
  const auto lines = ReadBackText(video);
  if (path == "-") {
    for (const auto& l : lines) std::cout << l << '\n';
    std::cout.flush();
    return;
  }
  std::ofstream out(path);
  for (const auto& l : lines) out << l << '\n';
  // The stream is checked after every line is written, so a failed open or write throws.
  if (!out) throw HostFailure(path + ": cannot write the screen text");
}

RealTime SystemTime() {
  // Each call reads the real clock afresh; sleep blocks the calling thread.
  return RealTime{[] { return platform::RealClock().Now(); },
                  [](platform::Nanoseconds d) { std::this_thread::sleep_for(d); }};
}

ScriptOutput ScreenFilesOf(const platform::VideoAdapter& video) {
  return ScriptOutput{[&video](const std::string& path) {
                        std::string error;
                        // A shot writes the visible picture as a PNG; a failure throws with the
                        // writer's message.
                        if (!WritePng(path, VisiblePicture(video), error)) throw HostFailure(error);
                      },
                      [&video](const std::string& path) { WriteScreenText(video, path); }};
}

namespace {

class HeadlessPresenter final : public Presenter {
 public:
  HeadlessPresenter(std::vector<ScriptLine> script, HeadlessClock clock)
      : script_(std::move(script)), manual_(clock == HeadlessClock::Manual) {}

  // On the real clock this gives null, and the runner is built without a manual clock.
  platform::ManualClock* manualClock() override { return manual_ ? &clock_ : nullptr; }
  void Show(const MachineView& view) override {
    view_.emplace(view);
    runner_.emplace(std::move(script_), view.keyboard, manualClock(), ScreenFilesOf(view.video), SystemTime());
    // Each time the script moves time, the machine's sound catches up.
    runner_->OnTimeMoved(view.tickSound);
  }
  platform::HostPort& port() override { return *runner_; }
  platform::ShellLauncher& shell() override { return shell_; }
  void Finish(Ending ending) override {
    // A host quit, such as the script running out, writes nothing; any other ending writes the
    // final text screen to stdout.
    if (ending != Ending::HostQuit) WriteScreenText(view_->video, "-");
  }

 private:
  std::vector<ScriptLine> script_;
  bool manual_;
  platform::ManualClock clock_;
  std::optional<MachineView> view_;
  std::optional<ScriptRunner> runner_;
  ProcessShell shell_{Console::Detached};
};

}  // namespace

std::unique_ptr<Presenter> OpenHeadless(std::vector<ScriptLine> script, HeadlessClock clock) {
  return std::make_unique<HeadlessPresenter>(std::move(script), clock);
}

}  // namespace host
