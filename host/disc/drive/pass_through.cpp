#include "host/disc/drive/pass_through.h"

#include "platform/bytes.h"
#include "platform/cdrom/emulated_drive.h"
#include "platform/cdrom/ioctl.h"

namespace host {

using platform::Get16;
using platform::Get32;
using platform::Get8;
using platform::Put16;
using platform::Put32;
using platform::Put8;
namespace req = platform::request;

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

PassThroughDrive::PassThroughDrive(CdDevice& device) : device_(device) { haveToc_ = device_.ReadToc(toc_); }

bool PassThroughDrive::Playing() {
  SubChannel q;
  return device_.ReadSubChannel(q) == DeviceStatus::Ok && q.audio == SubChannel::Audio::Playing;
}

void PassThroughDrive::Strategy(std::span<std::uint8_t> request, platform::Memory& memory) {
  const std::uint8_t length = Get8(request, req::kLength);
  std::uint16_t result = 0;
  switch (Get8(request, req::kCommand)) {
    case req::kPlayAudio:
      result = length != req::kPlaySize ? Error(platform::deverr::kBadLength) : Play(request);
      break;
    case req::kStopAudio:
      if (length != req::kHeaderSize) {
        result = Error(platform::deverr::kBadLength);
      } else if (paused_) {
        result = Result(device_.Stop());
        paused_ = false;
        playStart_ = playEnd_ = 0;
      } else if (Playing()) {
        result = Result(device_.Pause());
        paused_ = result == 0;
      }
      break;
    case req::kResumeAudio:
      if (length != req::kHeaderSize) {
        result = Error(platform::deverr::kBadLength);
      } else if (!paused_) {
        result = Error(platform::deverr::kGeneralFailure);
      } else {
        result = Result(device_.Resume());
        if (result == 0) paused_ = false;
      }
      break;
    case req::kIoctlInput:
      result = length != req::kIoctlSize ? Error(platform::deverr::kBadLength) : IoctlInput(request, memory);
      break;
    case req::kIoctlOutput:
      result = length != req::kIoctlSize ? Error(platform::deverr::kBadLength) : IoctlOutput(request, memory);
      break;
    default: result = Error(platform::deverr::kUnknownCommand);
  }
  result |= platform::status::kDone;
  if (Playing()) result |= platform::status::kBusy;
  Put16(request, req::kStatus, result);
}

std::uint16_t PassThroughDrive::Play(std::span<const std::uint8_t> request) {
  if (trayOpen_ || !haveToc_) return Error(platform::deverr::kNotReady);
  const std::optional<std::uint32_t> frame = platform::PlayStartFrame(request);
  if (!frame) {
    return Error(Get8(request, req::kAddressingMode) > 1 ? platform::deverr::kGeneralFailure
                                                         : platform::deverr::kSectorNotFound);
  }
  const std::uint32_t start = *frame;
  const std::uint32_t count = Get32(request, req::kPlayCount);
  if (!toc_.AudioPlayable(start)) return Error(platform::deverr::kSectorNotFound);
  paused_ = false;
  if (count == 0) {
    playStart_ = playEnd_ = 0;
    return Result(device_.Stop());
  }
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
  const std::uint8_t code = Get8(*block, 0);
  if (code == 0x06) return platform::AnswerDeviceStatus(*block, trayOpen_, locked_, trayOpen_ || !haveToc_);
  if (code == 0x09) {
    if (block->size() < 2) return Error(platform::deverr::kBadLength);
    const int changed = device_.MediaChanged();
    if (changed == 1) haveToc_ = device_.ReadToc(toc_);
    Put8(*block, 1, changed == 1 ? 0xFF : changed == 0 ? 1 : 0);
    return 0;
  }
  if (trayOpen_ || !haveToc_) return Error(platform::deverr::kNotReady);
  switch (code) {
    case 0x0A: return platform::AnswerDiscInfo(*block, toc_);
    case 0x0B: return platform::AnswerTrackInfo(*block, toc_);
    case 0x0C: {
      SubChannel q;
      const DeviceStatus s = device_.ReadSubChannel(q);
      if (s != DeviceStatus::Ok) return Result(s);
      // The drive reports binary numbers here; MSCDEX reports the track in BCD.
      const platform::TrackEntry* t = toc_.Track(q.track);
      return platform::AnswerQChannel(
          *block,
          platform::QPosition{(t != nullptr && t->data) ? platform::kDataControlAdr : platform::kAudioControlAdr,
                              q.track == platform::kLeadOutTrack ? platform::kLeadOutTrack : platform::ToBcd(q.track),
                              q.index, q.relative, q.absolute});
    }
    case 0x0F: return platform::AnswerAudioStatus(*block, paused_, paused_ || Playing(), playStart_, playEnd_);
    default: return Error(platform::deverr::kUnknownCommand);
  }
}

std::uint16_t PassThroughDrive::IoctlOutput(std::span<std::uint8_t> request, platform::Memory& memory) {
  const auto block = platform::TransferBlock(request, memory);
  if (!block) return Error(platform::deverr::kGeneralFailure);
  const DeviceCaps caps = device_.Capabilities();
  switch (Get8(*block, 0)) {
    case 0x00: {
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
    case 0x01: {
      if (block->size() < 2) return Error(platform::deverr::kBadLength);
      const std::uint8_t function = Get8(*block, 1);
      if (function > 1) return Error(platform::deverr::kGeneralFailure);
      if (!caps.lock) return Error(platform::deverr::kUnknownCommand);
      const DeviceStatus s = device_.Lock(function == 1);
      if (s == DeviceStatus::Ok) locked_ = function == 1;
      return Result(s);
    }
    case 0x05: {
      if (!caps.close) return Error(platform::deverr::kUnknownCommand);
      const DeviceStatus s = device_.CloseTray();
      if (s == DeviceStatus::Ok) {
        trayOpen_ = false;
        haveToc_ = device_.ReadToc(toc_);
      }
      return Result(s);
    }
    default: return Error(platform::deverr::kUnknownCommand);
  }
}

}  // namespace host
