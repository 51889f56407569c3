/*
 * Translates each CD-ROM driver request into calls on a CdDevice and packs the device's answers
 * back into the request's status word and transfer blocks. Strategy checks the length and hands
 * the command to Dispatch, which sends play, stop and resume to the drive and the two IOCTL kinds
 * to IoctlInput and IoctlOutput. The driver keeps its own view of the drive: the TOC, paused, tray
 * open, door locked and the last played range. That view changes only when the device reports
 * success, and the TOC is read again after a tray close or a reported media change.
 */
#include "host/disc/drive/pass_through.h"

#include "platform/bytes.h"
#include "platform/cdrom/control_block.h"
#include "platform/cdrom/ioctl.h"
#include "platform/cdrom/redbook.h"

namespace host {

using platform::Get16;
using platform::Get32;
using platform::Get8;
using platform::Put16;
using platform::Put32;
using platform::Put8;
namespace req = platform::request;
namespace ioctl = platform::ioctl;

// Ok gives 0, so that Result can tell success from an error word; a value outside the listed cases
// falls through to general failure below.
std::uint8_t DeviceErrorCode(DeviceStatus s) {
  switch (s) {
    case DeviceStatus::Ok: return 0;
    case DeviceStatus::Unsupported: return platform::deverr::kUnknownCommand;
    case DeviceStatus::NotReady: return platform::deverr::kNotReady;
    case DeviceStatus::BadAddress: return platform::deverr::kSectorNotFound;
    case DeviceStatus::Failed: return platform::deverr::kGeneralFailure;
  }
  return platform::deverr::kGeneralFailure;
}

namespace {

constexpr std::uint16_t Error(std::uint8_t code) { return platform::DeviceError(code); }
std::uint16_t Result(DeviceStatus s) { return s == DeviceStatus::Ok ? 0 : Error(DeviceErrorCode(s)); }

}  // namespace

// The TOC is read once here. While haveToc_ is false, Play and most IOCTL input answer not ready
// until a tray close or a media change reads it again.
PassThroughDrive::PassThroughDrive(CdDevice& device) : device_(device) { haveToc_ = device_.ReadToc(toc_); }

// The drive is asked each time rather than a flag kept, so audio that ends by itself reads as
// stopped; a failed sub-channel read counts as not playing.
bool PassThroughDrive::Playing() {
  SubChannel q;
  return device_.ReadSubChannel(q) == DeviceStatus::Ok && q.audio == SubChannel::Audio::Playing;
}

// A failed length check skips the dispatch. The done bit is always set, and busy is added whenever
// the drive plays after the request, as after a successful PLAY.
void PassThroughDrive::Strategy(std::span<std::uint8_t> request, platform::Memory& memory) {
  std::uint16_t result = platform::CheckLength(request);
  if (result == 0) result = Dispatch(request, memory);
  result |= platform::status::kDone;
  if (Playing()) result |= platform::status::kBusy;
  Put16(request, req::kStatus, result);
}

std::uint16_t PassThroughDrive::Dispatch(std::span<std::uint8_t> request, platform::Memory& memory) {
  std::uint16_t result = 0;
  switch (Get8(request, req::kCommand)) {
    case req::kPlayAudio: result = Play(request); break;
    // STOP works in two steps: a first STOP while playing pauses, and paused_ is set only if the
    // pause succeeded. A second STOP stops the drive and clears the held range. With neither
    // playing nor paused it answers 0.
    case req::kStopAudio:
      if (paused_) {
        result = Result(device_.Stop());
        paused_ = false;
        playStart_ = playEnd_ = 0;
      } else if (Playing()) {
        result = Result(device_.Pause());
        paused_ = result == 0;
      }
      break;
    case req::kResumeAudio:
      if (!paused_) {
        result = Error(platform::deverr::kGeneralFailure);
      } else {
        result = Result(device_.Resume());
        if (result == 0) paused_ = false;
      }
      break;
    case req::kIoctlInput: result = IoctlInput(request, memory); break;
    case req::kIoctlOutput: result = IoctlOutput(request, memory); break;
    default: result = Error(platform::deverr::kUnknownCommand);
  }
  return result;
}

std::uint16_t PassThroughDrive::Play(std::span<const std::uint8_t> request) {
  if (trayOpen_ || !haveToc_) return Error(platform::deverr::kNotReady);
  const std::optional<std::uint32_t> frame = platform::PlayStartFrame(request);
  if (!frame) {
    // An addressing mode above 1 gives general failure; a start that fails in mode 0 or 1 gives
    // sector not found.
    return Error(Get8(request, req::kAddressingMode) > 1 ? platform::deverr::kGeneralFailure
                                                         : platform::deverr::kSectorNotFound);
  }
  const std::uint32_t start = *frame;
  const std::uint32_t count = Get32(request, req::kPlayCount);
  if (!toc_.AudioPlayable(start)) return Error(platform::deverr::kSectorNotFound);
  paused_ = false;
  // A count of 0 plays nothing: it stops the drive and clears the held range.
  if (count == 0) {
    playStart_ = playEnd_ = 0;
    return Result(device_.Stop());
  }
  // Summed in 64 bits so start plus count cannot wrap, then clipped to the lead-out; start 1000
  // with count 0xFFFFFFFF ends at toc_.leadOut.
  const std::uint64_t end = std::min<std::uint64_t>(static_cast<std::uint64_t>(start) + count, toc_.leadOut);
  const DeviceStatus s = device_.PlayAudio(start, static_cast<std::uint32_t>(end));
  if (s == DeviceStatus::Ok) {
    playStart_ = start;
    playEnd_ = static_cast<std::uint32_t>(end);
  }
  return Result(s);
}

std::uint16_t PassThroughDrive::IoctlInput(std::span<std::uint8_t> request, platform::Memory& memory) {
  const auto block = platform::TransferBlock(request, memory);
  if (!block) return Error(platform::deverr::kGeneralFailure);
  const std::uint8_t code = Get8(*block, ioctl::kCode);
  // Device status and media changed are answered even with the tray open or no TOC; every other
  // code needs a disc.
  if (code == ioctl::kDeviceStatus) {
    return platform::AnswerDeviceStatus(*block, trayOpen_, locked_, trayOpen_ || !haveToc_);
  }
  if (code == ioctl::kMediaChanged) {
    namespace f = ioctl::media_changed;
    if (block->size() < f::kSize) return Error(platform::deverr::kBadLength);
    const int changed = device_.MediaChanged();
    // MediaChanged gives 1 for changed, 0 for unchanged and anything else for unknown; only a
    // change reads the TOC again.
    if (changed == 1) haveToc_ = device_.ReadToc(toc_);
    return platform::AnswerMediaChanged(*block, changed == 1   ? f::kChanged
                                                : changed == 0 ? f::kUnchanged
                                                               : f::kDontKnow);
  }
  if (trayOpen_ || !haveToc_) return Error(platform::deverr::kNotReady);
  switch (code) {
    case ioctl::kDiscInfo: return platform::AnswerDiscInfo(*block, toc_);
    case ioctl::kTrackInfo: return platform::AnswerTrackInfo(*block, toc_);
    case ioctl::kQChannel: {
      SubChannel q;
      const DeviceStatus s = device_.ReadSubChannel(q);
      if (s != DeviceStatus::Ok) return Result(s);
      // The drive reports binary numbers here; MSCDEX reports the track in BCD.
      const platform::TrackEntry* t = toc_.Track(q.track);
      // The lead-out track number passes as it is. The control/ADR byte says data only for a TOC
      // entry marked data, so a track missing from the TOC reads as audio.
      return platform::AnswerQChannel(
          *block,
          platform::QPosition{(t != nullptr && t->data) ? platform::kDataControlAdr : platform::kAudioControlAdr,
                              q.track == platform::kLeadOutTrack ? platform::kLeadOutTrack : platform::ToBcd(q.track),
                              q.index, q.relative, q.absolute});
    }
    case ioctl::kAudioStatus:
      // A pause still counts as playing in the status answer.
      return platform::AnswerAudioStatus(*block, paused_, paused_ || Playing(), playStart_, playEnd_);
    default: return Error(platform::deverr::kUnknownCommand);
  }
}

std::uint16_t PassThroughDrive::IoctlOutput(std::span<std::uint8_t> request, platform::Memory& memory) {
  const auto block = platform::TransferBlock(request, memory);
  if (!block) return Error(platform::deverr::kGeneralFailure);
  const DeviceCaps caps = device_.Capabilities();
  switch (Get8(*block, ioctl::kCode)) {
    case ioctl::kEject: {
      // A locked door refuses eject before the drive's capability is even checked.
      if (locked_) return Error(platform::deverr::kGeneralFailure);
      if (!caps.eject) return Error(platform::deverr::kUnknownCommand);
      const DeviceStatus s = device_.Eject();
      if (s == DeviceStatus::Ok) {
        trayOpen_ = true;
        paused_ = false;
        playStart_ = playEnd_ = 0;
      }
      return Result(s);
    }
    case ioctl::kLockDoor: {
      if (block->size() < ioctl::lock_door::kSize) return Error(platform::deverr::kBadLength);
      const std::uint8_t function = Get8(*block, ioctl::lock_door::kFunction);
      // Function 0 unlocks and 1 locks; locked_ follows only a successful Lock.
      if (function > 1) return Error(platform::deverr::kGeneralFailure);
      if (!caps.lock) return Error(platform::deverr::kUnknownCommand);
      const DeviceStatus s = device_.Lock(function == 1);
      if (s == DeviceStatus::Ok) locked_ = function == 1;
      return Result(s);
    }
    case ioctl::kCloseTray: {
      if (!caps.close) return Error(platform::deverr::kUnknownCommand);
      const DeviceStatus s = device_.CloseTray();
      if (s == DeviceStatus::Ok) {
        trayOpen_ = false;
        // A failed read leaves haveToc_ false, so the drive answers not ready though the tray is
        // shut.
        haveToc_ = device_.ReadToc(toc_);
      }
      return Result(s);
    }
    default: return Error(platform::deverr::kUnknownCommand);
  }
}

}  // namespace host
