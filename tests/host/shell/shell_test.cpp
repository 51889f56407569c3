// Starting the command interpreter: every console finds and runs a program the same way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/shell/spawner.h"

namespace {

namespace fs = std::filesystem;
using host::Console;
using platform::ShellOutcome;

// Detached is enough here, because only the outcome is checked: once for a program that runs and
// once for a path to no file.
TEST(ProcessShell, RunsAndRefuses) {
  host::ProcessShell shell(Console::Detached);
  EXPECT_EQ(shell.Run("/bin/true", "COMMAND.COM"), ShellOutcome::Ran);
  EXPECT_EQ(shell.Run("/nonexistent/command.com", "COMMAND.COM"), ShellOutcome::Refused);
}

// How a case names the program it hands to Run: by full path, by a bare name found through PATH,
// or by a path to no file.
enum class Name { Absolute, OnPath, Missing };

struct LaunchCase {
  const char* label;
  Console console;
  Name name;
};

// Each instance writes its own script into a directory named for the process and the test. That
// directory goes first on PATH, so a bare name finds the script.
class Launcher : public ::testing::TestWithParam<LaunchCase> {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) / ("launcher-" + std::to_string(getpid()) + "-" + info->name());
    // Removing first clears anything an earlier run with the same name left, so a stale "ran" file
    // cannot pass for this one.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A stand-in for COMSPEC: it notes its arguments and whether its stdin is a terminal.
    const fs::path program = dir_ / "mycomspec";
    std::ofstream(program) << "#!/bin/sh\n"
                           << "if [ -t 0 ]; then t=tty; else t=notty; fi\n"
                           << "echo \"$* $t\" > '" << (dir_ / "ran").string() << "'\n";
    chmod(program.c_str(), 0755);
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    // TearDown puts the saved value back; an unset PATH comes back as an empty one.
    setenv("PATH", (dir_.string() + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // Returns the script's single output line. It is empty when the script never ran, because the
  // file then does not open and getline leaves the string as it was.
  std::string Ran() const {
    std::ifstream in(dir_ / "ran");
    std::string line;
    std::getline(in, line);
    return line;
  }

  fs::path dir_;
  std::string savedPath_;
};

TEST_P(Launcher, SameOutcomeOnEveryConsole) {
  const LaunchCase& c = GetParam();
  std::string comspec;
  switch (c.name) {
    case Name::Absolute: comspec = (dir_ / "mycomspec").string(); break;
    case Name::OnPath: comspec = "mycomspec"; break;
    case Name::Missing: comspec = (dir_ / "nothere").string(); break;
  }
  host::ProcessShell shell(c.console);
  const ShellOutcome outcome = shell.Run(comspec, "COMMAND.COM");
  if (c.name == Name::Missing) {
    EXPECT_EQ(outcome, ShellOutcome::Refused);
    EXPECT_EQ(Ran(), "");
    // A bare name that PATH does not hold is refused the same way.
    EXPECT_EQ(shell.Run("nosuchcomspec", "COMMAND.COM"), ShellOutcome::Refused);
    return;
  }
  EXPECT_EQ(outcome, ShellOutcome::Ran);
  const std::string ran = Ran();
  // The script echoes its arguments and then tty or notty. Everything before the last space is
  // therefore what Run passed: "/C" followed by the second argument.
  EXPECT_EQ(ran.substr(0, ran.rfind(' ')), "/C COMMAND.COM");
  const std::string stdinIs = ran.substr(ran.rfind(' ') + 1);
  // Inherit is left unchecked, because its stdin is whatever the test runner was given.
  if (c.console == Console::PseudoTerminal) {
    EXPECT_EQ(stdinIs, "tty");
  } else if (c.console == Console::Detached) {
    EXPECT_EQ(stdinIs, "notty");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, Launcher,
    ::testing::Values(
        LaunchCase{"InheritAbsolute", Console::Inherit, Name::Absolute},
        LaunchCase{"InheritOnPath", Console::Inherit, Name::OnPath},
        LaunchCase{"InheritMissing", Console::Inherit, Name::Missing},
        LaunchCase{"DetachedAbsolute", Console::Detached, Name::Absolute},
        LaunchCase{"DetachedOnPath", Console::Detached, Name::OnPath},
        LaunchCase{"DetachedMissing", Console::Detached, Name::Missing},
        LaunchCase{"PtyAbsolute", Console::PseudoTerminal, Name::Absolute},
        LaunchCase{"PtyOnPath", Console::PseudoTerminal, Name::OnPath},
        LaunchCase{"PtyMissing", Console::PseudoTerminal, Name::Missing}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.label); });
// clang-format on

TEST(FindProgram, SlashAsItStandsBareNameOnPath) {
  // A name with a slash comes back unchanged, without being looked up. A bare name resolves to an
  // absolute path.
  EXPECT_EQ(host::FindProgram("./x/y"), "./x/y");
  EXPECT_EQ(host::FindProgram("sh").value_or("").substr(0, 1), "/");
  EXPECT_FALSE(host::FindProgram("no-such-program-anywhere"));
  EXPECT_FALSE(host::FindProgram(""));
}

// The child of a pseudo-terminal that its owner leaves while it still runs is hung up on
// and waited for: nothing is left behind.
TEST(Child, LeftWhileRunningIsHungUpAndReaped) {
  ShellOutcome outcome = ShellOutcome::Refused;
  int pid = -1;
  {
    host::Child child = host::Child::Start({"/bin/sh", "-c", "sleep 30"}, Console::PseudoTerminal, outcome);
    ASSERT_EQ(outcome, ShellOutcome::Ran);
    ASSERT_TRUE(child.started());
    EXPECT_GE(child.terminal(), 0);
    EXPECT_FALSE(child.Ended());
    // The pid is copied out so the check below can ask after the process once the destructor has
    // run at the closing brace.
    pid = child.pid();
  }
  // Reaped: no such process any more, not even a zombie.
  EXPECT_NE(kill(pid, 0), 0);
}

}  // namespace
