/*
 * Slot i answers at segment 1000h + i*256, offset 0, i.e. linear 10000h + i*4096. Resolve and
 * Unmap reverse this by dividing the linear offset by 4096, so different segment:offset pairs that
 * share a linear address reach the same bytes. For example 1000h:1010h is linear 11010h, which is
 * slot 1, byte 10h.
 */
#include "platform/memory/memory.h"

namespace platform {

std::optional<FarPtr> Memory::Map(std::span<std::uint8_t> region) {
  if (region.size() > kMaxRegion) return std::nullopt;
  // Takes the first free slot; nothing stops one region from being mapped twice.
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (slots_[i].data == nullptr) {
      slots_[i] = Slot{region.data(), region.size()};
      return FarPtr{0, static_cast<std::uint16_t>(kFirstSegment + i * kSegmentsPerSlot)};
    }
  }
  return std::nullopt;
}

void Memory::Unmap(FarPtr address) {
  const std::uint32_t linear = Linear(address);
  const std::uint32_t first = static_cast<std::uint32_t>(kFirstSegment) << 4;
  if (linear < first) return;
  const std::size_t slot = (linear - first) / kMaxRegion;
  // Only an address at the very start of a window frees its slot; any other address is ignored.
  if (slot < kSlots && (linear - first) % kMaxRegion == 0) slots_[slot] = Slot{};
}

std::optional<std::span<std::uint8_t>> Memory::Resolve(FarPtr address, std::size_t count) const {
  const std::uint32_t linear = Linear(address);
  const std::uint32_t first = static_cast<std::uint32_t>(kFirstSegment) << 4;
  if (linear < first) return std::nullopt;
  const std::size_t slot = (linear - first) / kMaxRegion;
  const std::size_t at = (linear - first) % kMaxRegion;
  if (slot >= kSlots) return std::nullopt;
  const Slot& s = slots_[slot];
  // `at > s.size` is tested before `s.size - at`, so the unsigned subtraction cannot wrap. A range
  // may end exactly at the region's end.
  if (s.data == nullptr || at > s.size || count > s.size - at) return std::nullopt;
  return std::span<std::uint8_t>(s.data + at, count);
}

}  // namespace platform
