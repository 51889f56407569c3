/*
 * Runs CDAUDIO's front end. Each start-up resets gFrontEnd, initialises the CD library and draws
 * the panel. It then loops, refreshing the position readout and polling a key. HandleKey turns
 * each key into a library call and status text. Q leaves through ShowExitBanner's exception, and
 * Escape runs a shell, after which start-up runs again.
 */
#include "player/cdaudio_main.h"

#include "cdlib/cdaudio.h"
#include "screen/display.h"
#include "screen/panel.h"

namespace player {
namespace {

FrontEndState gFrontEnd;

constexpr char kEscape = 27;
constexpr char kSpace = 32;

enum class Leave { Quit, Shell };

// One pass of the key table; returns whether the loop must be left.
std::optional<Leave> HandleKey(char key) {
  switch (key) {
    case 'P':
      cdlib::CdPlay(1, 0, -1);
      ShowStatus(kPlaying);
      break;
    case 'S':
      cdlib::CdStop();
      ShowStatus(kStopped);
      break;
    case 'A':
      cdlib::CdPause();
      ShowStatus(kPaused);
      break;
    case 'C':
      cdlib::CdResume();
      ShowStatus(kPlaying);
      break;
    case 'N': cdlib::CdNextTrack(); break;
    case 'L': cdlib::CdPrevTrack(); break;
    case 'F': cdlib::CdForward(static_cast<std::uint16_t>(gFrontEnd.skipSeconds)); break;
    case 'R': cdlib::CdRewind(static_cast<std::uint16_t>(gFrontEnd.skipSeconds)); break;
    case 'E':
      cdlib::CdEject();
      ShowStatus(kInsertDisc);
      break;
    case 'D': cdlib::CdCloseTray(); break;
    case 'X': cdlib::CdLockDoor(1); break;
    case 'Z': cdlib::CdLockDoor(0); break;
    case 'Q': return Leave::Quit;
    case kEscape: return Leave::Shell;
    case kSpace:
      // The screen saver leaves the panel gone, so it is drawn again.
      screen::RunScreenSaver();
      screen::DrawControlPanel();
      break;
    default: break;
  }
  return std::nullopt;
}

// The key reduced to one upper-case character; an extended key becomes character 0.
char Reduce(const screen::KeyString& key) {
  const char c = key.chars[0];
  // Only a to z are shifted; an extended key's 0 reaches no case.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

const FrontEndState& FrontEnd() { return gFrontEnd; }

void ShowStatus(std::string_view text) {
  // Only the view is kept, so the text must outlive it; the status constants do.
  gFrontEnd.statusText = text;
  // The status prints at row 20, column 34, then the cursor returns to row 16, where the readout
  // prints.
  screen::LocateCursor(20, 34);
  screen::PrintLine(gFrontEnd.statusText);
  screen::LocateCursor(16, 1);
}

void ShowExitBanner() {
  screen::SetScreenMode(0);
  screen::ClearScreen();
  screen::PrintLine("CD Tunevox For DOS 1.0");
  // The banner is the last output; the throw carries exit code 0 out of CdAudioMain.
  throw screen::ProgramEnd{0};
}

std::int32_t FramesToMinSec(std::int32_t frames) {
  // At 75 frames a second there are 4500 a minute. For example, 9155 frames gives 2 minutes and a
  // remainder of 155, that is 2 seconds and frame 5, packed as 00020205h.
  const std::int32_t minutes = frames / 4500;
  const std::int32_t rest = frames % 4500;
  const std::int32_t seconds = rest / 75;
  const std::int32_t frame = rest % 75;
  // Shifts written as products, as the packed layout is defined; negative counts keep
  // their sign in every part.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(minutes) * 65536u) | (seconds * 256) | frame;
}

std::int16_t BcdToDecimal(std::int16_t value) {
  const int v = value & 255;
  // Only the low byte counts: 25h becomes 2 * 10 + 5 = 25.
  return static_cast<std::int16_t>((v / 16) * 10 + (v & 15));
}

void RefreshReadout() {
  cdlib::QChannelPosition position;  // nine zero bytes
  cdlib::FrameCount frames = 0;
  cdlib::CdQChannel(position);
  cdlib::CdDiscLength(frames);
  const std::int32_t length = FramesToMinSec(static_cast<std::int32_t>(frames));
  screen::SetForeground(10);
  screen::LocateCursor(16, 1);
  const auto& p = position.bytes;
  using Q = cdlib::QChannelPosition;
  // The packed length is unpacked here: minutes from the top half, seconds from the high byte of
  // the low half; frames are not shown.
  const std::int32_t lengthMinutes = length / 65536;
  screen::PrintFormatted(
      kReadoutMask,
      {p[Q::kDiscMinute], p[Q::kDiscSecond], BcdToDecimal(p[Q::kTrackNumber]), p[Q::kTrackMinute], p[Q::kTrackSecond],
       (lengthMinutes < 0 ? -lengthMinutes : lengthMinutes) & 255, (length & 65535) / 256});
  // The row is left out, so the cursor stays on the readout row.
  screen::LocateCursor(std::nullopt, 1);
}

int CdAudioMain() {
  gFrontEnd = FrontEndState{};  // as at program load
  for (;;) {
    // Start-up; after a return from DOS every front-end variable starts from zero again.
    const std::uint32_t starts = gFrontEnd.starts + 1;
    // The start count is carried over the reset, so it reads 1 on the first pass and grows by one
    // after each return from DOS.
    gFrontEnd = FrontEndState{};
    gFrontEnd.starts = starts;
    gFrontEnd.skipSeconds = 16;
    std::uint16_t driveCount = 0;
    if (cdlib::CdInit(driveCount) != 0) {
      screen::PrintLine("Initialization error.");
      // A failed initialisation ends the program with exit code 0.
      return 0;
    }
    gFrontEnd.driveCount = driveCount;
    screen::DrawControlPanel();
    std::optional<Leave> leave;
    while (!leave) {
      RefreshReadout();
      const screen::KeyString key = screen::PollKey();
      // With no key, the loop goes straight back to refreshing the readout.
      if (key.empty()) continue;
      leave = HandleKey(Reduce(key));
    }
    if (*leave == Leave::Quit) ShowExitBanner();
    screen::SetScreenMode(0);
    screen::PrintLine("Type Exit To Return To CD Tunevox For DOS...");
    // When the shell returns, the outer loop runs start-up again.
    screen::RunShell("COMMAND.COM");
  }
}

}  // namespace player
