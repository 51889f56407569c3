// The front end end to end: headless scripts on an emulated drive.
#include <gtest/gtest.h>

#include <tuple>

#include "tests/support/player_fixture.h"

namespace {

using testing_support::PlayerFixture;

// Seventeen blanks, the length of each status string below; a status word that is not shown reads
// as this many blanks in Columns(..., 20, 34, 50).
constexpr const char* kBlankStatus = "                 ";

// No script ends with Q, so each run stops when its script runs out and the ending is HostQuit. S,
// A, C, P and E set their words. Later keys such as N, L, F, R, D, X and Z leave the word of S as
// it was, and 7, F1, Up and M set none.
TEST_F(PlayerFixture, StatusWordsOfTheKeys) {
  struct Case {
    const char* keys;
    const char* status;
  };
  for (const Case c :
       {Case{"key s", "  Stopped        "}, Case{"key a", "  Paused         "}, Case{"key c", "  Playing        "},
        Case{"key p", "  Playing        "}, Case{"key e", "Insert Disc      "}, Case{"key S", "  Stopped        "},
        Case{"key p\nkey e", "Insert Disc      "},  // column 50 keeps its blank
        Case{"key x\nkey e", "Insert Disc      "},  // shown although the locked door refused
        Case{"key s\nkey n\nkey l\nkey f\nkey r\nkey d\nkey x\nkey z", "  Stopped        "},
        Case{"key a\nkey f", "  Paused         "}, Case{"key 7\nkey f1\nkey up\nkey m", kBlankStatus},
        Case{"poll 3", kBlankStatus}}) {
    const auto path = Temp("status.txt");
    // The script ends with a poll, which gives the player one more poll after the last key before
    // text writes the screen to the file that Lines reads back.
    const auto run = Run(std::string(c.keys) + "\npoll\ntext " + path + "\n");
    EXPECT_EQ(run.ending, host::Ending::HostQuit);
    EXPECT_EQ(Columns(Lines(path), 20, 34, 50), c.status) << c.keys;
  }
}

TEST_F(PlayerFixture, KeysReachTheDrive) {
  Run("key p\nwait 1\nkey a\nwait 1\n");
  EXPECT_EQ(machine_->drive->state().play.audio, platform::Audio::Paused);
  // Upper-case P plays as p does. X then locks the door, so the E after it is refused and the tray
  // stays shut.
  Run("key P\nwait 1\nkey x\nkey e\nwait 1\n");
  EXPECT_TRUE(machine_->drive->state().locked);
  EXPECT_FALSE(machine_->drive->state().trayOpen) << "the locked door refuses the eject";
  Run("key e\nkey d\n");
  EXPECT_FALSE(machine_->drive->state().trayOpen);
  EXPECT_EQ(machine_->drive->state().media, platform::Media::Changed);
  Run("key x\nkey z\nkey e\n");
  EXPECT_FALSE(machine_->drive->state().locked);
  EXPECT_TRUE(machine_->drive->state().trayOpen) << "Z unlocked the door, so E opened the tray";
}

// A lower-case letter is its upper-case key in every way: the same requests, the same
// screen, the same end.
TEST_F(PlayerFixture, EveryLowerCaseLetterActsAsItsUpperCaseKey) {
  // Each letter is run twice, once per case, and the whole tuple must match: the recorded
  // requests, the final screen, the exit code and the ending. Playing for 20 seconds first gives
  // keys that act on play, such as N, F or A, something to change.
  for (char lower = 'a'; lower <= 'z'; ++lower) {
    const char upper = static_cast<char>(lower - 'a' + 'A');
    const auto runWith = [this](char key) {
      const auto r = Run(std::string("key p\nwait 20\nkey ") + key + "\nwait 1\npoll\n");
      return std::make_tuple(recorder_->Requests(), r.screen, r.exitCode, r.ending);
    };
    const auto withUpper = runWith(upper);
    EXPECT_EQ(runWith(lower), withUpper) << lower;
  }
}

// Q ends through the program's own ending with code 0. The banner is the only text left, and the
// drive still plays because no stop request goes out.
TEST_F(PlayerFixture, QuitShowsTheBannerAndLeavesTheAudioPlaying) {
  const auto run = Run("key p\nwait 2\nkey q\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.ending, host::Ending::Program);
  ASSERT_FALSE(run.screen.empty());
  EXPECT_EQ(run.screen[0], "CD Tunevox For DOS 1.0");
  for (std::size_t i = 1; i < run.screen.size(); ++i) EXPECT_EQ(run.screen[i], "");
  EXPECT_EQ(machine_->drive->state().play.audio, platform::Audio::Playing);
  // rfind from position 0 can match only at the start, so this checks that the last request's text
  // begins with IN.
  EXPECT_EQ(recorder_->Requests().back().rfind("IN", 0), 0u) << "no stop request at Q";
}

// Without a drive the start fails before any mode change, so the message lands on the first row of
// the screen the program found, still in mode 0.
TEST_F(PlayerFixture, FailedStartUpPrintsOnTheStartingScreen) {
  const auto run = Run("key p\n", /*withDrive=*/false);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.screen[0], "Initialization error.");
  EXPECT_EQ(machine_->video.mode().number, 0);
  EXPECT_TRUE(machine_->video.startupScreen()) << "the screen mode was never changed";
}

// ESC runs COMMAND.COM through the shell, and then the player starts over. The status line comes
// back blank even though S set Stopped before the shell.
TEST_F(PlayerFixture, EscapeRunsTheShellAndRestarts) {
  const auto path = Temp("after-shell.txt");
  const auto run = Run("key s\nkey esc\npoll\ntext " + path + "\nkey q\n");
  ASSERT_EQ(shell.runs.size(), 1u);
  EXPECT_EQ(shell.runs[0].second, "COMMAND.COM");
  // starts counts the first start and the restart. skipSeconds is still 16, the step the readout
  // cases show for F and R.
  EXPECT_EQ(player::FrontEnd().starts, 2u);
  EXPECT_EQ(player::FrontEnd().skipSeconds, 16);
  const auto after = Lines(path);
  EXPECT_EQ(Columns(after, 20, 34, 50), kBlankStatus) << "the status line is empty again";
  EXPECT_NE(after[5].find("P : Play"), std::string::npos) << "the panel is drawn anew";
  int inits = 0;
  for (const auto& c : recorder_->calls) inits += c.function == 0x1500 ? 1 : 0;
  EXPECT_EQ(inits, 4) << "CdInit asks 1500h twice, once per start";
  EXPECT_EQ(run.exitCode, 0);
}

// The prompt leaves five rows of output and its cursor below them; then the drive has
// gone, so the restart's CdInit fails: the message goes below the prompt's output.
TEST_F(PlayerFixture, FailedRestartPrintsBelowThePromptsOutput) {
  // While the shell runs, the callback plays the prompt. It writes five lines into rows 1 to 5,
  // below the message on row 0, and leaves the hardware cursor on row 6. It also makes the drive
  // count come back as zero, so the restart fails.
  shell.whileRunning = [this] {
    auto cells = machine_->video.Cells();
    for (int row = 1; row <= 5; ++row) {
      const std::string text = "C:\\> line " + std::to_string(row);
      for (std::size_t i = 0; i < text.size(); ++i) {
        // Cells run 80 to a row, so row 1 starts at index 80 and row 5 at index 400; every
        // character gets attribute 7.
        cells[static_cast<std::size_t>(row * 80) + i] = platform::TextCell{static_cast<std::uint8_t>(text[i]), 7};
      }
    }
    machine_->video.SetHardwareCursor(6, 0);
    // From here on, the reply that patchNumberOfDrives touches has BX set to 0, so the restart's
    // CdInit finds no drive.
    recorder_->patchNumberOfDrives = [](platform::Registers& r) { r.bx = 0; };
  };
  const auto run = Run("key esc\npoll\nkey q\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.ending, host::Ending::Program);
  ASSERT_GE(run.screen.size(), 8u);
  EXPECT_EQ(run.screen[0], "Type Exit To Return To CD Tunevox For DOS...");
  EXPECT_EQ(run.screen[1], "C:\\> line 1");
  EXPECT_EQ(run.screen[5], "C:\\> line 5");
  // The error goes to row 6, where the prompt left the cursor, rather than to row 0 as on a first
  // start; row 7 stays empty.
  EXPECT_EQ(run.screen[6], "Initialization error.");
  EXPECT_EQ(run.screen[7], "");
}

// A refused shell still leaves the message printed before it on row 0. The refusal stops the
// program with exit code 3 and puts its own message below. Running out of memory gives another
// message in the same place.
TEST_F(PlayerFixture, EscapeShowsTheMessageBeforeTheShell) {
  shell.outcome = platform::ShellOutcome::Refused;
  const auto run = Run("key esc\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.ending, host::Ending::Stop);
  EXPECT_EQ(run.screen[0], "Type Exit To Return To CD Tunevox For DOS...");
  EXPECT_EQ(run.screen[1], "Illegal function call");
  shell.outcome = platform::ShellOutcome::OutOfMemory;
  EXPECT_EQ(Run("key esc\n").screen[1], "Out of memory");
}

// Worked from the cases: on track 1 the track time runs 2 seconds behind the disc time (0:30
// against 0:32), and track 2 starts at disc 1:02. So 75.5 seconds of play reads track 2 at 0:15
// and disc 1:17, with the half second cut. F and R move 16 seconds (10 to 26, 40 to 24), and R at
// 10 stops at the track's start. A pause holds 0:05 through 100 seconds, eject zeroes every field,
// and Vol shows the disc length, 4:00.
TEST_F(PlayerFixture, ReadoutFollowsThePlay) {
  struct Case {
    std::string script;
    std::string readout;
  };
  const std::vector<Case> cases = {
      {"", "                Disc -  0: 2    Track - 1  0: 0    Vol -  4: 0"},
      {"key p\nwait 75.5\n", "                Disc -  1:17    Track - 2  0:15    Vol -  4: 0"},
      {"key p\nwait 30\n", "                Disc -  0:32    Track - 1  0:30    Vol -  4: 0"},
      {"key p\nwait 5\nkey a\nwait 100\n", "                Disc -  0: 7    Track - 1  0: 5    Vol -  4: 0"},
      {"key p\nwait 5\nkey e\n", "                Disc -  0: 0    Track - 0  0: 0    Vol -  0: 0"},
      {"key p\nwait 10\nkey n\nwait 3\n", "                Disc -  1: 5    Track - 2  0: 3    Vol -  4: 0"},
      {"key p\nwait 70\nkey l\n", "                Disc -  0: 2    Track - 1  0: 0    Vol -  4: 0"},
      {"key p\nwait 100\nkey n\n",
       "                Disc -  2:32    Track - 4  0: 0    Vol -  4: 0"},  // past the data track
      {"key p\nwait 10\nkey f\n", "                Disc -  0:28    Track - 1  0:26    Vol -  4: 0"},
      {"key p\nwait 40\nkey r\n", "                Disc -  0:26    Track - 1  0:24    Vol -  4: 0"},
      {"key p\nwait 10\nkey r\n", "                Disc -  0: 2    Track - 1  0: 0    Vol -  4: 0"},
  };
  for (const Case& c : cases) {
    const auto path = Temp("readout.txt");
    Run(c.script + "poll\ntext " + path + "\n");
    const auto lines = Lines(path);
    ASSERT_GE(lines.size(), 16u);
    // lines[15] is row 16, where the readout is printed.
    EXPECT_EQ(lines[15], c.readout) << c.script;
  }
}

// The Q-channel read alone fails: the position fields show 0, the disc's length stays.
TEST_F(PlayerFixture, AFailedQChannelReadZeroesThePositionOnly) {
  // The patch matches one request by its block's size and first byte, and writes an error status
  // into that request's word at offset 3, so only that read fails; Vol keeps 4:00.
  patch = [](std::span<std::uint8_t> request, std::span<std::uint8_t> block) {
    if (block.size() == 11 && block[0] == 12) platform::Put16(request, 3, testing_support::ErrorStatus(0x02));
  };
  const auto path = Temp("readout-q.txt");
  Run("key p\nwait 40\npoll\ntext " + path + "\n");
  const auto lines = Lines(path);
  ASSERT_GE(lines.size(), 16u);
  EXPECT_EQ(lines[15], "                Disc -  0: 0    Track - 0  0: 0    Vol -  4: 0");
}

// None of N, L, F and R changes the word that P set.
TEST_F(PlayerFixture, StatusStaysAfterStepsAndSkips) {
  const auto path = Temp("status-steps.txt");
  Run("key p\nwait 3\nkey n\nkey l\nkey f\nkey r\npoll\ntext " + path + "\n");
  EXPECT_EQ(Columns(Lines(path), 20, 34, 50), "  Playing        ");
}

TEST_F(PlayerFixture, ATrackByteThatIsNotBcdOverflowsItsField) {
  // 0xAA is not BCD. Its nibbles, 10 and 10, make 10 × 10 + 10 = 110, three digits for a one-digit
  // field, so the field prints % and the whole number, and the rest of the line moves right.
  patch = [](std::span<std::uint8_t>, std::span<std::uint8_t> block) {
    if (block.size() == 11 && block[0] == 12) block[2] = 0xAA;
  };
  const auto path = Temp("readout-aa.txt");
  Run("poll\ntext " + path + "\n");
  EXPECT_EQ(Lines(path)[15], "                Disc -  0: 2    Track -%110  0: 0    Vol -  4: 0");
}

TEST_F(PlayerFixture, TheDiscLengthIsCutToWholeSeconds) {
  // A minute is 4500 frames (75 a second). So 45 × 4500 + 40 × 75 + 74 reads 45:40 with the 74
  // frames dropped, and 30 × 75 + 1 reads 0:30, not rounded up.
  UseDisc({{45 * 4500 + 40 * 75 + 74}});  // 45 minutes, 40 seconds and 74 frames
  const auto path = Temp("readout-len.txt");
  Run("poll\ntext " + path + "\n");
  EXPECT_EQ(Lines(path)[15], "                Disc -  0: 2    Track - 1  0: 0    Vol - 45:40");
  UseDisc({{30 * 75 + 1}});
  Run("poll\ntext " + path + "\n");
  EXPECT_EQ(Lines(path)[15], "                Disc -  0: 2    Track - 1  0: 0    Vol -  0:30");
}

// S stops the play. By the time P is pressed the saver is up, so P only ends it and plays nothing.
// The panel comes back as before, except row 20, whose status stays blank while statusText still
// holds kStopped.
TEST_F(PlayerFixture, SaverConsumesItsKeyAndBringsThePanelBack) {
  const auto before = Temp("before.txt");
  const auto after = Temp("after.txt");
  Run("key s\npoll\ntext " + before + "\nkey space\npoll 3\nkey p\npoll\ntext " + after + "\n");
  EXPECT_NE(machine_->drive->state().play.audio, platform::Audio::Playing) << "P ended the saver only";
  const auto a = Lines(before);
  const auto b = Lines(after);
  EXPECT_EQ(Columns(b, 20, 34, 50), kBlankStatus);
  EXPECT_EQ(player::FrontEnd().statusText, player::kStopped) << "kept, though not shown";
  // Rows count from 1 and vectors from 0, hence row - 1; row 20 is the status row checked above.
  for (int row = 1; row <= 30; ++row) {
    if (row == 20) continue;
    EXPECT_EQ(a[static_cast<std::size_t>(row - 1)], b[static_cast<std::size_t>(row - 1)]) << row;
  }
}

}  // namespace
