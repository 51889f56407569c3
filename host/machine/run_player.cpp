/*
 * Runs the player's main routine and turns each way it can end, its return value or one of three
 * exceptions, into an exit code and an Ending.
 */
#include "host/machine/run_player.h"

#include <cstdio>
#include <string>

#include "host/common/exit_codes.h"
#include "platform/host_port.h"
#include "player/cdaudio_main.h"
#include "screen/display.h"

namespace host {

RunResult RunPlayer() {
  try {
    return RunResult{player::CdAudioMain(), Ending::Program};
  } catch (const screen::ProgramEnd& end) {
    return RunResult{end.exitCode, Ending::Program};
  } catch (const screen::ProgramStop& stop) {
    // The message goes to stderr first, so it is seen even where the screen cannot show it.
    std::fputs(("cdaudio: " + std::string(stop.what()) + "\n").c_str(), stderr);
    try {
      // Mode 0 brings back the text screen before the message is printed on it.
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

}  // namespace host
