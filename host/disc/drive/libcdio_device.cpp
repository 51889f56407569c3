// A CD drive through libcdio.
#include "host/disc/drive/libcdio_device.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <cdio/util.h>
// audio.h uses types that cdio.h declares.
#include <cdio/audio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <sys/stat.h>

#include <mutex>
#include <string>

#include "host/disc/cdio/cdio_log.h"
#include "host/disc/cdio/cdio_toc.h"
#include "host/disc/cdio/nrg_check.h"

namespace host {

// Sorts libcdio's return codes: not permitted counts as unsupported, uninitialised or no driver as
// not ready, and a bad parameter as a bad address. Every other code apart from success counts as
// failed.
DeviceStatus StatusFromLibcdio(int code) {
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

// Paranoia tells what it did through a callback without a context: the read in progress
// on this thread keeps its tally here.
struct ParanoiaEvents {
  bool corrected = false;
  bool skipped = false;
};
// The pointer is thread-local, so each thread sees only its own read's tally. It points at a
// ParanoiaEvents on ReadAudio's stack only while that read runs.
ParanoiaEvents*& CurrentEvents() {
  thread_local ParanoiaEvents* events = nullptr;
  return events;
}

// Fix-ups and read errors that paranoia worked past mark the sector corrected, and a skip marks it
// given up. An event with no read in progress is dropped.
void OnParanoiaEvent(long, paranoia_cb_mode_t mode) {
  ParanoiaEvents* events = CurrentEvents();
  if (events == nullptr) return;
  switch (mode) {
    case PARANOIA_CB_FIXUP_EDGE:
    case PARANOIA_CB_FIXUP_ATOM:
    case PARANOIA_CB_FIXUP_DROPPED:
    case PARANOIA_CB_FIXUP_DUPED:
    case PARANOIA_CB_READERR: events->corrected = true; break;
    case PARANOIA_CB_SKIP: events->skipped = true; break;
    default: break;
  }
}

// Minutes, seconds and frames each arrive as BCD, at 75 frames a second and 4500 a minute.
// Example: 02:03:04 gives 2·4500 + 3·75 + 4 = 9229.
std::uint32_t BcdMsfFrames(const msf_t& m) {
  return static_cast<std::uint32_t>(cdio_from_bcd8(m.m)) * 4500u + cdio_from_bcd8(m.s) * 75u + cdio_from_bcd8(m.f);
}

// A CD drive through libcdio. Calls may come from the program's thread (play, eject) and
// the read-ahead thread (audio): one lock serves them.
class LibcdioDevice final : public CdDevice {
 public:
  // The device owns cdio and destroys it with itself. name_ is what eject and close-tray address.
  LibcdioDevice(CdIo_t* cdio, std::string name) : cdio_(cdio), name_(std::move(name)) {}
  ~LibcdioDevice() override {
    // Paranoia is freed before the cdda handle it reads through. That handle is closed without
    // freeing cdio, which goes last.
    if (paranoia_ != nullptr) cdio_paranoia_free(paranoia_);
    if (cdda_ != nullptr) cdio_cddap_close_no_free_cdio(cdda_);
    cdio_destroy(cdio_);
  }
  DeviceCaps Capabilities() override {
    std::lock_guard lock(mutex_);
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
  // Audio is read through cdparanoia: overlapping reads verified against each other,
  // jitter corrected, a bad sector read again a bounded number of times and then given
  // up (Failed). Without paranoia (a drive it cannot drive), a plain read.
  DeviceStatus ReadAudio(std::uint32_t frame, platform::Sector& out) override {
    std::lock_guard lock(mutex_);
    // Frames count from 00:00:00, but libcdio's sector numbers count from the program area. If it
    // starts at frame 150, frame 150 is sector 0, and earlier frames have no sector.
    if (frame < platform::kProgramAreaStart) return DeviceStatus::BadAddress;
    const auto lsn = static_cast<lsn_t>(frame - platform::kProgramAreaStart);
    // When paranoia cannot be set up, each sector is one plain read with no counts kept.
    if (!StartParanoia()) return FromDriver(cdio_read_audio_sector(cdio_, out.data(), lsn));
    // Paranoia reads on from where it stopped, so only a frame other than nextFrame_ needs a seek.
    if (frame != nextFrame_) cdio_paranoia_seek(paranoia_, lsn, SEEK_SET);
    ParanoiaEvents events;
    // The pointer is set for this read only, so the callback tallies into this sector and no
    // other.
    CurrentEvents() = &events;
    const std::int16_t* samples = cdio_paranoia_read_limited(paranoia_, &OnParanoiaEvent, kRetries);
    CurrentEvents() = nullptr;
    // Paranoia has moved past this sector even when it failed, so the following frame needs no
    // seek.
    nextFrame_ = frame + 1;
    // verified counts every paranoia read. A single sector may count as both corrected and
    // skipped.
    ++counts_.verified;
    if (events.corrected) ++counts_.corrected;
    // A skip means paranoia returned samples it could not confirm. The sector is reported failed
    // and nothing is copied into out, so the caller decides what is heard.
    if (samples == nullptr || events.skipped) {
      ++counts_.skipped;
      return DeviceStatus::Failed;
    }
    // The samples are written little-endian whatever the host's byte order, both channels
    // interleaved as paranoia returns them.
    for (std::size_t i = 0; i < platform::kSectorBytes / 2; ++i) {
      out[i * 2] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(samples[i]) & 0xFFu);
      out[i * 2 + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(samples[i]) >> 8);
    }
    return DeviceStatus::Ok;
  }
  ReadCounts Counts() override {
    std::lock_guard lock(mutex_);
    return counts_;
  }
  DiscTitles Titles() override {
    std::lock_guard lock(mutex_);
    return ReadCdioTitles(cdio_);
  }
  DeviceStatus PlayAudio(std::uint32_t start, std::uint32_t end) override {
    std::lock_guard lock(mutex_);
    msf_t from{};
    msf_t to{};
    // Both ends go from frames to sector numbers, as in ReadAudio, and then to MSF for libcdio's
    // play call.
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
    if (s != DeviceStatus::Ok) return s;
    // Any status other than the four named, including no status, is None.
    switch (q.audio_status) {
      case CDIO_MMC_READ_SUB_ST_PLAY: out.audio = SubChannel::Audio::Playing; break;
      case CDIO_MMC_READ_SUB_ST_PAUSED: out.audio = SubChannel::Audio::Paused; break;
      case CDIO_MMC_READ_SUB_ST_COMPLETED: out.audio = SubChannel::Audio::Completed; break;
      case CDIO_MMC_READ_SUB_ST_ERROR: out.audio = SubChannel::Audio::Error; break;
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
    return FromDriver(cdio_close_tray(name_.c_str(), &id));
  }
  DeviceStatus Lock(bool lock) override {
    std::lock_guard guard(mutex_);
    // The request is not persistent: lock true prevents removal and false allows it again.
    return FromDriver(mmc_prevent_allow_medium_removal(cdio_, false, lock, 0));
  }
  int MediaChanged() override {
    std::lock_guard lock(mutex_);
    const int changed = cdio_get_media_changed(cdio_);
    // Any negative code becomes -1 (cannot tell); 0 and 1 pass through unchanged.
    return changed < 0 ? -1 : changed;
  }

 private:
  static constexpr int kRetries = 5;  // reads of a bad sector before it is given up

  // Set up on the first audio read only. A failure is remembered, so later reads go straight to
  // plain reads without trying again.
  bool StartParanoia() {
    if (paranoia_ != nullptr || paranoiaFailed_) return paranoia_ != nullptr;
    cdda_ = cdio_cddap_identify_cdio(cdio_, CDDA_MESSAGE_FORGETIT, nullptr);
    if (cdda_ != nullptr && cdio_cddap_open(cdda_) == 0) paranoia_ = cdio_paranoia_init(cdda_);
    if (paranoia_ == nullptr) {
      paranoiaFailed_ = true;
      return false;
    }
    // Full checking with NEVERSKIP cleared by the XOR, so a sector still bad after kRetries reads
    // is skipped instead of retried without end.
    cdio_paranoia_modeset(paranoia_, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    return true;
  }

  std::mutex mutex_;
  CdIo_t* cdio_;
  std::string name_;
  cdrom_drive_t* cdda_ = nullptr;
  cdrom_paranoia_t* paranoia_ = nullptr;
  bool paranoiaFailed_ = false;
  // The frame paranoia's position stands at; a read of any other frame seeks first.
  std::uint32_t nextFrame_ = 0;
  ReadCounts counts_;
};

}  // namespace

// Opens a drive by name, or the one libcdio finds by default when asked for "auto". A regular file
// is opened as a disc image, after an NRG check. On failure it returns null with error set.
std::unique_ptr<CdDevice> OpenLibcdioDevice(const std::string& device, std::string& error) {
  RouteCdioLog();
  std::string name = device;
  if (device == "auto") {
    // libcdio allocates the found name, which is freed once copied.
    char* found = cdio_get_default_device(nullptr);
    if (found == nullptr) {
      error = "no CD drive found";
      return nullptr;
    }
    name = found;
    cdio_free(found);
  }
  // A disc image stands in for a drive as libcdio's image drivers serve it (as cd-paranoia
  // reads one): the player then reads it as it reads a drive.
  struct stat st {};
  // A regular file is an image, and libcdio picks its driver from the file. Anything else, such as
  // a device node, goes to the device driver.
  const bool image = stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (image) {
    // A damaged NRG image is refused here, with the problem found, before libcdio opens it.
    if (const auto problem = NrgFileProblem(name)) {
      error = "is a damaged NRG image: " + *problem;
      return nullptr;
    }
  }
  CdIo_t* cdio = cdio_open(name.c_str(), image ? DRIVER_UNKNOWN : DRIVER_DEVICE);
  if (cdio == nullptr) {
    // The name joins the message only when it differs from what was asked for, that is, when
    // "auto" found it.
    error = name == device ? "cannot open the drive" : name + ": cannot open the drive";
    return nullptr;
  }
  return std::make_unique<LibcdioDevice>(cdio, name);
}

}  // namespace host
