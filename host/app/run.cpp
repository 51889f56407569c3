#include "host/app/run.h"

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "host/app/bus.h"
#include "host/app/caption.h"
#include "host/app/exit_codes.h"
#include "host/app/machine.h"
#include "host/common/errors.h"
#include "host/common/quit_signal.h"
#include "host/common/text.h"
#include "host/desktop/mpris.h"
#include "host/sound/sound_setup.h"
#include "player/cdaudio_main.h"
#include "screen/display.h"

namespace host {

RunResult RunPlayer() {
  try {
    return RunResult{player::CdAudioMain(), Ending::Program};
  } catch (const screen::ProgramEnd& end) {
    return RunResult{end.exitCode, Ending::Program};
  } catch (const screen::ProgramStop& stop) {
    std::cerr << "cdaudio: " << stop.what() << '\n';
    try {
      screen::SetScreenMode(0);
      screen::PrintLine(stop.what());
    } catch (const screen::ProgramStop&) {
      // The text screen is always there; nothing more to show if it is not.
    }
    return RunResult{kExitStopped, Ending::Stop};
  } catch (const platform::HostQuit& quit) {
    return RunResult{quit.exitCode, Ending::HostQuit};
  }
}

namespace {

// Every presenter's keyboard poll, with the check for a signal that asks the player to
// end (the one safe place to stop the program, between two passes of its loop), and the
// caption of what plays brought up to date.
class RunPort final : public platform::HostPort {
 public:
  RunPort(platform::HostPort& inner, std::function<void()> afterPoll)
      : inner_(inner), afterPoll_(std::move(afterPoll)) {}
  void KeyboardPoll() override {
    QuitIfSignalled();
    inner_.KeyboardPoll();
    afterPoll_();
    QuitIfSignalled();
  }

 private:
  platform::HostPort& inner_;
  std::function<void()> afterPoll_;
};

}  // namespace

int RunSession(const Options& options, MachineSetup& setup, Presenter& presenter) {
  std::unique_ptr<SoundSetup> sound;
  try {
    sound = std::make_unique<SoundSetup>(options.audio, options.verbose, setup.disc(), presenter.manualClock());
  } catch (const HostFailure& e) {
    std::cerr << "cdaudio: " << Shown(e.what()) << '\n';
    return kExitHostFailure;
  }
  const std::unique_ptr<Machine> machine = setup.Build(*sound);
  Machine* m = machine.get();
  presenter.Show(MachineView{m->video, m->keyboard, [m] { m->TickAudio(); }});
  m->video.SetRetraceObserver(presenter.retrace());
  // The caption names the track a play holds, else the album (0); it is made anew only
  // when that changes.
  const platform::Clock& clock = sound->clock();
  int captioned = -1;
  std::string caption;
  const auto showCaption = [&](bool anotherDisc) {
    const PlayerNow now = DriveNow(*m, clock, setup.titles());
    const int track = now.status == PlayerNow::Status::Stopped ? 0 : now.track;
    if (track == captioned && !anotherDisc) return;
    captioned = track;
    std::string text = Caption(setup.titles(), track);
    if (text == caption) return;
    caption = std::move(text);
    presenter.ShowCaption(caption);
    if (options.verbose) std::cerr << "cdaudio: " << caption << '\n';
  };
  showCaption(false);
  std::string why;
  SoundSetup* card = sound.get();
  const std::unique_ptr<MprisPlayer> bus = OpenMpris([card](double volume) { card->SetVolume(volume); }, why);
  std::optional<BusControls> controls;
  if (bus) controls.emplace(*m, clock, setup.titles(), *bus);
  if (options.verbose) {
    std::cerr << "cdaudio: " << (bus ? "on the session bus as " + bus->busName() : "no session bus (" + why + ")")
              << '\n';
  }
  // The changer brings its next disc while the tray is open, as a person swaps discs:
  // closing the tray then shows the drive a new disc.
  bool trayWasOpen = m->drive && m->drive->state().trayOpen;
  const auto changeDisc = [&] {
    const bool trayOpen = m->drive && m->drive->state().trayOpen;
    const bool opened = trayOpen && !trayWasOpen;
    trayWasOpen = trayOpen;
    if (!opened || !setup.ChangeDisc()) return false;
    m->drive->InsertDisc(*setup.disc());
    sound->SetDisc(setup.disc());
    return true;
  };
  RunPort port(presenter.port(), [&] {
    const bool anotherDisc = changeDisc();
    if (controls) controls->Poll();
    showCaption(anotherDisc);
  });
  PromptAwareShell shell(presenter.shell(), bus.get());
  m->Attach(shell, port);
  sound->Start();
  const auto started = std::chrono::steady_clock::now();
  RunResult result;
  std::string failure;
  try {
    result = RunPlayer();
  } catch (const HostFailure& e) {
    failure = e.what();
    result = RunResult{kExitHostFailure, Ending::HostQuit};
  }
  const bool recorded = sound->Finish();
  m->video.SetRetraceObserver(nullptr);
  presenter.Finish(result.ending);
  if (!failure.empty()) std::cerr << "cdaudio: " << Shown(failure) << '\n';
  if (options.verbose && presenter.polls() > 0) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::cerr << "cdaudio: " << presenter.polls() << " keyboard polls in " << took.count() << " s\n";
  }
  if (const auto counts = setup.readCounts(); options.verbose && counts) {
    std::cerr << "cdaudio: drive reads: " << counts->verified << " sectors read with error correction, "
              << counts->corrected << " corrected, " << counts->skipped << " skipped\n";
  }
  // A recording that could not be written turns an orderly end into a failure.
  return !recorded && result.exitCode == kExitOk ? kExitHostFailure : result.exitCode;
}

}  // namespace host
