#include "platform/cdrom/ioctl.h"

#include "platform/bytes.h"
#include "platform/cdrom/emulated_drive.h"

namespace platform {
namespace {

// Control block sizes each IOCTL INPUT code needs.
constexpr std::size_t kDeviceStatusSize = 5;
constexpr std::size_t kDiscInfoSize = 7;
constexpr std::size_t kTrackInfoSize = 7;
constexpr std::size_t kQChannelSize = 11;
constexpr std::size_t kAudioStatusSize = 11;

}  // namespace

std::optional<std::span<std::uint8_t>> TransferBlock(std::span<const std::uint8_t> request, Memory& memory) {
  const FarPtr at{Get16(request, request::kTransferOffset), Get16(request, request::kTransferSegment)};
  const std::uint16_t count = Get16(request, request::kTransferCount);
  if (count < 1) return std::nullopt;
  return memory.Resolve(at, count);
}

std::optional<std::uint32_t> PlayStartFrame(std::span<const std::uint8_t> request) {
  const std::uint32_t start = Get32(request, request::kPlayStart);
  switch (Get8(request, request::kAddressingMode)) {
    case 0:  // HSG: logical sectors count from 00:02:00
      if (start > 0xFFFFFFFFu - kProgramAreaStart) return std::nullopt;
      return start + kProgramAreaStart;
    case 1: return MsfToFrames(start);
    default: return std::nullopt;
  }
}

std::uint16_t AnswerDeviceStatus(std::span<std::uint8_t> block, bool trayOpen, bool locked, bool noDisc) {
  if (block.size() < kDeviceStatusSize) return DeviceError(deverr::kBadLength);
  std::uint32_t bits = devparam::kCookedAndRaw | devparam::kDataAndAudio | devparam::kHsgAndRedBook;
  if (trayOpen) bits |= devparam::kDoorOpen;
  if (!locked) bits |= devparam::kDoorUnlocked;
  if (noDisc) bits |= devparam::kNoDisc;
  Put32(block, 1, bits);
  return 0;
}

std::uint16_t AnswerDiscInfo(std::span<std::uint8_t> block, const DiscToc& toc) {
  if (block.size() < kDiscInfoSize) return DeviceError(deverr::kBadLength);
  Put8(block, 1, toc.firstTrack);
  Put8(block, 2, toc.lastTrack);
  Put32(block, 3, FramesToMsf(toc.leadOut));
  return 0;
}

std::uint16_t AnswerTrackInfo(std::span<std::uint8_t> block, const DiscToc& toc) {
  if (block.size() < kTrackInfoSize) return DeviceError(deverr::kBadLength);
  const TrackEntry* track = toc.Track(Get8(block, 1));
  if (track == nullptr) return DeviceError(deverr::kSectorNotFound);
  Put32(block, 2, FramesToMsf(track->start));
  Put8(block, 6, track->data ? 0x40 : 0x00);
  return 0;
}

std::uint16_t AnswerQChannel(std::span<std::uint8_t> block, const QPosition& q) {
  if (block.size() < kQChannelSize) return DeviceError(deverr::kBadLength);
  const std::uint32_t rel = FramesToMsf(q.relative);
  const std::uint32_t abs = FramesToMsf(q.absolute);
  Put8(block, 1, q.controlAdr);
  Put8(block, 2, q.trackBcd);
  Put8(block, 3, q.index);
  Put8(block, 4, static_cast<std::uint8_t>(rel >> 16));
  Put8(block, 5, static_cast<std::uint8_t>(rel >> 8));
  Put8(block, 6, static_cast<std::uint8_t>(rel));
  Put8(block, 7, 0);
  Put8(block, 8, static_cast<std::uint8_t>(abs >> 16));
  Put8(block, 9, static_cast<std::uint8_t>(abs >> 8));
  Put8(block, 10, static_cast<std::uint8_t>(abs));
  return 0;
}

std::uint16_t AnswerAudioStatus(std::span<std::uint8_t> block, bool paused, bool held, std::uint32_t start,
                                std::uint32_t end) {
  if (block.size() < kAudioStatusSize) return DeviceError(deverr::kBadLength);
  Put16(block, 1, paused ? 1 : 0);
  Put32(block, 3, held ? FramesToMsf(start) : 0);
  Put32(block, 7, held ? FramesToMsf(end) : 0);
  return 0;
}

}  // namespace platform
