#pragma once
// Discs the page is given: files and folders chosen or dropped on it, decoded by the
// browser, laid out as a pressed disc by the same code as natively. The page keeps the
// files; the program asks for a frame's samples when it plays them, and the page decodes
// only the file under the head and the next.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/common/titles.h"
#include "host/disc/layout/disc_layout.h"
#include "platform/cdrom/disc.h"

namespace host {

class PageDisc final : public platform::DiscSource {
 public:
  // `files`: the page's ids of the files, in the order of the layout's.
  PageDisc(FilesLayout layout, std::vector<int> files) : layout_(std::move(layout)), files_(std::move(files)) {}
  const platform::DiscToc& Toc() const override { return layout_.toc; }
  bool ReadAudio(std::uint32_t frame, platform::Sector& out) const override;

 private:
  FilesLayout layout_;
  std::vector<int> files_;
};

struct LoadedDisc {
  std::unique_ptr<PageDisc> disc;
  DiscTitles titles;
};

// The discs waiting in the page's changer, in the order they were given.
int PageDiscsWaiting();
// Takes the first disc waiting, laid out as a folder, sheet or playlist natively by the
// page's discs module (page_plan.h; the page meanwhile goes on). Nothing when none plays.
std::optional<LoadedDisc> LoadPageDisc();

}  // namespace host
