// Discs that libcdio reads: cdrdao TOC and NRG images, and CD drives. (Kept apart from
// the CUE reader: libcue and libcdio declare functions of the same name.)
#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <cdio/util.h>
// audio.h uses types that cdio.h declares.
#include <cdio/audio.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "host/cd_device.h"
#include "host/disc_image.h"

namespace host {

using platform::Sector;

namespace {

// A disc libcdio reads: an image or a drive.
class CdioDisc final : public platform::DiscSource {
 public:
  // Takes ownership of `cdio`: the destructor destroys it, so nothing else may.
  CdioDisc(CdIo_t* cdio, platform::DiscToc toc) : cdio_(cdio), toc_(toc) {}
  ~CdioDisc() override { cdio_destroy(cdio_); }
  const platform::DiscToc& Toc() const override { return toc_; }
  bool ReadAudio(std::uint32_t frame, Sector& out) const override {
    out.fill(0);
    // Frames before the program area have no sector to read: they come back as silence and count
    // as read.
    if (frame < platform::kProgramAreaStart) return true;
    // One handle may be read from several threads; the lock keeps each libcdio call on it whole.
    std::lock_guard lock(mutex_);
    // Frames are absolute addresses; libcdio counts sectors from the start of the program area, so
    // kProgramAreaStart + 10 is sector 10.
    return cdio_read_audio_sector(cdio_, out.data(), static_cast<lsn_t>(frame - platform::kProgramAreaStart)) ==
           DRIVER_OP_SUCCESS;
  }

 private:
  CdIo_t* cdio_;
  platform::DiscToc toc_;
  // Mutable so that the const ReadAudio can lock it.
  mutable std::mutex mutex_;
};

}  // namespace

namespace {

// The table of contents as libcdio reads it; false when there is none.
bool ReadCdioToc(CdIo_t* cdio, platform::DiscToc& toc) {
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t n = cdio_get_num_tracks(cdio);
  // Refuses a disc whose track numbers are unreadable, whose track count is 0, or whose last track
  // would pass 99: first 1 with 12 tracks gives last 12.
  if (first == CDIO_INVALID_TRACK || n == CDIO_INVALID_TRACK || n == 0 || first + n - 1 > 99) return false;
  // Starts from a default table so the entries of tracks outside first to last keep their default
  // values.
  toc = platform::DiscToc{};
  toc.firstTrack = first;
  toc.lastTrack = static_cast<std::uint8_t>(first + n - 1);
  for (track_t t = first; t <= toc.lastTrack; ++t) {
    const lsn_t lsn = cdio_get_track_lsn(cdio, t);
    // Entries are indexed by track number - 1: a disc starting at track 3 leaves entries 0 and 1
    // as they were.
    platform::TrackEntry& e = toc.tracks[static_cast<std::size_t>(t - 1)];
    // Adds CDIO_PREGAP_SECTORS (150) to turn libcdio's sector number into an absolute frame:
    // sector 0 becomes frame 150.
    e.start = static_cast<std::uint32_t>(lsn + CDIO_PREGAP_SECTORS);
    const lsn_t pregap = cdio_get_track_pregap_lsn(cdio, t);
    // The pregap's start is taken only when libcdio knows it and it is not after the track's
    // start; otherwise it equals the start, so the track has no pregap.
    e.pregap = pregap != CDIO_INVALID_LSN && pregap <= lsn ? static_cast<std::uint32_t>(pregap + CDIO_PREGAP_SECTORS)
                                                           : e.start;
    // Every format other than audio counts as data.
    e.data = cdio_get_track_format(cdio, t) != TRACK_FORMAT_AUDIO;
  }
  // The lead-out gets the same 150-frame offset as the track starts.
  toc.leadOut = static_cast<std::uint32_t>(cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK) + CDIO_PREGAP_SECTORS);
  return true;
}

}  // namespace

