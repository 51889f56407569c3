#pragma once
// What an audio file's tags say of its music.
#include <string>

#include "host/common/titles.h"

namespace host {

struct Tags {
  TrackTitle title;
  std::string album;
  std::string albumPerformer;
  unsigned number = 0;  // the track number; 0: none
  unsigned disc = 0;    // the disc number of a set; 0: none
  GainTags gain;
};

// The file's tags, made safe to show; none where it has none or they cannot be read.
Tags ReadTags(const std::string& path);

}  // namespace host
