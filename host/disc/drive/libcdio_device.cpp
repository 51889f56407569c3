// A CD drive through libcdio.
#include "host/disc/drive/libcdio_device.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <cdio/util.h>
// audio.h uses types that cdio.h declares.
#include <cdio/audio.h>

#include <mutex>
#include <string>

#include "host/disc/image/cdio_toc.h"

namespace host {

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

std::uint32_t BcdMsfFrames(const msf_t& m) {
  return static_cast<std::uint32_t>(cdio_from_bcd8(m.m)) * 4500u + cdio_from_bcd8(m.s) * 75u + cdio_from_bcd8(m.f);
}

// A CD drive through libcdio. Calls may come from the program's thread (play, eject) and
// the read-ahead thread (audio): one lock serves them.
class LibcdioDevice final : public CdDevice {
 public:
  LibcdioDevice(CdIo_t* cdio, std::string name) : cdio_(cdio), name_(std::move(name)) {}
  ~LibcdioDevice() override { cdio_destroy(cdio_); }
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
  DeviceStatus ReadAudio(std::uint32_t frame, platform::Sector& out) override {
    std::lock_guard lock(mutex_);
    if (frame < platform::kProgramAreaStart) return DeviceStatus::BadAddress;
    return FromDriver(
        cdio_read_audio_sector(cdio_, out.data(), static_cast<lsn_t>(frame - platform::kProgramAreaStart)));
  }
  DeviceStatus PlayAudio(std::uint32_t start, std::uint32_t end) override {
    std::lock_guard lock(mutex_);
    msf_t from{};
    msf_t to{};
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
    return FromDriver(mmc_prevent_allow_medium_removal(cdio_, false, lock, 0));
  }
  int MediaChanged() override {
    std::lock_guard lock(mutex_);
    const int changed = cdio_get_media_changed(cdio_);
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
    error = name == device ? "cannot open the drive" : name + ": cannot open the drive";
    return nullptr;
  }
  return std::make_unique<LibcdioDevice>(cdio, name);
}

}  // namespace host