std::unique_ptr<platform::DiscSource> OpenWithCdio(const std::string& path, bool device) {
  // Sets libcdio's global default, so every later libcdio call in the process also logs only
  // errors.
  cdio_loglevel_default = CDIO_LOG_ERROR;
  if (!device) ReadImageFile(path);  // a clear message for a missing file or a directory
  // An image names its data files relative to itself, but libcdio looks for them from
  // the working directory: open it from the image's own directory.
  CdIo_t* cdio = nullptr;
  const std::size_t slash = path.rfind('/');
  // A drive, or an image named without a directory, is opened by the name as given.
  if (device || slash == std::string::npos) {
    cdio = cdio_open(path.c_str(), DRIVER_UNKNOWN);
  } else {
    // The working directory is held as a descriptor so fchdir can return to it even without a path
    // for it.
    const int here = open(".", O_RDONLY | O_CLOEXEC);
    // For "/x.toc" the directory is "/"; for "discs/a.toc" it is "discs" and the name opened below
    // is "a.toc".
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    // When either step fails, `cdio` stays null and the failure below names the file.
    if (here >= 0 && chdir(dir.c_str()) == 0) {
      cdio = cdio_open(path.substr(slash + 1).c_str(), DRIVER_UNKNOWN);
      if (fchdir(here) != 0) ImageFail(path, "cannot return to the working directory");
    }
    // Closed on every path that opened it.
    if (here >= 0) close(here);
  }
  if (cdio == nullptr) ImageFail(path, device ? "cannot open the drive" : "is not a disc image libcdio can read");
  platform::DiscToc toc;
  if (!ReadCdioToc(cdio, toc)) {
    // No CdioDisc owns the handle yet, so it is destroyed here.
    cdio_destroy(cdio);
    ImageFail(path, device ? "holds no disc, or one without a table of contents" : "has no table of contents");
  }
  return std::make_unique<CdioDisc>(cdio, toc);
}

namespace {}  // namespace

DeviceStatus StatusFromLibcdio(int code) {
  // Every code not listed below, libcdio's general error among them, becomes Failed.
  switch (static_cast<driver_return_code_t>(code)) {
    case DRIVER_OP_SUCCESS: return DeviceStatus::Ok;
    case DRIVER_OP_UNSUPPORTED:
    case DRIVER_OP_NOT_PERMITTED: return DeviceStatus::Unsupported;
    case DRIVER_OP_UNINIT:
    case DRIVER_OP_NO_DRIVER: return DeviceStatus::NotReady;
    case DRIVER_OP_BAD_PARAMETER: return DeviceStatus::BadAddress;
    default: return DeviceStatus::Failed;
  }
}

