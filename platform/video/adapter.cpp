/*
 * Holds two heap pages of one byte per pixel, sized for the largest mode, plus the text cells, and
 * tracks which pixel rows were written for the presenter. Every writable accessor widens written_:
 * Page, Cells, SetMode and ShowPage mark all rows, PageRows adds only its range. TakeWrittenRows
 * hands the range over and empties it. SetMode and ShowPage also notify the observer.
 */
#include "platform/video/adapter.h"

#include <algorithm>

namespace platform {

const ModeInfo* FindMode(int number) {
  switch (number) {
    case 0: return &kMode0;
    case 7: return &kMode7;
    case 12: return &kMode12;
    default: return nullptr;
  }
}

VideoAdapter::VideoAdapter() : pages_(std::make_unique<std::array<std::array<std::uint8_t, kPageBytes>, 2>>()) {
  for (auto& page : *pages_) page.fill(0);
}

void VideoAdapter::SetMode(const ModeInfo& mode) {
  mode_ = &mode;
  startupScreen_ = false;
  for (auto& page : *pages_) page.fill(0);
  std::fill(cells_.begin(), cells_.end(), TextCell{' ', 0x07});
  visiblePage_ = 0;
  cursorRow_ = cursorColumn_ = 0;
  MarkAllWritten();
  if (observer_ != nullptr) observer_->PageFlipped();
}

std::span<std::uint8_t> VideoAdapter::Page(int page) {
  MarkAllWritten();
  // Only the current mode's pixels are exposed: in mode 7 that is 320 x 200 = 64000 of the 307200
  // bytes.
  const auto bytes = static_cast<std::size_t>(mode_->width) * static_cast<std::size_t>(mode_->height);
  return std::span<std::uint8_t>((*pages_)[static_cast<std::size_t>(page)]).first(bytes);
}

std::span<const std::uint8_t> VideoAdapter::Page(int page) const {
  const auto bytes = static_cast<std::size_t>(mode_->width) * static_cast<std::size_t>(mode_->height);
  return std::span<const std::uint8_t>((*pages_)[static_cast<std::size_t>(page)]).first(bytes);
}

std::span<std::uint8_t> VideoAdapter::PageRows(int page, int top, int bottom) {
  // An empty range is replaced rather than merged, since merging with {0,0} would drag top to 0:
  // writing rows 32 to 48 then 16 to 32 gives {16,48}.
  if (written_.empty()) {
    written_ = RowRange{top, bottom};
  } else {
    written_ = RowRange{std::min(written_.top, top), std::max(written_.bottom, bottom)};
  }
  const auto width = static_cast<std::size_t>(mode_->width);
  return std::span<std::uint8_t>((*pages_)[static_cast<std::size_t>(page)])
      .subspan(static_cast<std::size_t>(top) * width, static_cast<std::size_t>(bottom - top) * width);
}

RowRange VideoAdapter::TakeWrittenRows() {
  const RowRange rows = written_;
  // RowRange{} is {0,0}, which counts as empty.
  written_ = RowRange{};
  return rows;
}

void VideoAdapter::ShowPage(int page) {
  visiblePage_ = page;
  MarkAllWritten();
  if (observer_ != nullptr) observer_->PageFlipped();
}

}  // namespace platform
