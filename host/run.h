#pragma once
// Runs the program on an attached machine and turns the ways it can end into an exit
// code, as main() reports them.
#include <string>

namespace host {

enum class Ending { Program, Stop, ScriptRanOut };

struct RunResult {
  int exitCode = 0;
  Ending ending = Ending::Program;
};

// A stop shows its message on the text screen and on stderr.
RunResult RunPlayer();

}  // namespace host