namespace {

DeviceStatus FromDriver(driver_return_code_t rc) { return StatusFromLibcdio(rc); }

std::uint32_t BcdMsfFrames(const msf_t& m) {
  // Each BCD field is first made binary; minutes weigh 4500 frames (60 seconds of 75): 02:10:05
  // gives 2 * 4500 + 10 * 75 + 5 = 9755.
  return static_cast<std::uint32_t>(cdio_from_bcd8(m.m)) * 4500u + cdio_from_bcd8(m.s) * 75u + cdio_from_bcd8(m.f);
}

// A CD drive through libcdio. Calls may come from the program's thread (play, eject) and
// the read-ahead thread (audio): one lock serves them.
class LibcdioDevice final : public CdDevice {
 public:
  // The name is kept to eject and close the tray by name, which needs no handle.
  LibcdioDevice(CdIo_t* cdio, std::string name) : cdio_(cdio), name_(std::move(name)) {}
  ~LibcdioDevice() override { cdio_destroy(cdio_); }
  DeviceCaps Capabilities() override {
    std::lock_guard lock(mutex_);
    // All three start at 0, so a bit libcdio does not set reads as a missing ability; only the
    // misc bits are looked at.
    cdio_drive_read_cap_t read = 0;
    cdio_drive_write_cap_t write = 0;
    cdio_drive_misc_cap_t misc = 0;
    cdio_get_drive_cap(cdio_, &read, &write, &misc);
    return DeviceCaps{(misc & CDIO_DRIVE_CAP_MISC_EJECT) != 0, (misc & CDIO_DRIVE_CAP_MISC_CLOSE_TRAY) != 0,
                      (misc & CDIO_DRIVE_CAP_MISC_LOCK) != 0};
  }
  bool ReadToc(platform::DiscToc& toc) override {
    std::lock_guard lock(mutex_);
    return ReadCdioToc(cdio_, toc);
  }
  DeviceStatus ReadAudio(std::uint32_t frame, platform::Sector& out) override {
    std::lock_guard lock(mutex_);
    // Unlike an image, a drive reports the frames before the program area as a bad address, and
    // `out` is left untouched.
    if (frame < platform::kProgramAreaStart) return DeviceStatus::BadAddress;
    return FromDriver(
        cdio_read_audio_sector(cdio_, out.data(), static_cast<lsn_t>(frame - platform::kProgramAreaStart)));
  }
  DeviceStatus PlayAudio(std::uint32_t start, std::uint32_t end) override {
    std::lock_guard lock(mutex_);
    msf_t from{};
    msf_t to{};
    // Expects both ends as absolute frames at or after kProgramAreaStart, made libcdio sector
    // numbers before the MSF conversion.
    cdio_lsn_to_msf(static_cast<lsn_t>(start - platform::kProgramAreaStart), &from);
    cdio_lsn_to_msf(static_cast<lsn_t>(end - platform::kProgramAreaStart), &to);
    return FromDriver(cdio_audio_play_msf(cdio_, &from, &to));
  }
  DeviceStatus Pause() override {
    std::lock_guard lock(mutex_);
    return FromDriver(cdio_audio_pause(cdio_));
  }
  DeviceStatus Resume() override {
    std::lock_guard lock(mutex_);
    return FromDriver(cdio_audio_resume(cdio_));
  }
  DeviceStatus Stop() override {
    std::lock_guard lock(mutex_);
    return FromDriver(cdio_audio_stop(cdio_));
  }
  DeviceStatus ReadSubChannel(SubChannel& out) override {
    std::lock_guard lock(mutex_);
    cdio_subchannel_t q{};
    const DeviceStatus s = FromDriver(cdio_audio_read_subchannel(cdio_, &q));
    // `out` is written only when the drive answered.
    if (s != DeviceStatus::Ok) return s;
    switch (q.audio_status) {
      case CDIO_MMC_READ_SUB_ST_PLAY: out.audio = SubChannel::Audio::Playing; break;
      case CDIO_MMC_READ_SUB_ST_PAUSED: out.audio = SubChannel::Audio::Paused; break;
      case CDIO_MMC_READ_SUB_ST_COMPLETED: out.audio = SubChannel::Audio::Completed; break;
      case CDIO_MMC_READ_SUB_ST_ERROR: out.audio = SubChannel::Audio::Error; break;
      // Any status not listed, such as no status to report, reads as None.
      default: out.audio = SubChannel::Audio::None; break;
    }
    out.track = q.track;
    out.index = q.index;
    // libcdio hands the times over in BCD.
    out.absolute = BcdMsfFrames(q.abs_addr);
    out.relative = BcdMsfFrames(q.rel_addr);
    return DeviceStatus::Ok;
  }
  DeviceStatus Eject() override {
    std::lock_guard lock(mutex_);
    // cdio_eject_media would release this handle; eject by name keeps it.
    return FromDriver(cdio_eject_media_drive(name_.c_str()));
  }
  DeviceStatus CloseTray() override {
    std::lock_guard lock(mutex_);
    driver_id_t id = DRIVER_DEVICE;
    // `id` is passed in for libcdio to fill; its value is not used afterwards.
    return FromDriver(cdio_close_tray(name_.c_str(), &id));
  }
  DeviceStatus Lock(bool lock) override {
    // Named guard because the parameter `lock` takes the usual name; the prevention is not
    // persistent.
    std::lock_guard guard(mutex_);
    return FromDriver(mmc_prevent_allow_medium_removal(cdio_, false, lock, 0));
  }
  int MediaChanged() override {
    std::lock_guard lock(mutex_);
    const int changed = cdio_get_media_changed(cdio_);
    // A negative answer from libcdio is an error and becomes -1; 0 and positive answers pass as
    // they are.
    return changed < 0 ? -1 : changed;
  }

 private:
  std::mutex mutex_;
  CdIo_t* cdio_;
  std::string name_;
};

}  // namespace

std::unique_ptr<CdDevice> OpenLibcdioDevice(const std::string& device, std::string& error) {
  cdio_loglevel_default = CDIO_LOG_ERROR;
  std::string name = device;
  // "auto" asks libcdio for its default drive; the returned string is copied and then released
  // with cdio_free.
  if (device == "auto") {
    char* found = cdio_get_default_device(nullptr);
    if (found == nullptr) {
      error = "no CD drive found";
      return nullptr;
    }
    name = found;
    cdio_free(found);
  }
  CdIo_t* cdio = cdio_open(name.c_str(), DRIVER_DEVICE);
  if (cdio == nullptr) {
    // The error names the drive only when "auto" chose it, since the caller already knows a name
    // it gave.
    error = name == device ? "cannot open the drive" : name + ": cannot open the drive";
    return nullptr;
  }
  return std::make_unique<LibcdioDevice>(cdio, name);
}

}  // namespace host
