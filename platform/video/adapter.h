#pragma once
// The video adapter: the three modes the program uses, their pages of indexed pixels,
// the text cells of mode 0, and which page is on show. It keeps the picture; the display
// services draw into it and the presenters read it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform {

struct ModeInfo {
  int number;  // 0, 7 or 12, as the program names them
  int width;   // pixels (mode 0: the 640 x 400 picture presenters draw)
  int height;
  int columns;  // text grid
  int rows;
  int cellHeight;  // font height in pixels
  int pages;
  int defaultForeground;
};

inline constexpr ModeInfo kMode0{0, 640, 400, 80, 25, 16, 1, 7};
inline constexpr ModeInfo kMode7{7, 320, 200, 40, 25, 8, 2, 15};
inline constexpr ModeInfo kMode12{12, 640, 480, 80, 30, 16, 1, 15};

// The mode's description, or nullptr for a mode the adapter does not have.
const ModeInfo* FindMode(int number);

struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;  // foreground in the low nibble, background above
  friend constexpr bool operator==(TextCell, TextCell) = default;
};

// Told when the picture on show changes as a whole, so a presenter can wait for the
// display's next refresh as a VGA shows a new start address only at vertical retrace.
class RetraceObserver {
 public:
  virtual ~RetraceObserver() = default;
  virtual void PageFlipped() = 0;
};

// Pixel rows [top, bottom) of the pages.
struct RowRange {
  int top = 0;
  int bottom = 0;
  bool empty() const { return top >= bottom; }
};

class VideoAdapter {
 public:
  static constexpr std::size_t kPageBytes = 640 * 480;

  VideoAdapter();

  // Switches mode and blanks every page (and the text cells).
  void SetMode(const ModeInfo& mode);
  const ModeInfo& mode() const { return *mode_; }
  // True until the program changes the mode: the screen is still the one it started on.
  bool startupScreen() const { return startupScreen_; }
  // A display without VGA graphics refuses modes 7 and 12.
  void SetGraphicsAvailable(bool available) { graphicsAvailable_ = available; }
  bool graphicsAvailable() const { return graphicsAvailable_; }

  // Write access to a whole page: every row counts as written.
  std::span<std::uint8_t> Page(int page);
  std::span<const std::uint8_t> Page(int page) const;
  // Write access to the pixel rows [top, bottom) of a page, which alone count as written.
  std::span<std::uint8_t> PageRows(int page, int top, int bottom);
  std::span<TextCell> Cells() {
    MarkAllWritten();
    return cells_;
  }
  std::span<const TextCell> Cells() const { return cells_; }
  // The pixel rows written (on any page, or by a mode change or page flip) since the last
  // call, for the one presenter on show: a picture it already shows needs comparing only
  // there. Reading the pages changes nothing.
  RowRange TakeWrittenRows();

  int visiblePage() const { return visiblePage_; }
  void ShowPage(int page);
  // Text cursor as the hardware shows it (mode 0), 0-based.
  void SetHardwareCursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
  }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }

  void SetRetraceObserver(RetraceObserver* observer) { observer_ = observer; }

 private:
  static constexpr int kMaxRows = kMode12.height;  // the tallest mode's rows of pixels
  void MarkAllWritten() { written_ = RowRange{0, kMaxRows}; }

  const ModeInfo* mode_ = &kMode0;
  bool startupScreen_ = true;
  bool graphicsAvailable_ = true;
  int visiblePage_ = 0;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  std::unique_ptr<std::array<std::array<std::uint8_t, kPageBytes>, 2>> pages_;
  std::array<TextCell, 80 * 25> cells_{};
  RetraceObserver* observer_ = nullptr;
  RowRange written_{0, kMaxRows};
};

}  // namespace platform
