/*
 * Turns a real drive into a disc. DeviceAudio reads the drive sector by sector and hides a failed
 * read behind a fade of the last good sector, fading the next good one back in. DeviceDisc places
 * that reader behind a read-ahead reader. It passes eject, close and lock to the drive only when
 * the drive's capabilities include them, and otherwise answers with the Unsupported code.
 */
#include "host/disc/drive/device_disc.h"

#include "platform/bytes.h"

namespace host {

namespace {

// Output sample i comes from input sample `from`, taken in reverse when backwards, at a linear
// gain from 1 down to 0 (fade out) or 0 up to 1 (fade in). Example fading out with n = 588: sample
// 0 is the input's last sample at full gain, and sample 587 is its first at gain 0. The cast
// truncates toward zero. in and out are the same sector only when not backwards, as in FadeIn.
void Scale(const platform::Sector& in, platform::Sector& out, bool backwards, bool fadeIn) {
  constexpr std::size_t n = platform::kSamplesPerFrame;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from = backwards ? n - 1 - i : i;
    const double gain = static_cast<double>(fadeIn ? i : n - 1 - i) / static_cast<double>(n - 1);
    for (std::size_t c = 0; c < 2; ++c) {
      const auto v = static_cast<std::int16_t>(platform::Get16(in, from * 4 + c * 2));
      platform::Put16(out, i * 4 + c * 2,
                      static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<double>(v) * gain)));
    }
  }
}

// The drive's audio, read in order by the read-ahead's thread, unreadable sectors hidden.
class DeviceAudio final : public platform::DiscSource {
 public:
  DeviceAudio(CdDevice& device, const platform::DiscToc& toc) : device_(device), toc_(toc) {}
  const platform::DiscToc& Toc() const override { return toc_; }
  bool ReadAudio(std::uint32_t frame, platform::Sector& out) const override {
    // Frames before the program area have no audio: they are silence, reported as read.
    if (frame < platform::kProgramAreaStart) {
      out.fill(0);
      return true;
    }
    // Fades apply only along an unbroken run of frames. After a jump, a failed sector is silence
    // and a good one plays at full level.
    const bool follows = frame == previousFrame_ + 1;
    const bool read = device_.ReadAudio(frame, out) == DeviceStatus::Ok;
    if (!read) {
      // Never a click: the last good audio fades out; after that, silence.
      if (follows && previousRead_) {
        FadeOut(previous_, out);
      } else {
        out.fill(0);
      }
    } else if (follows && !previousRead_) {
      FadeIn(out);
    }
    // previousRead_ keeps the real outcome. A second failure in a row is therefore silence, not
    // another fade, and the next good sector fades in.
    previous_ = out;
    previousFrame_ = frame;
    previousRead_ = read;
    return read;
  }

 private:
  CdDevice& device_;
  platform::DiscToc toc_;
  // The sector before the one being read (only the reader's thread reads).
  mutable platform::Sector previous_{};
  mutable std::uint32_t previousFrame_ = 0;
  mutable bool previousRead_ = false;
};

}  // namespace

void FadeOut(const platform::Sector& lastGood, platform::Sector& out) { Scale(lastGood, out, true, false); }

void FadeIn(platform::Sector& s) { Scale(s, s, false, true); }

DeviceDisc::DeviceDisc(CdDevice& device, const platform::DiscToc& toc)
    : device_(device), audio_(std::make_unique<DeviceAudio>(device, toc)) {}

std::uint8_t DeviceDisc::Eject() {
  // The capability is checked first, so a drive that cannot eject gets no device call at all.
  if (!device_.Capabilities().eject) return DeviceErrorCode(DeviceStatus::Unsupported);
  return DeviceErrorCode(device_.Eject());
}

std::uint8_t DeviceDisc::CloseTray() {
  if (!device_.Capabilities().close) return DeviceErrorCode(DeviceStatus::Unsupported);
  return DeviceErrorCode(device_.CloseTray());
}

std::uint8_t DeviceDisc::Lock(bool lock) {
  if (!device_.Capabilities().lock) return DeviceErrorCode(DeviceStatus::Unsupported);
  return DeviceErrorCode(device_.Lock(lock));
}

}  // namespace host
