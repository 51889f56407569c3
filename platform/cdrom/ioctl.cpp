/*
 * Driver-independent pieces of request handling: the length check, finding the control block
 * through the transfer address, decoding a play's start, and writing each IOCTL INPUT answer into
 * its block. Each Answer function first checks that the block is at least its layout's size, and
 * otherwise returns bad length having written nothing. Disc times are written as Red Book fields
 * through FramesToMsf, and track numbers in Q-channel answers as BCD.
 */
#include "platform/cdrom/ioctl.h"

#include "platform/bytes.h"
#include "platform/cdrom/control_block.h"
#include "platform/cdrom/redbook.h"

namespace platform {

// The length byte must match exactly, so a longer one fails too; PLAY AUDIO with length 26 gives
// 8005h.
std::uint16_t CheckLength(std::span<const std::uint8_t> request) {
  std::size_t needed = 0;
  switch (Get8(request, request::kCommand)) {
    case request::kPlayAudio: needed = request::kPlaySize; break;
    case request::kStopAudio:
    case request::kResumeAudio: needed = request::kHeaderSize; break;
    case request::kIoctlInput:
    case request::kIoctlOutput: needed = request::kIoctlSize; break;
    default: return 0;  // the command itself is unknown: the driver says so
  }
  return Get8(request, request::kLength) == needed ? 0 : DeviceError(deverr::kBadLength);
}

// The far pointer is read offset first, then segment. A count of 0 names no block.
std::optional<std::span<std::uint8_t>> TransferBlock(std::span<const std::uint8_t> request, Memory& memory) {
  const FarPtr at{Get16(request, request::kTransferOffset), Get16(request, request::kTransferSegment)};
  const std::uint16_t count = Get16(request, request::kTransferCount);
  if (count < 1) return std::nullopt;
  // All `count` bytes must lie inside one registered region, or the result is empty.
  return memory.Resolve(at, count);
}

std::optional<std::uint32_t> PlayStartFrame(std::span<const std::uint8_t> request) {
  const std::uint32_t start = Get32(request, request::kPlayStart);
  switch (Get8(request, request::kAddressingMode)) {
    case 0:  // HSG: logical sectors count from 00:02:00
      // HSG sector 0 is frame 150 (00:02:00). Starts above FFFFFFFFh minus 150 would wrap, so they
      // are refused.
      if (start > 0xFFFFFFFFu - kProgramAreaStart) return std::nullopt;
      return start + kProgramAreaStart;
    // The bytes are taken as minute, second and frame, e.g. 00010203h is 1*4500 + 2*75 + 3 = 4653
    // frames.
    case 1: return MsfToFrames(start);
    default: return std::nullopt;
  }
}

std::uint16_t AnswerDeviceStatus(std::span<std::uint8_t> block, bool trayOpen, bool locked, bool noDisc) {
  if (block.size() < ioctl::device_status::kSize) return DeviceError(deverr::kBadLength);
  // The capability bits are always reported; only the door and disc bits vary with the drive.
  std::uint32_t bits = devparam::kCookedAndRaw | devparam::kDataAndAudio | devparam::kHsgAndRedBook;
  if (trayOpen) bits |= devparam::kDoorOpen;
  // The bit reports an unlocked door, so it is set when `locked` is false.
  if (!locked) bits |= devparam::kDoorUnlocked;
  if (noDisc) bits |= devparam::kNoDisc;
  Put32(block, ioctl::device_status::kParameters, bits);
  return 0;
}

std::uint16_t AnswerMediaChanged(std::span<std::uint8_t> block, std::uint8_t answer) {
  if (block.size() < ioctl::media_changed::kSize) return DeviceError(deverr::kBadLength);
  Put8(block, ioctl::media_changed::kAnswer, answer);
  return 0;
}

std::uint16_t AnswerDiscInfo(std::span<std::uint8_t> block, const DiscToc& toc) {
  namespace f = ioctl::disc_info;
  if (block.size() < f::kSize) return DeviceError(deverr::kBadLength);
  Put8(block, f::kLowestTrack, toc.firstTrack);
  Put8(block, f::kHighestTrack, toc.lastTrack);
  // Frames become minute, second and frame bytes, e.g. 150 frames becomes 000200h.
  Put32(block, f::kLeadOut, FramesToMsf(toc.leadOut));
  return 0;
}

std::uint16_t AnswerTrackInfo(std::span<std::uint8_t> block, const DiscToc& toc) {
  namespace f = ioctl::track_info;
  if (block.size() < f::kSize) return DeviceError(deverr::kBadLength);
  // The track number comes from the caller's block, and a number the table lacks gives sector not
  // found.
  const TrackEntry* track = toc.Track(Get8(block, f::kTrack));
  if (track == nullptr) return DeviceError(deverr::kSectorNotFound);
  Put32(block, f::kStart, FramesToMsf(track->start));
  Put8(block, f::kControl, track->data ? f::kDataTrack : 0x00);
  return 0;
}

std::uint16_t AnswerQChannel(std::span<std::uint8_t> block, const QPosition& q) {
  namespace f = ioctl::q_channel;
  if (block.size() < f::kSize) return DeviceError(deverr::kBadLength);
  // Times are split into binary bytes, not BCD: 4653 frames becomes 010203h, so minute 1, second
  // 2, frame 3.
  const std::uint32_t rel = FramesToMsf(q.relative);
  const std::uint32_t abs = FramesToMsf(q.absolute);
  Put8(block, f::kControlAdr, q.controlAdr);
  Put8(block, f::kTrack, q.trackBcd);
  Put8(block, f::kIndex, q.index);
  Put8(block, f::kTrackMinute, static_cast<std::uint8_t>(rel >> 16));
  Put8(block, f::kTrackSecond, static_cast<std::uint8_t>(rel >> 8));
  Put8(block, f::kTrackFrame, static_cast<std::uint8_t>(rel));
  Put8(block, f::kZero, 0);
  Put8(block, f::kDiscMinute, static_cast<std::uint8_t>(abs >> 16));
  Put8(block, f::kDiscSecond, static_cast<std::uint8_t>(abs >> 8));
  Put8(block, f::kDiscFrame, static_cast<std::uint8_t>(abs));
  return 0;
}

std::uint16_t AnswerAudioStatus(std::span<std::uint8_t> block, bool paused, bool held, std::uint32_t start,
                                std::uint32_t end) {
  namespace f = ioctl::audio_status;
  if (block.size() < f::kSize) return DeviceError(deverr::kBadLength);
  // The status word is 1 when paused, else 0, and the range fields are 0 when no play is held.
  Put16(block, f::kStatus, paused ? 1 : 0);
  Put32(block, f::kResumeStart, held ? FramesToMsf(start) : 0);
  Put32(block, f::kResumeEnd, held ? FramesToMsf(end) : 0);
  return 0;
}

}  // namespace platform
