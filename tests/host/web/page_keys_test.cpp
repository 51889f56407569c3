// The page's keys and its command prompt, natively.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/web/keys.h"
#include "host/web/prompt.h"
#include "platform/video/adapter.h"

namespace {

using platform::BiosKey;

TEST(PageKeys, DomKeysAsTheBiosGivesThem) {
  struct Case {
    const char* key;
    std::optional<BiosKey> bios;
  };
  const Case cases[] = {
      {"p", BiosKey{'p', 0}},
      {"P", BiosKey{'P', 0}},
      {" ", BiosKey{' ', 0}},
      {"~", BiosKey{'~', 0}},
      {"Enter", BiosKey{13, 0}},
      {"Escape", BiosKey{27, 0}},
      {"Backspace", BiosKey{8, 0}},
      {"Tab", BiosKey{9, 0}},
      {"F1", BiosKey{0, platform::scan::kF1}},
      {"F10", BiosKey{0, platform::scan::kF10}},
      {"F12", BiosKey{0, platform::scan::kF12}},
      {"ArrowUp", BiosKey{0, platform::scan::kUp}},
      {"PageDown", BiosKey{0, platform::scan::kPgDn}},
      {"Delete", BiosKey{0, platform::scan::kDel}},
      {"é", std::nullopt},  // two bytes of UTF-8: not a character the PC's keyboard gives
      {"\x7f", std::nullopt},
      {"Shift", std::nullopt},
      {"F13", std::nullopt},
      {"Unidentified", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(host::BiosKeyForDomKey(c.key), c.bios);
  }
}

// The prompt on a text screen, fed keys from a list; the screen's rows read back.
class PromptRun {
 public:
  explicit PromptRun(const std::string& typed) {
    video.SetMode(platform::kMode0);
    for (const char c : typed) keys.push_back(c == '\n' ? BiosKey{13, 0} : BiosKey{static_cast<std::uint8_t>(c), 0});
  }
  platform::ShellOutcome Run(std::string_view command = "COMMAND.COM") {
    host::PagePrompt prompt(video, keyboard, [this] {
      if (next == keys.size()) throw std::runtime_error("the prompt waits for more keys");
      keyboard.Push(keys[next++]);
    });
    return prompt.Run("", command);
  }
  std::string Row(int row) const {
    std::string text;
    for (int col = 0; col < 80; ++col)
      text += static_cast<char>(video.Cells()[static_cast<std::size_t>(row * 80 + col)].character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  platform::VideoAdapter video;
  platform::KeyboardBuffer keyboard;
  std::vector<BiosKey> keys;
  std::size_t next = 0;
};

TEST(PagePrompt, AnswersUntilExit) {
  PromptRun run("dir\n\nEXIT\n");
  EXPECT_EQ(run.Run(), platform::ShellOutcome::Ran);
  const std::vector<std::string> rows = {"", "C:\\>dir", "Bad command or file name", "", "C:\\>", "", "C:\\>EXIT"};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(run.Row(static_cast<int>(i)), rows[i]) << "row " << i;
  EXPECT_EQ(run.next, run.keys.size());  // nothing read past EXIT
}

TEST(PagePrompt, EditsAndScrolls) {
  // Backspace takes back a character, ESC the whole line; 13 commands scroll the screen.
  std::string typed =
      "exx\bot\x1b"
      "exit2\b\b\n";
  for (int i = 0; i < 12; ++i) typed += "x\n";
  typed += " Exit \n";
  PromptRun run(typed);
  EXPECT_EQ(run.Run(), platform::ShellOutcome::Ran);
  // "exit2" backspaced twice is "exi", not EXIT. Each command takes three rows (the
  // prompt, the answer, a blank row), so the last lines have scrolled to the bottom.
  // Enter takes the cursor to the next row, as it echoes.
  const std::vector<std::string> rows = {"C:\\>x", "Bad command or file name", "", "C:\\> Exit", ""};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run.Row(20 + i), rows[static_cast<std::size_t>(i)]) << "row " << 20 + i;
  EXPECT_EQ(run.video.cursorRow(), 24);
}

TEST(PagePrompt, AnotherCommandIsAnsweredOnce) {
  PromptRun run("");
  EXPECT_EQ(run.Run("DIR"), platform::ShellOutcome::Ran);
  EXPECT_EQ(run.Row(0), "Bad command or file name");
}

}  // namespace
