#pragma once
// A disc as `--disc` opens it: the drive's disc and what is known of its music.
#include <memory>
#include <string>
#include <vector>

#include "host/common/titles.h"
#include "platform/cdrom/disc.h"

namespace host {

struct OpenedDisc {
  std::unique_ptr<platform::DiscSource> disc;
  DiscTitles titles;
  std::vector<std::string> files;  // every file the disc is read from (a sheet, its audio)
};

}  // namespace host
