#pragma once
// A disc made of the files given to the page, as it passes from the module that makes it
// (the readers, loaded when files are given) to the player's: lines of text, one keyword
// each, read back by the player with nothing else of the readers in it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/titles.h"
#include "host/disc/layout/disc_layout.h"

namespace host {

struct PlannedDisc {
  FilesLayout layout;
  std::vector<int> ids;  // the page's file of each of the layout's files
  DiscTitles titles;
  std::string source;  // what it was made of (a sheet, a playlist, a folder), for messages; not sent
};

// The disc as text.
std::string PlanText(const PlannedDisc& disc);
// The disc the text holds; nothing for a text that holds no whole, sound disc.
std::optional<PlannedDisc> ParsePlan(std::string_view text);

}  // namespace host
