// The emulated drive's request handler with any bytes: any length, command, transfer
// address and count, in any order, against a disc with a data track.
#include <array>
#include <cstring>

#include "platform/bytes.h"
#include "platform/cdrom/emulated_drive.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ManualClock clock;
  static const platform::TocDisc disc(
      platform::MakeToc(std::array<platform::TrackSpec, 3>{{{750}, {300, true}, {900}}}));
  platform::EmulatedDrive drive(clock, &disc);
  platform::Memory memory;
  std::array<std::uint8_t, 32> request{};
  std::array<std::uint8_t, 16> block{};
  const platform::FarPtr blockAt = memory.Map(block).value();
  // Each 40 bytes: a request (28 bytes, its transfer address pointed at the block or left
  // as it came), the block's content (11 bytes), a clock step.
  for (std::size_t at = 0; at + 40 <= size; at += 40) {
    std::memcpy(request.data(), data + at, 28);
    std::memcpy(block.data(), data + at + 28, 11);
    if ((data[at + 39] & 0x80) != 0) {
      platform::Put16(request, 14, static_cast<std::uint16_t>(blockAt.offset + (data[at + 39] & 7)));
      platform::Put16(request, 16, blockAt.segment);
    }
    const std::size_t length = std::max<std::size_t>(request[0], 13);
    drive.Strategy(std::span<std::uint8_t>(request).first(std::min<std::size_t>(length, request.size())), memory);
    clock.Advance(std::chrono::milliseconds(data[at + 39] & 0x7F) * 100);
  }
  return 0;
}
