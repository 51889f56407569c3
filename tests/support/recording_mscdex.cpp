/*
 * Sits between the library and an inner Mscdex and keeps a Call for each device request. The
 * request record, and for IOCTL commands the control block, are copied out of memory before
 * anything answers. The inject hook may then answer in place of the driver, or the patch hook may
 * rewrite the driver's answer. Either way, the status word read back afterwards is kept.
 */
#include "tests/support/recording_mscdex.h"

#include <cstdio>

namespace testing_support {

using platform::Get16;
using platform::Get32;
using platform::Get8;

void RecordingMscdex::SendDeviceRequest(platform::Registers& r) {
  Call c;
  c.function = 0x1510;
  c.in = r;
  const platform::FarPtr at{r.bx, r.es};
  if (const auto header = memory_.Resolve(at, platform::request::kHeaderSize)) {
    // Byte 0 of the record gives its length, but at least the header is copied: a length byte of 0
    // still copies kHeaderSize bytes.
    const std::size_t length = std::max<std::size_t>(Get8(*header, 0), platform::request::kHeaderSize);
    if (const auto record = memory_.Resolve(at, length)) {
      c.request.assign(record->begin(), record->end());
      const std::uint8_t command = Get8(*record, platform::request::kCommand);
      // A control block is only looked for when the record is long enough to hold the transfer
      // address and count.
      if ((command == platform::request::kIoctlInput || command == platform::request::kIoctlOutput) &&
          length >= platform::request::kIoctlSize) {
        const platform::FarPtr blockAt{Get16(*record, platform::request::kTransferOffset),
                                       Get16(*record, platform::request::kTransferSegment)};
        if (const auto block = memory_.Resolve(blockAt, Get16(*record, platform::request::kTransferCount))) {
          c.block.assign(block->begin(), block->end());
        }
      }
    }
  }
  std::optional<Injection> injected;
  if (inject) injected = inject(c);
  // An Injection answers here: its status goes into the record, carry is cleared, and the inner
  // driver never sees the request.
  if (injected) {
    if (const auto record = memory_.Resolve(at, platform::request::kHeaderSize)) {
      platform::Put16(*record, platform::request::kStatus, injected->status);
    }
    r.carry = false;
  } else {
    inner_.SendDeviceRequest(r);
    if (patch) {
      // The record is resolved again after the driver ran, and the block address is re-read from
      // it, so patch sees what the library will find. The block stays empty when none was
      // captured.
      if (const auto record = memory_.Resolve(at, c.request.size())) {
        std::span<std::uint8_t> block;
        if (!c.block.empty()) {
          const platform::FarPtr blockAt{Get16(*record, platform::request::kTransferOffset),
                                         Get16(*record, platform::request::kTransferSegment)};
          if (const auto b = memory_.Resolve(blockAt, c.block.size())) block = *b;
        }
        patch(*record, block);
      }
    }
  }
  // Read after either branch, so the kept status is what the injection, the driver or patch left.
  if (const auto record = memory_.Resolve(at, platform::request::kHeaderSize)) {
    c.status = Get16(*record, platform::request::kStatus);
  }
  calls.push_back(std::move(c));
}

std::string Describe(const Call& call) {
  char text[64];
  if (call.function != 0x1510) {
    std::snprintf(text, sizeof text, "INT2F %04X", call.function);
    return text;
  }
  // A record shorter than the header describes as BAD, as does the empty one kept when its memory
  // could not be resolved.
  if (call.request.size() < platform::request::kHeaderSize) return "BAD";
  switch (call.request[platform::request::kCommand]) {
    case platform::request::kStopAudio: return "STOP";
    case platform::request::kResumeAudio: return "RESUME";
    case platform::request::kPlayAudio: {
      const std::uint32_t start = Get32(call.request, platform::request::kPlayStart);
      // The start value's low three bytes print as three fields, highest first: 0x00000200 gives
      // "PLAY 00:02:00".
      std::snprintf(text, sizeof text, "PLAY %02u:%02u:%02u +%u", (start >> 16) & 0xFF, (start >> 8) & 0xFF,
                    start & 0xFF, Get32(call.request, platform::request::kPlayCount));
      return text;
    }
    case platform::request::kIoctlInput:
      // 999 is printed when no control block was captured.
      std::snprintf(text, sizeof text, "IN %u", call.block.empty() ? 999u : call.block[0]);
      return text;
    case platform::request::kIoctlOutput:
      std::snprintf(text, sizeof text, "OUT %u", call.block.empty() ? 999u : call.block[0]);
      return text;
    default: return "OTHER";
  }
}

std::vector<std::string> RecordingMscdex::Requests() const {
  std::vector<std::string> out;
  for (const Call& c : calls) {
    if (c.function == 0x1510) out.push_back(Describe(c));
  }
  return out;
}

}  // namespace testing_support
