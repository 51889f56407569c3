/*
 * Wraps another CD-ROM driver so that a request may be failed outright, left unanswered, or passed
 * through and then have its ioctl-input reply altered. Each call counts the request first, so
 * failEvery counts every request, including those failed by chance. Faults are tried in a fixed
 * order, and the first that fires returns without reaching the inner driver. Random draws come
 * from a generator seeded from Faults, so the same seed and request sequence repeat the same
 * faults.
 */
#include "tests/support/faulty_driver.h"

#include "platform/bytes.h"

namespace platform {

void FaultyDriver::Strategy(std::span<std::uint8_t> request, Memory& memory) {
  ++requests_;
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  // With failEvery 3, requests 3, 6, 9 and so on fail, with the error and done bits joined to
  // failCode in the status word.
  if (faults_.failEvery != 0 && requests_ % faults_.failEvery == 0) {
    Put16(request, request::kStatus, static_cast<std::uint16_t>(status::kError | status::kDone | faults_.failCode));
    return;
  }
  if (faults_.failChance > 0 && chance(random_) < faults_.failChance) {
    const auto code = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 15)(random_));
    Put16(request, request::kStatus, static_cast<std::uint16_t>(status::kError | status::kDone | code));
    return;
  }
  if (faults_.unansweredChance > 0 && chance(random_) < faults_.unansweredChance) {
    Put16(request, request::kStatus, 0);  // the driver never got to it
    return;
  }
  inner_.Strategy(request, memory);
  // Only a successful ioctl-input request of at least ioctl size has its transfer block rewritten;
  // anything else keeps the inner driver's answer.
  if (faults_.toc == TocFault::None || request.size() < request::kIoctlSize ||
      Get8(request, request::kCommand) != request::kIoctlInput || status::IsError(Get16(request, request::kStatus))) {
    return;
  }
  const FarPtr at{Get16(request, request::kTransferOffset), Get16(request, request::kTransferSegment)};
  const auto block = memory.Resolve(at, Get16(request, request::kTransferCount));
  // A block that does not resolve or is shorter than seven bytes is left alone, since the writes
  // below reach byte six.
  if (!block || block->size() < 7) return;
  const std::uint8_t code = Get8(*block, 0);
  switch (faults_.toc) {
    case TocFault::NoTracks:
      if (code == 0x0A) Put8(*block, 2, 0);
      break;
    case TocFault::TooManyTracks:
      if (code == 0x0A) Put8(*block, 2, 120);
      break;
    case TocFault::LeadOutBeforeStart:
      if (code == 0x0A) Put32(*block, 3, 0x00000100);  // 00:01:00
      break;
    case TocFault::TrackNotBcd:
      if (code == 0x0C && block->size() >= 11) {
        // The track byte becomes 0xAA plus 0 to 0x55, so it lands anywhere from 0xAA to 0xFF.
        Put8(*block, 2, static_cast<std::uint8_t>(0xAA + std::uniform_int_distribution<int>(0, 0x55)(random_)));
      }
      break;
    case TocFault::None: break;
  }
}

}  // namespace platform
