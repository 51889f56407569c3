// Disc images that libcdio reads: cdrdao TOC and NRG. (Kept apart from the CUE reader:
// libcue and libcdio declare functions of the same name.)
#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/disc.h>
#include <cdio/logging.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "host/common/errors.h"
#include "host/disc/image/cdio_toc.h"
#include "host/disc/image/disc_image.h"

namespace host {

using platform::Sector;

namespace {

// A disc image libcdio reads.
class CdioDisc final : public platform::DiscSource {
 public:
  CdioDisc(CdIo_t* cdio, platform::DiscToc toc) : cdio_(cdio), toc_(toc) {}
  ~CdioDisc() override { cdio_destroy(cdio_); }
  const platform::DiscToc& Toc() const override { return toc_; }
  bool ReadAudio(std::uint32_t frame, Sector& out) const override {
    out.fill(0);
    if (frame < platform::kProgramAreaStart) return true;
    std::lock_guard lock(mutex_);
    return cdio_read_audio_sector(cdio_, out.data(), static_cast<lsn_t>(frame - platform::kProgramAreaStart)) ==
           DRIVER_OP_SUCCESS;
  }

 private:
  CdIo_t* cdio_;
  platform::DiscToc toc_;
  mutable std::mutex mutex_;
};

}  // namespace

bool ReadCdioToc(CdIo_t* cdio, platform::DiscToc& toc) {
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t n = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || n == CDIO_INVALID_TRACK || n == 0 || first + n - 1 > 99) return false;
  toc = platform::DiscToc{};
  toc.firstTrack = first;
  toc.lastTrack = static_cast<std::uint8_t>(first + n - 1);
  for (track_t t = first; t <= toc.lastTrack; ++t) {
    const lsn_t lsn = cdio_get_track_lsn(cdio, t);
    platform::TrackEntry& e = toc.tracks[static_cast<std::size_t>(t - 1)];
    e.start = static_cast<std::uint32_t>(lsn + CDIO_PREGAP_SECTORS);
    const lsn_t pregap = cdio_get_track_pregap_lsn(cdio, t);
    e.pregap = pregap != CDIO_INVALID_LSN && pregap <= lsn ? static_cast<std::uint32_t>(pregap + CDIO_PREGAP_SECTORS)
                                                           : e.start;
    e.data = cdio_get_track_format(cdio, t) != TRACK_FORMAT_AUDIO;
  }
  toc.leadOut = static_cast<std::uint32_t>(cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK) + CDIO_PREGAP_SECTORS);
  return true;
}

DiscTitles ReadCdioTitles(CdIo_t* cdio) {
  DiscTitles titles;
  cdtext_t* text = cdio_get_cdtext(cdio);
  if (text == nullptr) return titles;
  const auto field = [&](cdtext_field_t f, track_t t) {
    const char* s = cdtext_get_const(text, f, t);
    return s == nullptr ? std::string() : CleanText(s);
  };
  titles.album = field(CDTEXT_FIELD_TITLE, 0);
  titles.performer = field(CDTEXT_FIELD_PERFORMER, 0);
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || first + count - 1 > 99) return titles;
  const auto last = static_cast<track_t>(first + count - 1);
  titles.tracks.resize(last);
  for (track_t t = first; t <= last; ++t) {
    titles.tracks[t - 1u] = TrackTitle{field(CDTEXT_FIELD_TITLE, t), field(CDTEXT_FIELD_PERFORMER, t)};
  }
  return titles;
}

OpenedDisc OpenCdioImage(const std::string& path) {
  cdio_loglevel_default = CDIO_LOG_ERROR;
  ReadImageFile(path, 0);  // a clear message for a missing file or a directory
  // An image names its data files relative to itself, but libcdio looks for them from
  // the working directory: open it from the image's own directory.
  CdIo_t* cdio = nullptr;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    cdio = cdio_open(path.c_str(), DRIVER_UNKNOWN);
  } else {
    const int here = open(".", O_RDONLY | O_CLOEXEC);
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    if (here >= 0 && chdir(dir.c_str()) == 0) {
      cdio = cdio_open(path.substr(slash + 1).c_str(), DRIVER_UNKNOWN);
      if (fchdir(here) != 0) DiscFail(path, "cannot return to the working directory");
    }
    if (here >= 0) close(here);
  }
  if (cdio == nullptr) DiscFail(path, "is not a disc image libcdio can read");
  platform::DiscToc toc;
  if (!ReadCdioToc(cdio, toc)) {
    cdio_destroy(cdio);
    DiscFail(path, "has no table of contents");
  }
  OpenedDisc opened;
  opened.titles = ReadCdioTitles(cdio);
  opened.disc = std::make_unique<CdioDisc>(cdio, toc);
  return opened;
}

}  // namespace host
