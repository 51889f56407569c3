#pragma once
// CDAUDIO, the player's front end: start-up, the command loop and its key table, the
// status line, the position readout, the shell to DOS and quitting.
#include <cstdint>
#include <string_view>

namespace player {

// Runs the program until it ends; returns its exit code. A stop of the runtime leaves it
// as screen::ProgramStop; Q ends it through screen::ProgramEnd.
int CdAudioMain();

// The front end's module state, read-only, for views and tests.
struct FrontEndState {
  std::string_view statusText;
  std::int16_t skipSeconds = 0;
  std::uint16_t driveCount = 0;
  std::uint32_t starts = 0;  // how many times start-up has run (1 + returns from DOS)
};
const FrontEndState& FrontEnd();

void ShowStatus(std::string_view text);
[[noreturn]] void ShowExitBanner();
void RefreshReadout();
std::int32_t FramesToMinSec(std::int32_t frames);
std::int16_t BcdToDecimal(std::int16_t value);

inline constexpr std::string_view kPlaying = "  Playing        ";
inline constexpr std::string_view kStopped = "  Stopped        ";
inline constexpr std::string_view kPaused = "  Paused         ";
inline constexpr std::string_view kInsertDisc = "Insert Disc     ";
inline constexpr std::string_view kReadoutMask = "                Disc -###:##    Track -## ##:##    Vol -###:##";

}  // namespace player
