#pragma once
// A disc made of files: stretches of its frames read from files or silent. Sheets,
// folders and playlists lay their files out as such a disc.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "host/disc/decoding/audio_file.h"
#include "host/disc/layout/disc_layout.h"
#include "host/disc/opened_disc.h"
#include "platform/cdrom/disc.h"

namespace host {

class FilesDisc final : public platform::DiscSource {
 public:
  FilesDisc(FilesLayout layout, std::vector<std::unique_ptr<AudioFile>> files)
      : toc_(layout.toc), segments_(std::move(layout.segments)), files_(std::move(files)) {}
  const platform::DiscToc& Toc() const override { return toc_; }
  bool ReadAudio(std::uint32_t frame, platform::Sector& out) const override {
    out.fill(0);
    const Segment* s = SegmentAt(segments_, frame);
    if (s == nullptr || s->file < 0) return true;  // silence
    std::lock_guard lock(mutex_);
    const auto track = static_cast<std::size_t>(toc_.TrackAt(frame));
    const float gain = track >= 1 && track <= gains_.size() ? gains_[track - 1] : 1.0f;
    return files_[static_cast<std::size_t>(s->file)]->Read(s->offset + (frame - s->start), out, gain);
  }
  // The factor each track is heard at (index = track number - 1).
  void SetTrackGains(std::vector<float> gains) {
    std::lock_guard lock(mutex_);
    gains_ = std::move(gains);
  }

 private:
  platform::DiscToc toc_;
  std::vector<Segment> segments_;
  std::vector<std::unique_ptr<AudioFile>> files_;
  mutable std::mutex mutex_;  // files keep a read position
  std::vector<float> gains_;
};

// Makes `opened` the disc the drive plays: the layout's frames from `files`, decoded
// ahead of the play, each track's gain settable.
void MakeFilesDisc(OpenedDisc& opened, FilesLayout layout, std::vector<std::unique_ptr<AudioFile>> files);

}  // namespace host
