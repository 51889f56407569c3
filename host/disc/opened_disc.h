#pragma once
// A disc as `--disc` opens it: the drive's disc and what is known of its music.
#include <memory>

#include "host/common/titles.h"
#include "platform/cdrom/disc.h"

namespace host {

struct OpenedDisc {
  std::unique_ptr<platform::DiscSource> disc;
  DiscTitles titles;
};

}  // namespace host
