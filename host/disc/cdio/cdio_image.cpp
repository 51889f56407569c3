// Disc images that libcdio reads: cdrdao TOC and NRG. (Kept apart from the CUE reader:
// libcue and libcdio declare functions of the same name.)
#include "host/disc/cdio/cdio_image.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "host/common/errors.h"
#include "host/disc/cdio/cdio_log.h"
#include "host/disc/cdio/cdio_toc.h"
#include "host/disc/cdio/nrg_check.h"
#include "host/disc/read_file.h"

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

OpenedDisc OpenCdioImage(const std::string& path) {
  RouteCdioLog();
  ReadImageFile(path, 0);  // a clear message for a missing file or a directory
  if (const auto problem = NrgFileProblem(path)) DiscFail(path, "is a damaged NRG image: " + *problem);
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
  if (cdio == nullptr) DiscFail(path, "is neither a disc image, a playlist nor an audio file the player can read");
  platform::DiscToc toc;
  if (!ReadCdioToc(cdio, toc)) {
    cdio_destroy(cdio);
    DiscFail(path, "has no table of contents");
  }
  OpenedDisc opened;
  opened.titles = ReadCdioTitles(cdio);
  opened.files.push_back(path);
  opened.disc = std::make_unique<CdioDisc>(cdio, toc);
  return opened;
}

}  // namespace host
