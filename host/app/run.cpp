#include "host/app/run.h"

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "host/app/bus.h"
#include "host/common/caption.h"
#include "host/common/errors.h"
#include "host/common/exit_codes.h"
#include "host/common/quit_signal.h"
#include "host/common/text.h"
#include "host/desktop/mpris.h"
#include "host/machine/machine.h"
#include "host/sound/sound_setup.h"

namespace host {

namespace {

// Every presenter's keyboard poll, with the check for a signal that asks the player to
// end (the one safe place to stop the program, between two passes of its loop), and the
// caption of what plays brought up to date.
class RunPort final : public platform::HostPort {
 public:
  RunPort(platform::HostPort& inner, std::function<void()> afterPoll)
      : inner_(inner), afterPoll_(std::move(afterPoll)) {}
  // Around the presenter's poll, which may wait for input: what the pass before changed is
  // told before the wait, and what came during it is taken after it.
  void KeyboardPoll() override {
    QuitIfSignalled();
    afterPoll_();
    inner_.KeyboardPoll();
    afterPoll_();
    QuitIfSignalled();
  }

 private:
  platform::HostPort& inner_;
  std::function<void()> afterPoll_;
};

// The caption of the window and the terminal: the track a play holds, else the album
// (0); made anew only when that changes, or another disc is in the drive.
class CaptionKeeper {
 public:
  CaptionKeeper(Presenter& presenter, bool verbose) : presenter_(presenter), verbose_(verbose) {}
  void Update(const PlayerNow& now, const DiscTitles& titles, bool anotherDisc) {
    const int track = now.status == PlayerNow::Status::Stopped ? 0 : now.track;
    if (track == captioned_ && !anotherDisc) return;
    captioned_ = track;
    std::string text = Caption(titles, track);
    if (text == caption_) return;
    caption_ = std::move(text);
    presenter_.ShowCaption(caption_);
    if (verbose_) std::cerr << "cdaudio: " << caption_ << '\n';
  }

 private:
  Presenter& presenter_;
  bool verbose_;
  int captioned_ = -1;
  std::string caption_;
};

// The changer brings its next disc while the tray is open, as a person swaps discs:
// closing the tray then shows the drive a new disc.
class DiscSwapper {
 public:
  DiscSwapper(Machine& machine, MachineSetup& setup, SoundSetup& sound)
      : machine_(machine), setup_(setup), sound_(sound), trayWasOpen_(TrayOpen()) {}
  // True when another disc went into the drive.
  bool Poll() {
    const bool open = TrayOpen();
    const bool opened = open && !trayWasOpen_;
    trayWasOpen_ = open;
    if (!opened || !setup_.ChangeDisc()) return false;
    machine_.drive->InsertDisc(*setup_.disc());
    sound_.SetDisc(setup_.disc());
    return true;
  }

 private:
  bool TrayOpen() const { return machine_.drive && machine_.drive->state().trayOpen; }
  Machine& machine_;
  MachineSetup& setup_;
  SoundSetup& sound_;
  bool trayWasOpen_;
};

// Says what the run came to, with --verbose.
void Report(const Options& options, const MachineSetup& setup, const Presenter& presenter,
            std::chrono::steady_clock::time_point started) {
  if (!options.verbose) return;
  if (presenter.polls() > 0) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::cerr << "cdaudio: " << presenter.polls() << " keyboard polls in " << took.count() << " s\n";
  }
  if (const auto counts = setup.readCounts()) {
    std::cerr << "cdaudio: drive reads: " << counts->verified << " sectors read with error correction, "
              << counts->corrected << " corrected, " << counts->skipped << " skipped\n";
  }
}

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
  const platform::Clock& clock = sound->clock();
  presenter.Show(
      MachineView{m->video, m->keyboard, [m] { m->TickAudio(); }, [m, &clock] { return UntilDriveMoves(*m, clock); }});
  m->video.SetRetraceObserver(presenter.retrace());
  CaptionKeeper caption(presenter, options.verbose);
  caption.Update(DriveNow(*m, clock, setup.titles()), setup.titles(), false);
  std::string why;
  SoundSetup* card = sound.get();
  const std::unique_ptr<MprisPlayer> bus =
      OpenMpris([card](double volume) { card->SetVolume(volume); }, [&presenter] { presenter.Wake(); }, why);
  std::optional<BusControls> controls;
  if (bus) controls.emplace(*m, clock, setup.titles(), *bus);
  if (options.verbose) {
    std::cerr << "cdaudio: " << (bus ? "on the session bus as " + bus->busName() : "no session bus (" + why + ")")
              << '\n';
  }
  DiscSwapper swapper(*m, setup, *sound);
  RunPort port(presenter.port(), [&] {
    const bool anotherDisc = swapper.Poll();
    // Titles looked up arrive while the disc plays: the caption and the bus take them.
    const bool titlesCame = setup.TakeLookedUpTitles();
    // One look at the drive a pass serves the bus and the caption.
    const PlayerNow now = controls ? controls->Poll() : DriveNow(*m, clock, setup.titles());
    caption.Update(now, setup.titles(), anotherDisc || titlesCame);
  });
  PromptAwareShell shell(presenter.shell(), controls ? &*controls : nullptr);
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
  Report(options, setup, presenter, started);
  // A recording that could not be written turns an orderly end into a failure.
  return !recorded && result.exitCode == kExitOk ? kExitHostFailure : result.exitCode;
}

}  // namespace host
