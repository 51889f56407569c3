#pragma once
// The program run to its end on the machine attached last, for every host.
namespace host {

// How a run ended: the program's own end (Q, a failed start-up), a stop ("Illegal
// function call", "Out of memory"), or the host's (window closed, script run out).
enum class Ending { Program, Stop, HostQuit };

struct RunResult {
  int exitCode = 0;
  Ending ending = Ending::Program;
};

// Runs the program on the machine attached last, and turns the way it ended into an exit
// code. A stop shows its message on the text screen and on stderr.
RunResult RunPlayer();

}  // namespace host
