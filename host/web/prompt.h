#pragma once
// What ESC opens in a page: a command interpreter with nothing to run, on the text screen,
// as the window's prompt shows its interpreter there. EXIT leaves it; any other command
// is answered as COMMAND.COM answers a program it cannot find.
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/shell.h"
#include "platform/keyboard/keyboard.h"
#include "platform/video/adapter.h"

namespace host {

class PagePrompt final : public platform::ShellLauncher {
 public:
  static constexpr std::string_view kPrompt = "C:\\>";
  static constexpr std::string_view kNotFound = "Bad command or file name";
  static constexpr std::size_t kLongestLine = 126;  // as COMMAND.COM's input buffer holds

  // `wait` shows the screen and waits a while for keys, which it puts into `keyboard`; it
  // may throw HostQuit when the page ends the run.
  PagePrompt(platform::VideoAdapter& video, platform::KeyboardBuffer& keyboard, std::function<void()> wait)
      : video_(video), keyboard_(keyboard), wait_(std::move(wait)) {}

  platform::ShellOutcome Run(std::string_view comspec, std::string_view command) override;

 private:
  // Answers one command line; false for EXIT.
  bool Answer(std::string_view line);
  std::string ReadLine();
  platform::BiosKey NextKey();
  void Put(char c);
  void Write(std::string_view text);
  void NewLine();
  void Erase();

  platform::VideoAdapter& video_;
  platform::KeyboardBuffer& keyboard_;
  std::function<void()> wait_;
  int row_ = 0;
  int column_ = 0;
};

}  // namespace host
