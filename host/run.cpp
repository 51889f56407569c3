#include "host/run.h"

#include <iostream>

#include "host/exit_codes.h"
#include "host/script.h"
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
  } catch (const ScriptEnded&) {
    return RunResult{kExitOk, Ending::ScriptRanOut};
  }
}

}  // namespace host
