#pragma once
// A disc as `--disc` opens it: the drive's disc and what is known of its music.
#include <functional>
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
  // Sets the factor each track is heard at (index = track number - 1; 1 where none is
  // given), applied where the sound is still floating point, before its one conversion to
  // 16 bits; what was read ahead is read again. Empty for a disc whose sound is heard as
  // it is (an image libcdio reads, a drive).
  std::function<void(std::vector<float>)> setTrackGains;
};

}  // namespace host
