#pragma once
// The picture on show as terminal cells: text as text in its colours, the rest as
// coloured half blocks. Pure: reads the adapter, changes nothing.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyboard/keyboard.h"
#include "platform/video/adapter.h"

namespace host {

struct TermCell {
  char32_t ch = U' ';
  std::uint8_t fg = 7;  // palette indices
  std::uint8_t bg = 0;
  friend bool operator==(const TermCell&, const TermCell&) = default;
};

struct TermFrame {
  int columns = 80;
  int rows = 25;
  std::vector<TermCell> cells;
  const TermCell& At(int row, int column) const { return cells[static_cast<std::size_t>(row * columns + column)]; }
};

// Mode 0 and mode 12 give one terminal cell per character cell (80 x 25, 80 x 30); mode
// 7's 40 x 25 character cells take two terminal cells each (80 x 25).
void RenderTerminal(const platform::VideoAdapter& adapter, TermFrame& frame);

// Keeps a terminal frame up to date at the cost of what changed: only the character rows
// whose pixels or cells differ from the last update are rendered again.
class TerminalRenderer {
 public:
  // Returns the frame for the picture on show now.
  const TermFrame& Update(const platform::VideoAdapter& adapter);
  // The same when only the pixel rows `written` can have changed since the last update.
  const TermFrame& Update(const platform::VideoAdapter& adapter, platform::RowRange written);
  // Whether the last update changed the frame.
  bool changed() const { return changed_; }

 private:
  TermFrame frame_;
  bool changed_ = false;
  std::vector<std::uint8_t> lastPixels_;
  std::vector<platform::TextCell> lastCells_;
  int lastMode_ = -1;
};

// The escape sequences that bring a terminal showing `before` to `after` (all of it when
// `before` is empty or of another size): cursor moves, colours, UTF-8 characters.
void DiffTerminal(const TermFrame& before, const TermFrame& after, std::string& out);

// The SGR colour numbers of the VGA palette's indices.
int AnsiForeground(std::uint8_t index);
int AnsiBackground(std::uint8_t index);

// Turns terminal input bytes into BIOS keys. A lone ESC is told apart from the start of a
// sequence by time: it is a key when nothing follows within `kEscapeWaitMs`.
class KeyDecoder {
 public:
  static constexpr int kEscapeWaitMs = 40;
  // Feeds bytes read at `nowMs`; decoded keys go to `out`.
  void Feed(const char* bytes, std::size_t count, std::int64_t nowMs, std::vector<platform::BiosKey>& out);
  // Called when no bytes came: flushes a lone ESC whose wait is over.
  void Idle(std::int64_t nowMs, std::vector<platform::BiosKey>& out);
  bool pending() const { return !sequence_.empty(); }

 private:
  void Finish(std::vector<platform::BiosKey>& out);
  std::string sequence_;
  std::int64_t escapeAt_ = 0;
};

}  // namespace host
