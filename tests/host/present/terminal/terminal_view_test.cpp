// The terminal presenter's pure parts: keys from escape sequences, cells from pixels.
#include <gtest/gtest.h>

#include "host/present/terminal/terminal_view.h"
#include "screen/panel.h"
#include "tests/support/screen_fixture.h"

namespace {

using platform::BiosKey;

std::vector<BiosKey> Decode(std::string_view bytes, std::int64_t idleAt = 1000) {
  host::KeyDecoder d;
  std::vector<BiosKey> keys;
  d.Feed(bytes.data(), bytes.size(), 0, keys);
  d.Idle(idleAt, keys);
  return keys;
}

TEST(KeyDecoder, CharactersAndSequences) {
  struct Case {
    std::string_view bytes;
    std::vector<BiosKey> keys;
  };
  const std::vector<Case> cases = {
      {"pQ ", {{'p', 0}, {'Q', 0}, {' ', 0}}},
      {"\r", {{13, 0x1C}}},
      {"\x7f", {{8, 0x0E}}},
      {"\x1b[A", {{0, 0x48}}},
      {"\x1bOA", {{0, 0x48}}},
      {"\x1bOP", {{0, 0x3B}}},
      {"\x1b[24~", {{0, 0x86}}},
      {"\x1b[5~\x1b[6~", {{0, 0x49}, {0, 0x51}}},
      {"\x1b[3~x", {{0, 0x53}, {'x', 0}}},
      {"\x1b", {{27, 0x01}}},             // a lone ESC once the wait is over
      {"\x1bq", {{27, 0x01}, {'q', 0}}},  // ESC then a letter: both
      {"\x1b[99~", {}},                   // an unknown sequence is no key
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.bytes.size();
}

TEST(KeyDecoder, ALoneEscapeWaitsWithoutBlocking) {
  host::KeyDecoder d;
  std::vector<BiosKey> keys;
  d.Feed("\x1b", 1, 0, keys);
  d.Idle(10, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(d.pending());
  d.Feed("[B", 2, 20, keys);  // the rest of the sequence arrives in a later read
  EXPECT_EQ(keys, (std::vector<BiosKey>{{0, 0x50}}));
  d.Feed("\x1b", 1, 100, keys);
  d.Idle(100 + host::KeyDecoder::kEscapeWaitMs, keys);
  EXPECT_EQ(keys.back(), (BiosKey{27, 0x01}));
}

class TerminalCells : public testing_support::ScreenFixture {};

TEST_F(TerminalCells, PanelTextReadsAsText) {
  screen::DrawControlPanel();
  screen::LocateCursor(20, 34);
  screen::PrintLine("  Stopped        ");
  host::TermFrame frame;
  host::RenderTerminal(video, frame);
  ASSERT_EQ(frame.rows, 30);
  std::string row6;
  for (int c = 0; c < 80; ++c) row6 += static_cast<char>(frame.At(5, c).ch < 128 ? frame.At(5, c).ch : '#');
  EXPECT_NE(row6.find("P : Play                F : Fast Forward"), std::string::npos) << row6;
  EXPECT_EQ(frame.At(5, 20).ch, U'P');
  EXPECT_EQ(frame.At(5, 20).fg, 14);
  EXPECT_EQ(frame.At(5, 22).fg, 9);
  EXPECT_EQ(frame.At(3, 31).ch, U'C');  // the title, under its underline
  EXPECT_EQ(frame.At(3, 31).fg, 12);
  EXPECT_EQ(frame.At(19, 35).ch, U'S');
  EXPECT_EQ(frame.At(19, 35).fg, 10);
  EXPECT_EQ(frame.At(7, 70).bg, 7);  // the grey panel as grey cells
  // The band's first text row: black above, grey below, as one half block.
  EXPECT_EQ(frame.At(16, 40).ch, U'▀');
  EXPECT_EQ(frame.At(16, 40).fg, 0);
  EXPECT_EQ(frame.At(16, 40).bg, 7);
}

TEST_F(TerminalCells, OnlyChangedCellsAreRedrawn) {
  screen::DrawControlPanel();
  host::TermFrame before;
  host::RenderTerminal(video, before);
  std::string full;
  host::DiffTerminal(host::TermFrame{}, before, full);
  screen::SetForeground(10);
  screen::LocateCursor(20, 34);
  screen::PrintLine("  Paused         ");
  host::TermFrame after;
  host::RenderTerminal(video, after);
  std::string change;
  host::DiffTerminal(before, after, change);
  EXPECT_NE(change.find("\x1b[20;36H"), std::string::npos);
  EXPECT_NE(change.find("Pa"), std::string::npos);
  EXPECT_LT(change.size(), 120u);
  EXPECT_GT(full.size(), 2400u);
  std::string none;
  host::DiffTerminal(after, after, none);
  EXPECT_TRUE(none.empty());
}

// The same text written again (the readout, each pass of the program's loop) is no
// change; new text, or another mode, is.
TEST_F(TerminalCells, TheRendererSaysWhetherTheFrameChanged) {
  screen::DrawControlPanel();
  host::TerminalRenderer renderer;
  renderer.Update(video);
  EXPECT_TRUE(renderer.changed());  // the first picture
  const auto print = [&](const char* text) {
    video.TakeWrittenRows();
    screen::LocateCursor(20, 34);
    screen::PrintLine(text);
    return renderer.Update(video, video.TakeWrittenRows());
  };
  print("  Stopped        ");
  EXPECT_TRUE(renderer.changed());
  const host::TermFrame shown = print("  Stopped        ");
  EXPECT_FALSE(renderer.changed());
  const host::TermFrame& paused = print("  Paused         ");
  EXPECT_TRUE(renderer.changed());
  std::string change;
  host::DiffTerminal(shown, paused, change);
  EXPECT_FALSE(change.empty());
  screen::SetScreenMode(0);
  renderer.Update(video);
  EXPECT_TRUE(renderer.changed());
  renderer.Update(video);
  EXPECT_FALSE(renderer.changed());
}

// A write of a single pixel row counts: the character row that holds it is looked at
// again, wherever in the cell the row lies, and one outside the written rows is not.
TEST_F(TerminalCells, ASinglePixelRowWrittenIsAChange) {
  screen::DrawControlPanel();
  host::TerminalRenderer renderer;
  renderer.Update(video);
  for (const int y : {320, 327, 335}) {
    video.TakeWrittenRows();
    const std::span<std::uint8_t> row = video.PageRows(video.visiblePage(), y, y + 1);
    for (std::size_t x = 600; x < 630; ++x) row[x] = static_cast<std::uint8_t>(row[x] ^ 5);
    const platform::RowRange written = video.TakeWrittenRows();
    ASSERT_EQ(written.bottom - written.top, 1) << y;
    renderer.Update(video, written);
    EXPECT_TRUE(renderer.changed()) << "pixel row " << y;
    renderer.Update(video, written);
    EXPECT_FALSE(renderer.changed()) << "pixel row " << y << " again";
  }
}

TEST(AnsiColours, FollowThePalette) {
  EXPECT_EQ(host::AnsiForeground(1), 34);   // blue
  EXPECT_EQ(host::AnsiForeground(4), 31);   // red
  EXPECT_EQ(host::AnsiForeground(6), 33);   // brown
  EXPECT_EQ(host::AnsiForeground(14), 93);  // yellow
  EXPECT_EQ(host::AnsiBackground(7), 47);
  EXPECT_EQ(host::AnsiBackground(9), 104);
}

}  // namespace
